#pragma once
// Setting up and shutting down the global RelationManagers of the nine data files
// (framework/data/relations.h) over the FileManagers of framework/data/data_files.h, with the
// relations of the data dictionary: `mwst` -> `auftrag` (no rules), `auftrag` -> `akalk` (a
// changed order id is carried into its positions; deleting an order blanks the positions' order
// id), and each child listing its parent, so that opening a child opens the parent too.
//
// Start-up: SetUpFileManagers(), then SetUpRelationManagers(). Shut-down:
// ShutDownRelationManagers() before ShutDownFileManagers(). Setting up opens no file.
#include "framework/data/relations.h"

namespace razazo {

// Initialises the nine managers in start-up order over their FileManagers, with transactions,
// and adds their relations.
void SetUpRelationManagers();
// Shuts the nine managers down in start-up order.
void ShutDownRelationManagers();

}  // namespace razazo
