/*
 * Keeps one slot per dictionary layout, each pairing a DataFile bound to that layout's global
 * record buffer with its FileManager. Slots are created on first use in AllLayouts order, so a
 * layout's position in AllLayouts is also its slot index. Lookups by layout compare addresses, and
 * label lookups go through FindLayout. SetUpFileManagers wires each manager to its file and the
 * shared ErrorManager, and ShutDownFileManagers shuts them down in the same order.
 */
#include "framework/data/data_files.h"

#include <memory>
#include <stdexcept>

#include "app/dictionary/dictionary.h"
#include "framework/data/file_registry.h"

namespace razazo {
namespace {

struct Slot {
  std::unique_ptr<DataFile> file;
  FileManager manager;
};

// One slot per layout, in start-up order.
std::vector<std::unique_ptr<Slot>>& Slots() {
  // Built once, on the first call of any accessor, and kept until program exit.
  static std::vector<std::unique_ptr<Slot>> slots = [] {
    // The registry the managers unregister from at exit must be destroyed after them.
    GlobalFileRegistry();
    std::vector<std::unique_ptr<Slot>> s;
    for (const RecordLayout* layout : AllLayouts()) {
      auto slot = std::make_unique<Slot>();
      slot->file = std::make_unique<DataFile>(*layout, RecordOf(*layout));
      s.push_back(std::move(slot));
    }
    return s;
  }();
  return slots;
}

// Matches by address. A layout object that is not in AllLayouts, even one with equal contents,
// throws invalid_argument naming its label.
Slot& SlotOf(const RecordLayout& layout) {
  const auto& all = AllLayouts();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == &layout) return *Slots()[i];
  throw std::invalid_argument("no data file for layout " + layout.label());
}

}  // namespace

ErrorManager& GlobalErrors() {
  // A single error manager for the process, created on the first call.
  static ErrorManager errors;
  return errors;
}

DataFile& DataFileOf(const RecordLayout& layout) { return *SlotOf(layout).file; }

DataFile* DataFileOf(std::string_view label) {
  const RecordLayout* layout = FindLayout(label);
  return layout ? &DataFileOf(*layout) : nullptr;
}

FileManager& AccessOf(const RecordLayout& layout) { return SlotOf(layout).manager; }

FileManager* AccessOf(std::string_view label) {
  const RecordLayout* layout = FindLayout(label);
  return layout ? &AccessOf(*layout) : nullptr;
}

FileManager& KalkAccess() { return AccessOf(KalkLayout()); }
FileManager& FremdAccess() { return AccessOf(FremdLayout()); }
FileManager& LohnAccess() { return AccessOf(LohnLayout()); }
FileManager& FixbeAccess() { return AccessOf(FixbeLayout()); }
FileManager& FremneuAccess() { return AccessOf(FremneuLayout()); }
FileManager& AuftragAccess() { return AccessOf(AuftragLayout()); }
FileManager& AkalkAccess() { return AccessOf(AkalkLayout()); }
FileManager& TextAccess() { return AccessOf(TextLayout()); }
FileManager& MwstAccess() { return AccessOf(MwstLayout()); }

void SetUpFileManagers() {
  for (const RecordLayout* layout : AllLayouts()) {
    Slot& slot = SlotOf(*layout);
    FileManager& m = slot.manager;
    m.Initialize(*slot.file, GlobalErrors());
    m.FILENAMETEXT = layout->label();
    m.RECORDTYPE = layout;
    m.RECORDADDRESS = &slot.file->buffer();
    m.RECORDSIZE = layout->size();
    m.CREATEIFMISSING = 1;
    m.RECOVERWAIT = 10;
    // Dictionary key numbers start at 1 and manager key slots at 0, so key 1 is added as slot 0.
    for (const Key& key : layout->keys()) m.AddKey(key.number - 1, key.label, 0);
  }
}

void ShutDownFileManagers() {
  for (const RecordLayout* layout : AllLayouts()) SlotOf(*layout).manager.Shutdown();
}

}  // namespace razazo
