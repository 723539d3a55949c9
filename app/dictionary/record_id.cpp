#include "app/dictionary/record_id.h"

#include <sqlite3.h>

#include <map>
#include <utility>

#include "app/dictionary/data_files.h"
#include "platform/datetime.h"

namespace razazo {
namespace {

// How far past a taken id the search goes before it gives up (a thousand seconds).
constexpr int kMaxTries = 100000;

// Whether the file already holds a record with this id. False when it cannot be asked.
bool Taken(DataFile& file, int column, const std::string& id) {
  sqlite3* db = DataConnection();
  if (!db || !file.IsOpen()) return false;
  const std::string sql = "SELECT 1 FROM \"" + file.SchemaAlias() + "\".\"" + kTableName +
                          "\" WHERE \"" + file.ColumnName(column) + "\" = ?1 LIMIT 1";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return false;
  }
  sqlite3_bind_text(stmt, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
  const bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  return found;
}

// The last id handed out per tag in this process, as (day, time): two windows of one station
// asking in the same hundredth get different ids even before either is saved.
std::map<std::string, std::pair<int32_t, int64_t>, std::less<>>& Handed() {
  static std::map<std::string, std::pair<int32_t, int64_t>, std::less<>> last;
  return last;
}

// The data file of `layout`, opened through its manager when needed; nullptr when it cannot be.
DataFile* OpenedFile(const RecordLayout& layout) {
  DataFile& file = DataFileOf(layout);
  if (file.IsOpen() || AccessOf(layout).EnsureOpen(UsageNoScope) == SeverityNone) return &file;
  return nullptr;
}

}  // namespace

std::string PlainRecordId(std::string_view tag, int32_t today, int64_t clock) {
  std::string id(tag);
  id += std::to_string(today);
  id += std::to_string(clock);
  if (id.size() > kRecordIdLength) id.resize(kRecordIdLength);
  return id;
}

std::string NewRecordId(std::string_view tag, const RecordLayout& layout, std::string_view field) {
  const int32_t today = Today();
  int64_t time = Clock();
  auto& handed = Handed();
  auto last = handed.find(tag);
  if (last != handed.end() && last->second.first == today && time <= last->second.second)
    time = last->second.second + 1;

  auto id_at = [&](int64_t t) { return PlainRecordId(tag, today, t); };
  std::string id = id_at(time);
  const int column = layout.FieldIndex(field);
  DataFile* file = column >= 0 ? OpenedFile(layout) : nullptr;
  if (file)
    for (int tries = 0; tries < kMaxTries && Taken(*file, column, id); ++tries) id = id_at(++time);
  handed.insert_or_assign(std::string(tag), std::pair{today, time});
  return id;
}

bool RecordIdTaken(const RecordLayout& layout, std::string_view field, const std::string& id) {
  const int column = layout.FieldIndex(field);
  DataFile* file = column >= 0 ? OpenedFile(layout) : nullptr;
  std::string clipped = id;
  clipped.erase(clipped.find_last_not_of(' ') + 1);
  return file && !clipped.empty() && Taken(*file, column, clipped);
}

}  // namespace razazo
