/*
 * Keeps one data file, one file manager and one relation manager per record layout in a table
 * built on first use, and sets them up and shuts them down together. SetUpDataFiles configures
 * each file manager from its layout, then initializes each relation manager, adds the declared
 * relations and installs the resolver that maps use variables to record buffer fields. Lookups by
 * layout throw for a layout outside AllLayouts; lookups by label return null for an unknown label.
 * A second set-up without a shut-down in between throws.
 */
#include "app/dictionary/data_files.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/data/file_registry.h"
#include "platform/window.h"

namespace razazo {
namespace {

// Each slot sits on the heap behind a unique_ptr, so its managers keep their addresses for as long
// as the table lives.
struct Slot {
  std::unique_ptr<DataFile> file;
  FileManager access;
  RelationManager relation;
};

// One slot per layout, in start-up order. Built on first use and kept for the program's life,
// so that references handed out stay valid across set-ups.
std::vector<std::unique_ptr<Slot>>& Slots() {
  // The static is initialized once, on the first call, and AllLayouts fixes both the order and the
  // count of the slots.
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

// Layouts match by address, not by label, so a copy of a listed layout throws; index i in
// AllLayouts is slot i because Slots was built by walking the same list.
Slot& SlotOf(const RecordLayout& layout) {
  const auto& all = AllLayouts();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == &layout) return *Slots()[i];
  throw std::invalid_argument("no data file of the dictionary has the layout " + layout.label());
}

bool g_set_up = false;

// Layouts name their use variables by field label ("LOH:LBEZ"): the global record buffers.
UseVar DictionaryUse(std::string_view name) {
  // "LOH:LBEZ" splits at the colon into the layout prefix "LOH", while the field is looked up by
  // the full name; a name without a colon, or with an unknown layout or field, yields an empty
  // UseVar.
  size_t colon = name.find(':');
  if (colon == std::string_view::npos) return {};
  const RecordLayout* layout = FindLayout(name.substr(0, colon));
  if (!layout || layout->FieldIndex(name) < 0) return {};
  return UseField(RecordOf(*layout), name);
}

}  // namespace

void SetUpDataFiles() {
  if (g_set_up) throw std::logic_error("the data files are set up already");
  std::vector<std::string_view> labels;
  for (const RecordLayout* layout : AllLayouts()) {
    Slot& slot = SlotOf(*layout);
    FileManager& m = slot.access;
    m.Initialize(*slot.file, GlobalErrors());
    m.FILENAMETEXT = layout->label();
    m.RECORDTYPE = layout;
    m.RECORDADDRESS = &slot.file->buffer();
    m.RECORDSIZE = layout->size();
    m.CREATEIFMISSING = 1;
    m.RECOVERWAIT = 10;
    // Layout keys are counted from 1 but the manager takes an index from 0: key 1 is added as
    // index 0.
    for (const Key& key : layout->keys()) m.AddKey(key.number - 1, key.label, 0);
    labels.push_back(layout->label());
  }
  // Relation managers are initialized only after every file manager has been configured, and the
  // declared relations are added after that.
  for (const RecordLayout* layout : AllLayouts()) {
    Slot& slot = SlotOf(*layout);
    slot.relation.Initialize(slot.access, 1);
  }
  AddDeclaredRelations(Relations(), labels,
                       [](std::string_view label) { return RelationOf(label); });
  SetUseResolver(DictionaryUse);
  g_set_up = true;
}

void ShutDownDataFiles() {
  // Shutting down when nothing is set up does nothing; the resolver is cleared first, and in each
  // slot the relation manager is shut down before its file manager.
  if (!g_set_up) return;
  SetUseResolver({});
  for (const RecordLayout* layout : AllLayouts()) {
    Slot& slot = SlotOf(*layout);
    slot.relation.Shutdown();
    slot.access.Shutdown();
  }
  g_set_up = false;
}

bool DataFilesSetUp() { return g_set_up; }

// Throws std::invalid_argument through SlotOf for a layout that has no slot.
DataFile& DataFileOf(const RecordLayout& layout) { return *SlotOf(layout).file; }

DataFile* DataFileOf(std::string_view label) {
  const RecordLayout* layout = FindLayout(label);
  return layout ? &DataFileOf(*layout) : nullptr;
}

FileManager& AccessOf(const RecordLayout& layout) { return SlotOf(layout).access; }

FileManager* AccessOf(std::string_view label) {
  const RecordLayout* layout = FindLayout(label);
  return layout ? &AccessOf(*layout) : nullptr;
}

RelationManager& RelationOf(const RecordLayout& layout) { return SlotOf(layout).relation; }

RelationManager* RelationOf(std::string_view label) {
  const RecordLayout* layout = FindLayout(label);
  return layout ? &RelationOf(*layout) : nullptr;
}

// Shortcuts to the manager of each fixed layout; they can throw only if that layout is missing
// from AllLayouts.
FileManager& KalkAccess() { return AccessOf(KalkLayout()); }
FileManager& FremdAccess() { return AccessOf(FremdLayout()); }
FileManager& LohnAccess() { return AccessOf(LohnLayout()); }
FileManager& FixbeAccess() { return AccessOf(FixbeLayout()); }
FileManager& FremneuAccess() { return AccessOf(FremneuLayout()); }
FileManager& AuftragAccess() { return AccessOf(AuftragLayout()); }
FileManager& AkalkAccess() { return AccessOf(AkalkLayout()); }
FileManager& TextAccess() { return AccessOf(TextLayout()); }
FileManager& MwstAccess() { return AccessOf(MwstLayout()); }

RelationManager& KalkRelation() { return RelationOf(KalkLayout()); }
RelationManager& FremdRelation() { return RelationOf(FremdLayout()); }
RelationManager& LohnRelation() { return RelationOf(LohnLayout()); }
RelationManager& FixbeRelation() { return RelationOf(FixbeLayout()); }
RelationManager& FremneuRelation() { return RelationOf(FremneuLayout()); }
RelationManager& AuftragRelation() { return RelationOf(AuftragLayout()); }
RelationManager& AkalkRelation() { return RelationOf(AkalkLayout()); }
RelationManager& TextRelation() { return RelationOf(TextLayout()); }
RelationManager& MwstRelation() { return RelationOf(MwstLayout()); }

}  // namespace razazo
