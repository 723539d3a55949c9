#pragma once
// The global RelationManager of each of the nine data files, over the FileManagers of
// framework/data/data_files.h, with the relations of the data dictionary: `mwst` -> `auftrag`
// (no rules), `auftrag` -> `akalk` (a changed order id is carried into its positions; deleting an
// order blanks the positions' order id), and each child listing its parent, so that opening a
// child opens the parent too.
//
// Start-up: SetUpFileManagers(), then SetUpRelationManagers(). Shut-down: ShutDownRelationManagers()
// before ShutDownFileManagers(). Setting up opens no file.
#include <string_view>

#include "framework/data/relation_manager.h"
#include "platform/record.h"

namespace razazo {

// The manager of a file of the dictionary, by layout or by label or prefix (case-insensitive;
// nullptr when unknown). Valid between set-up and shut-down.
RelationManager& RelationOf(const RecordLayout& layout);
RelationManager* RelationOf(std::string_view label);

// Initialises the nine managers in start-up order over their FileManagers, with transactions,
// and adds their relations.
void SetUpRelationManagers();
// Shuts the nine managers down in start-up order.
void ShutDownRelationManagers();

}  // namespace razazo
