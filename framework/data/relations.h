#pragma once
// The one global RelationManager of each of the nine data files, beside its FileManager
// (framework/data/data_files.h). Set up at start-up over the FileManagers with the relations of
// the data dictionary, shut down at the end; they live as long as the program.
#include <string_view>

#include "app/dictionary/dictionary.h"
#include "framework/data/relation_manager.h"

namespace razazo {

// The RelationManager of a file of the dictionary. REQUIRES: the layout is one of AllLayouts().
inline RelationManager& RelationOf(const RecordLayout& layout) {
  static RelationManager managers[9];
  const auto& all = AllLayouts();
  for (size_t i = 0; i < all.size() && i < 9; ++i) {
    if (all[i] == &layout) return managers[i];
  }
  return managers[0];
}

// By label ("kalk"), case-insensitive; nullptr for an unknown label.
inline RelationManager* RelationOf(std::string_view label) {
  const RecordLayout* layout = FindLayout(label);
  return layout ? &RelationOf(*layout) : nullptr;
}

inline RelationManager& KalkRelation() { return RelationOf(KalkLayout()); }
inline RelationManager& FremdRelation() { return RelationOf(FremdLayout()); }
inline RelationManager& LohnRelation() { return RelationOf(LohnLayout()); }
inline RelationManager& FixbeRelation() { return RelationOf(FixbeLayout()); }
inline RelationManager& FremneuRelation() { return RelationOf(FremneuLayout()); }
inline RelationManager& AuftragRelation() { return RelationOf(AuftragLayout()); }
inline RelationManager& AkalkRelation() { return RelationOf(AkalkLayout()); }
inline RelationManager& TextRelation() { return RelationOf(TextLayout()); }
inline RelationManager& MwstRelation() { return RelationOf(MwstLayout()); }

}  // namespace razazo
