#pragma once
// The global data-access objects every procedure shares: the one ErrorManager, and for each of
// the nine data files its DataFile (bound to the file's global record buffer) and its
// FileManager. They live from start-up to shut-down.
//
// Start-up order: clear the record buffers, GlobalErrors().Initialize(), the settings manager,
// SetUpFileManagers(), then the relation managers over these FileManagers. Shut-down runs the
// other way round and ends with GlobalErrors().Shutdown(). Setting up opens no file: each
// procedure opens the files it uses, and the first record operation opens them on disk.
#include <string_view>

#include "framework/data/error_manager.h"
#include "framework/data/file_manager.h"
#include "platform/file_driver.h"
#include "platform/record.h"

namespace razazo {

ErrorManager& GlobalErrors();

// The DataFile of a file of the dictionary, by layout or by label ("lohn"; case-insensitive).
// The label form returns nullptr for an unknown label.
DataFile& DataFileOf(const RecordLayout& layout);
DataFile* DataFileOf(std::string_view label);

// The FileManager of a file of the dictionary (valid between set-up and shut-down).
FileManager& AccessOf(const RecordLayout& layout);
FileManager* AccessOf(std::string_view label);
FileManager& KalkAccess();
FileManager& FremdAccess();
FileManager& LohnAccess();
FileManager& FixbeAccess();
FileManager& FremneuAccess();
FileManager& AuftragAccess();
FileManager& AkalkAccess();
FileManager& TextAccess();
FileManager& MwstAccess();

// Sets up the nine FileManagers in start-up order (kalk, fremd, lohn, fixbe, fremneu, auftrag,
// akalk, text, mwst): each on its file and GlobalErrors(), with its label as display name,
// create-if-missing on, lock recovery 10, and its keys in dictionary order with their labels.
void SetUpFileManagers();
// Shuts them down in the same order; files still open are closed.
void ShutDownFileManagers();

}  // namespace razazo
