#pragma once
// The application's data files: for each of the nine files of the dictionary its DataFile (bound
// to the file's global record buffer), its FileManager and its RelationManager with the
// dictionary's relations. This is the one header a window includes to reach a data file.
//
// SetUpDataFiles() and ShutDownDataFiles() are the one set-up and tear-down, used by start-up and
// by tests alike. Setting up opens no file: each procedure opens the files it uses through their
// RelationManager, and the first record operation opens them on disk.
#include <string_view>

#include "app/dictionary/dictionary.h"
#include "framework/data/error_manager.h"
#include "framework/data/file_manager.h"
#include "framework/data/relation_manager.h"
#include "platform/file_driver.h"
#include "platform/record.h"

namespace razazo {

// Sets up, in start-up order (kalk, fremd, lohn, fixbe, fremneu, auftrag, akalk, text, mwst):
// each FileManager on its file and GlobalErrors(), with its label as display name,
// create-if-missing on, lock recovery 10 and its keys in dictionary order; then each
// RelationManager over it with transactions and the dictionary's relations; then the field
// resolver, so that layouts find the global buffers' fields by label ("LOH:LBEZ").
// REQUIRES: GlobalErrors() initialised; not set up already.
void SetUpDataFiles();
// Undoes SetUpDataFiles in the same order; files still open are closed. Idempotent.
void ShutDownDataFiles();
// True between SetUpDataFiles and ShutDownDataFiles.
bool DataFilesSetUp();

// The objects of a file of the dictionary (valid between set-up and shut-down). A layout that is
// not one of the dictionary's is a programmer error (std::invalid_argument), never another
// file's object. The label forms ("lohn" or "LOH", case-insensitive) return nullptr for an
// unknown label.
DataFile& DataFileOf(const RecordLayout& layout);
DataFile* DataFileOf(std::string_view label);
FileManager& AccessOf(const RecordLayout& layout);
FileManager* AccessOf(std::string_view label);
RelationManager& RelationOf(const RecordLayout& layout);
RelationManager* RelationOf(std::string_view label);

FileManager& KalkAccess();
FileManager& FremdAccess();
FileManager& LohnAccess();
FileManager& FixbeAccess();
FileManager& FremneuAccess();
FileManager& AuftragAccess();
FileManager& AkalkAccess();
FileManager& TextAccess();
FileManager& MwstAccess();

RelationManager& KalkRelation();
RelationManager& FremdRelation();
RelationManager& LohnRelation();
RelationManager& FixbeRelation();
RelationManager& FremneuRelation();
RelationManager& AuftragRelation();
RelationManager& AkalkRelation();
RelationManager& TextRelation();
RelationManager& MwstRelation();

// Set-up and tear-down for a scope (tests, tools): SetUpDataFiles now, ShutDownDataFiles at the
// end of the scope.
class DataFilesScope {
 public:
  DataFilesScope() { SetUpDataFiles(); }
  ~DataFilesScope() { ShutDownDataFiles(); }
  DataFilesScope(const DataFilesScope&) = delete;
  DataFilesScope& operator=(const DataFilesScope&) = delete;
};

}  // namespace razazo
