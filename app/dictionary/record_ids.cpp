#include "app/dictionary/record_ids.h"

#include <set>
#include <string>

#include "app/dictionary/data_files.h"
#include "platform/datetime.h"
#include "platform/file_driver.h"
#include "platform/view.h"

namespace razazo {
namespace {

// Ids handed out by this program: a record primed but not stored yet holds one too.
std::set<std::string>& HandedOut() {
  static std::set<std::string> ids;
  return ids;
}

// Whether the file holds a record with that id. Sets *failed when it cannot tell.
bool Stored(DataFile& file, RecordBuffer& buffer, int field, int key, const std::string& id,
            bool* failed) {
  buffer.Clear();
  buffer.SetText(field, id);
  if (key >= 0) {
    int err = file.Get(key);
    if (err == kErrNone) return true;
    if (err != kErrNoRecords) *failed = true;
    return false;
  }
  View view(file);
  if (view.Open() != kErrNone) {
    *failed = true;
    return false;
  }
  const RecordLayout& layout = buffer.layout();
  std::string name = layout.prefix() + ":" + layout.fields()[static_cast<size_t>(field)].name;
  bool found = false;
  if (view.SetFilter(name + " = '" + id + "'") != kErrNone || view.Set() != kErrNone) {
    *failed = true;
  } else {
    int err = view.Next();
    found = err == kErrNone;
    if (err != kErrNone && err != kErrNoRecords) *failed = true;
  }
  view.Close();
  return found;
}

}  // namespace

std::string MakeRecordId(std::string_view tag, int32_t day, int32_t clock) {
  std::string id = std::string(tag) + std::to_string(day) + std::to_string(clock);
  if (id.size() > kRecordIdLength) id.resize(kRecordIdLength);
  return id;
}

std::string NextFreeId(std::string_view tag, const RecordLayout& layout, std::string_view field,
                       std::string_view key) {
  RecordBuffer buffer(layout);
  DataFile file(layout, buffer, DataFileOf(layout).Name());
  const int field_index = layout.FieldIndex(field);
  const int key_index = key.empty() ? -1 : layout.KeyIndex(key);
  int err = file.Open(kAccessReadOnly | kDenyNone);
  const bool missing = err == kErrFileNotFound;
  if (err != kErrNone && !missing) return "";
  const int32_t day = Today();
  int32_t clock = Clock();
  // A hundredth per try: many tries are needed only when many records share one moment.
  for (int tries = 0; tries < 100000; ++tries, ++clock) {
    std::string id = MakeRecordId(tag, day, clock);
    if (HandedOut().count(id)) continue;
    bool failed = false;
    if (!missing && Stored(file, buffer, field_index, key_index, id, &failed)) continue;
    if (failed) return "";
    HandedOut().insert(id);
    return id;
  }
  return "";
}

}  // namespace razazo
