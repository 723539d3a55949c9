/*
 * Tracks, for each runtime thread and data file, nested use scopes keyed by procedure name,
 * together with a list that maps each DataFile to its manager. When a different procedure first
 * uses a file that is already in scope, a deeper level is inserted; it saves the manager's state
 * unless that procedure is about to update. The scope's final close removes the level and pops the
 * saved state, restoring it only if its usage stayed below UsageUpdate. Scopes are kept sorted by
 * thread, file and level.
 */
#include "framework/data/file_registry.h"

#include <algorithm>
#include <tuple>

#include "framework/data/error_manager.h"
#include "framework/data/file_manager.h"
#include "platform/runtime_thread.h"

namespace razazo {
namespace {

std::string CurrentProc(FileManager& m) {
  return m.ERRORMANAGER ? m.ERRORMANAGER->CurrentProcedureName() : std::string();
}

}  // namespace

FileRegistry& GlobalFileRegistry() {
  static FileRegistry registry;
  return registry;
}

void FileRegistry::Register(FileManager& manager) {
  // Removing the manager first keeps it to one label.
  Unregister(manager);
  labels_.push_back(Label{manager.DATAFILE, &manager});
}

void FileRegistry::Unregister(FileManager& manager) {
  std::erase_if(labels_, [&manager](const Label& l) { return l.FILEMANAGER == &manager; });
  // Scopes are matched by file, so every scope of this DataFile goes.
  std::erase_if(scopes_, [&manager](const Scope& s) { return s.ID == manager.DATAFILE; });
}

FileManager* FileRegistry::ManagerOf(const DataFile& file) const {
  for (const Label& l : labels_)
    if (l.FILELABEL == &file) return l.FILEMANAGER;
  return nullptr;
}

FileRegistry::Scope* FileRegistry::Newest(int thread, const DataFile* file) {
  Scope* best = nullptr;
  for (Scope& s : scopes_)
    if (s.THREAD == thread && s.ID == file && (!best || s.SCOPELEVEL > best->SCOPELEVEL)) best = &s;
  return best;
}

void FileRegistry::Insert(Scope scope) {
  auto key = [](const Scope& s) { return std::make_tuple(s.THREAD, s.ID, s.SCOPELEVEL); };
  // upper_bound keeps the order, and an equal key goes after the existing one.
  auto at = std::upper_bound(scopes_.begin(), scopes_.end(), scope,
                             [&key](const Scope& a, const Scope& b) { return key(a) < key(b); });
  scopes_.insert(at, std::move(scope));
}

void FileRegistry::OnUse(FileManager& manager, uint8_t usage) {
  int thread = CurrentThread();
  std::string proc = CurrentProc(manager);
  Scope* newest = Newest(thread, manager.DATAFILE);
  if (!newest) {
    Insert(Scope{thread, proc, manager.DATAFILE, usage, 0, 1, 0});
    return;
  }
  if (newest->PROC != proc) {
    uint16_t level = static_cast<uint16_t>(newest->SCOPELEVEL + 1);
    // Keep the outer procedure's record and position, unless the inner one is about to update.
    uint16_t hold = usage == UsageUpdate ? 0 : manager.PushState();
    Insert(Scope{thread, proc, manager.DATAFILE, usage, hold, level, 0});
    return;
  }
  // A repeat use by the same procedure only raises the scope's usage to the strongest seen.
  if (usage > newest->USTAT) newest->USTAT = usage;
}

void FileRegistry::OnOpen(FileManager& manager) {
  Scope* newest = Newest(CurrentThread(), manager.DATAFILE);
  if (newest && newest->PROC == CurrentProc(manager)) ++newest->NESTEDOPEN;
}

void FileRegistry::OnClose(FileManager& manager) {
  int thread = CurrentThread();
  Scope* newest = Newest(thread, manager.DATAFILE);
  if (!newest || newest->PROC != CurrentProc(manager)) return;
  // Nested opens are counted down first; only the scope's final close removes it.
  if (newest->NESTEDOPEN > 0) {
    --newest->NESTEDOPEN;
    return;
  }
  Scope done = *newest;
  std::erase_if(scopes_, [&done](const Scope& s) {
    return s.THREAD == done.THREAD && s.ID == done.ID && s.SCOPELEVEL == done.SCOPELEVEL;
  });
  if (done.HOLD) {
    uint16_t id = done.HOLD;
    manager.PopState(id, done.USTAT < UsageUpdate);
  }
}

}  // namespace razazo
