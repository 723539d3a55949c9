/*
 * Builds the nine global RelationManagers at start-up and frees them at shut-down; every manager
 * is initialised over its FileManager, with transactions on, before any relation is added.
 */
#include "framework/data/relation_setup.h"

#include <string_view>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "framework/data/data_files.h"

namespace razazo {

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
