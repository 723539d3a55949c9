#pragma once
// The FileRegistry maps each data file to its FileManager and keeps the use scopes: in which
// procedure (per runtime thread) a file is in use, so that when an inner procedure uses a file
// that an outer one is using, the outer procedure's record and position are saved and, after
// the inner one closed the file, put back (unless the inner one updated the file).
#include <cstdint>
#include <string>
#include <vector>

namespace razazo {

class DataFile;
class ErrorManager;
class FileManager;

class FileRegistry {
 public:
  struct Scope {
    int THREAD = 0;
    std::string PROC;  // procedure name current on the thread when the scope began
    const DataFile* ID = nullptr;
    uint8_t USTAT = 0;  // highest usage seen in the scope
    uint16_t HOLD = 0;  // id of a saved file state, 0 for none
    uint16_t SCOPELEVEL = 0;
    uint16_t NESTEDOPEN = 0;
  };
  struct Label {
    const DataFile* FILELABEL = nullptr;
    FileManager* FILEMANAGER = nullptr;
  };

  void Register(FileManager& manager);
  void Unregister(FileManager& manager);
  // The manager of a data file; nullptr when none is registered.
  FileManager* ManagerOf(const DataFile& file) const;

  // Called by the file manager.
  void OnUse(FileManager& manager, uint8_t usage);
  void OnOpen(FileManager& manager);
  void OnClose(FileManager& manager);

  const std::vector<Scope>& scopes() const { return scopes_; }

 private:
  Scope* Newest(int thread, const DataFile* file);
  void Insert(Scope scope);

  std::vector<Scope> scopes_;  // sorted by thread, file and scope level
  std::vector<Label> labels_;
};

// The registry the file managers use unless given another.
FileRegistry& GlobalFileRegistry();

}  // namespace razazo
