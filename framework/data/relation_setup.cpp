#include "framework/data/relation_setup.h"

#include <array>

#include "app/dictionary/dictionary.h"
#include "framework/data/data_files.h"

namespace razazo {

namespace {

std::array<RelationManager, 9>& Managers() {
  static std::array<RelationManager, 9> managers;
  return managers;
}

int IndexOf(const RecordLayout& layout) {
  const auto& all = AllLayouts();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == &layout) return static_cast<int>(i);
  return -1;
}

}  // namespace

RelationManager& RelationOf(const RecordLayout& layout) { return Managers().at(IndexOf(layout)); }

RelationManager* RelationOf(std::string_view label) {
  const RecordLayout* layout = FindLayout(label);
  return layout ? &RelationOf(*layout) : nullptr;
}

void SetUpRelationManagers() {
  std::vector<std::string_view> labels;
  for (const RecordLayout* layout : AllLayouts()) {
    RelationOf(*layout).Initialize(AccessOf(*layout), 1);
    labels.push_back(layout->label());
  }
  AddDictionaryRelations(Relations(), labels,
                         [](std::string_view label) { return RelationOf(label); });
}

void ShutDownRelationManagers() {
  for (const RecordLayout* layout : AllLayouts()) RelationOf(*layout).Shutdown();
}

}  // namespace razazo
