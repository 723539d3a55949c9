// The tables and indexes of a data file: CREATE, the check at OPEN that a file is one of ours
// and of this layout with every index as it should be, the prepared statements, and BUILD.
#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/driver_internal.h"
#include "platform/encoding.h"

namespace razazo {

using driver::ColumnType;
using driver::Conn;
using driver::Connection;
using driver::Exec;
using driver::Fail;
using driver::FailOwn;
using driver::IsText;
using driver::LayoutSignature;
using driver::Ok;
using driver::Quote;
using driver::SqliteFail;

// The records table qualified by the connection-level alias of this file, so the statements built
// from it reach this file's table and not a same-named table in another attached database.
std::string DataFile::Impl::Table() const { return Quote(file.alias_) + "." + Quote(kTableName); }

// A text field of a nocase key is read and indexed through its shadow column "U_" plus its name;
// any other component uses the field itself. For example, a nocase key over the text field NAME
// yields "U_NAME", and a numeric component in the same key keeps its own name.
std::string DataFile::Impl::KeyColumn(int key, int component) const {
  const Key& k = layout().keys()[key];
  int fi = k.components[component];
  const Field& f = layout().fields()[fi];
  if (k.nocase && IsText(f.type)) return Quote("U_" + f.name);
  return Quote(f.name);
}

// The column order is fixed, so every statement selecting this list returns recno at column 0, the
// version at column 1, and field i at column i+2.
std::string DataFile::Impl::SelectList() const {
  std::string s = Quote(kRecnoColumn) + "," + Quote(kVersionColumn);
  for (const Field& f : layout().fields()) s += "," + Quote(f.name);
  return s;
}

// Builds two lookups from the layout. field_at maps each byte offset of a record to the index of
// the field covering it, or -1 where no field lies; a field at offset 4 with 3 bytes fills offsets
// 4 to 6. has_upper marks each text field used in any nocase key. CreateSchemaSql, CheckOurs,
// PrepareAll and DropAndBuildIndexes all index has_upper by field, so this must run before them.
void DataFile::Impl::ComputeUpper() {
  field_at.assign(layout().size(), -1);
  for (size_t i = 0; i < layout().fields().size(); ++i) {
    const Field& f = layout().fields()[i];
    for (int b = 0; b < f.bytes; ++b) field_at[f.offset + b] = static_cast<int>(i);
  }
  has_upper.assign(layout().fields().size(), false);
  for (const Key& k : layout().keys()) {
    if (!k.nocase) continue;
    for (int fi : k.components)
      if (IsText(layout().fields()[fi].type)) has_upper[fi] = true;
  }
}

// Returns the statements in an order that must be kept: the metadata table, the records table, the
// holds table, then one index per key, because each index names a table that must already exist.
// An empty prefix targets the main schema, as Create uses it.
std::vector<std::string> DataFile::Impl::CreateSchemaSql(const std::string& schema_prefix) const {
  std::vector<std::string> sql;
  sql.push_back("CREATE TABLE " + schema_prefix + "razazo_file(name TEXT PRIMARY KEY, value TEXT)");
  // AUTOINCREMENT keeps SQLite from handing out a recno that a deleted row once had, and each
  // row's version starts at 1.
  std::string t = "CREATE TABLE " + schema_prefix + Quote(kTableName) + "(" + Quote(kRecnoColumn) +
                  " INTEGER PRIMARY KEY AUTOINCREMENT, " + Quote(kVersionColumn) +
                  " INTEGER NOT NULL DEFAULT 1";
  for (size_t i = 0; i < layout().fields().size(); ++i) {
    const Field& f = layout().fields()[i];
    t += ", " + Quote(f.name) + " " + ColumnType(f.type);
  }
  // Shadow columns come after all fields, in field order, and default to an empty text so that
  // they are never NULL.
  for (size_t i = 0; i < layout().fields().size(); ++i)
    if (has_upper[i])
      t += ", " + Quote("U_" + layout().fields()[i].name) + " TEXT NOT NULL DEFAULT ''";
  sql.push_back(t + ")");
  sql.push_back(
      "CREATE TABLE " + schema_prefix +
      "razazo_holds(recno INTEGER PRIMARY KEY, station TEXT NOT NULL, host TEXT NOT NULL, "
      "pid INTEGER NOT NULL, started INTEGER NOT NULL, since INTEGER NOT NULL)");
  for (size_t k = 0; k < layout().keys().size(); ++k)
    sql.push_back(CreateIndexSql(schema_prefix, k));
  return sql;
}

// The schema prefix goes on the index name only, because SQLite creates the index on the table of
// that same schema. A non-unique index ends with recno, so rows with equal key values are stored
// in recno order, which is the tie order the lookup and seek statements ask for.
std::string DataFile::Impl::CreateIndexSql(const std::string& schema_prefix, size_t k) const {
  const Key& key = layout().keys()[k];
  std::string s = std::string("CREATE ") + (key.unique ? "UNIQUE " : "") + "INDEX " +
                  schema_prefix + Quote(key.name) + " ON " + Quote(kTableName) + "(";
  for (size_t c = 0; c < key.components.size(); ++c) s += (c ? "," : "") + KeyColumn(k, c);
  if (!key.unique) s += "," + Quote(kRecnoColumn);
  return s + ")";
}

std::vector<std::string> DataFile::Impl::ExpectedIndexColumns(size_t k) const {
  const Key& key = layout().keys()[k];
  std::vector<std::string> cols;
  for (size_t c = 0; c < key.components.size(); ++c) {
    const Field& f = layout().fields()[key.components[c]];
    cols.push_back((key.nocase && IsText(f.type)) ? "U_" + f.name : f.name);
  }
  if (!key.unique) cols.push_back(kRecnoColumn);
  return cols;
}

int DataFile::Impl::CheckIndexes() {
  // Each key's index by its name, on the table, over the expected columns in order, ascending
  // in plain byte order, over the whole table, unique exactly when the key is. A tool may have
  // made it anew in any other form (over an expression, with a collation, partial, ...).
  sqlite3_stmt* info = nullptr;
  sqlite3_stmt* list = nullptr;
  // "WHERE key" drops the auxiliary rowid column that xinfo lists after the key columns, and seqno
  // keeps the columns in index order. desc is quoted because it is an SQL keyword.
  int rc = sqlite3_prepare_v2(
      db(), "SELECT name, \"desc\", coll FROM pragma_index_xinfo(?1, ?2) WHERE key ORDER BY seqno",
      -1, &info, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(
        db(), "SELECT \"unique\", partial FROM pragma_index_list('records', ?2) WHERE name = ?1",
        -1, &list, nullptr);
  if (rc != SQLITE_OK) {
    int r = SqliteFail(db(), rc);
    sqlite3_finalize(info);
    sqlite3_finalize(list);
    return r;
  }
  // Keys kept in an older order find nothing by a key text of today.
  int result = key_order_outdated ? kErrKeysInvalid : kErrNone;
  // The loop stops at the first key whose result is no longer kErrNone.
  for (size_t k = 0; k < layout().keys().size() && result == kErrNone; ++k) {
    const Key& key = layout().keys()[k];
    std::vector<std::string> got;
    bool plain = true;
    sqlite3_bind_text(info, 1, key.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(info, 2, file.alias_.c_str(), -1, SQLITE_TRANSIENT);
    // plain turns false for good at the first column that has no name, that is descending, or
    // whose collation is anything but BINARY.
    while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
      // An expression has no column name.
      plain = plain && sqlite3_column_type(info, 0) != SQLITE_NULL &&
              sqlite3_column_int(info, 1) == 0 && driver::ColumnString(info, 2) == "BINARY";
      got.push_back(driver::ColumnString(info, 0));
    }
    // The statement is reset before its result code is examined, so it can be rebound for the next
    // key even when the loop breaks.
    sqlite3_reset(info);
    if (rc != SQLITE_DONE) {
      result = SqliteFail(db(), rc);
      break;
    }
    sqlite3_bind_text(list, 1, key.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(list, 2, file.alias_.c_str(), -1, SQLITE_TRANSIENT);
    // The filter on name leaves at most one row. If the key's index is missing, or is an index of
    // that name on another table, the step ends at once and listed stays false.
    rc = sqlite3_step(list);
    bool listed = rc == SQLITE_ROW;
    bool unique = listed && sqlite3_column_int(list, 0) != 0;
    bool partial = listed && sqlite3_column_int(list, 1) != 0;
    sqlite3_reset(list);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      result = SqliteFail(db(), rc);
      break;
    }
    // The vectors are compared whole, so a missing, extra or reordered column fails the check just
    // as a wrong uniqueness does.
    if (!listed || !plain || partial || got != ExpectedIndexColumns(k) || unique != key.unique)
      result = kErrKeysInvalid;
  }
  sqlite3_finalize(info);
  sqlite3_finalize(list);
  return result;
}

// Decides whether the attached file belongs to this program and matches this layout. It checks the
// metadata rows, then whether the stored key order is current, then that both tables have every
// column the statements use. When the metadata cannot be read, the primary code decides the
// outcome: SQLITE_ERROR means not ours, busy means file busy, locked means a driver error, and
// anything else means damaged.
int DataFile::Impl::CheckOurs(const std::string& path) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(
      db(), ("SELECT name, value FROM " + Quote(file.alias_) + ".razazo_file").c_str(), -1, &s,
      nullptr);
  std::map<std::string, std::string> meta;
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const unsigned char* v = sqlite3_column_text(s, 1);
      // A metadata value stored as NULL is kept as an empty text.
      meta[driver::ColumnString(s, 0)] = v ? driver::ColumnString(s, 1) : "";
    }
    rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
  // The code and message are read before sqlite3_finalize, which may replace the connection's
  // error state.
  int ext = sqlite3_extended_errcode(db());
  std::string msg = sqlite3_errmsg(db());
  sqlite3_finalize(s);
  if (rc != SQLITE_OK) {
    // The low byte of an extended code is its primary code. SQLITE_BUSY_SNAPSHOT (517) & 0xff
    // gives 5, SQLITE_BUSY.
    int primary = ext & 0xff;
    if (primary == SQLITE_ERROR)  // no such table: a database of someone else
      return FailOwn(driver::kOwnNotOurs,
                     "Die Datei " + path + " ist keine Datendatei dieses Programms.");
    if (primary == SQLITE_BUSY) return Fail(kErrFileBusy);
    if (primary == SQLITE_LOCKED) return Fail(kErrDriver, std::to_string(ext), msg);
    return FailOwn(driver::kOwnDamaged, "Die Datei " + path + " ist beschaedigt: " + msg);
  }
  if (meta["format"] != driver::kFormat)
    return FailOwn(driver::kOwnNotOurs,
                   "Die Datei " + path + " ist keine Datendatei dieses Programms.");
  if (meta["layout"] != LayoutSignature(layout()))
    return FailOwn(driver::kOwnLayout, "Die Datei " + path + " hat einen anderen Satzaufbau als " +
                                           layout().label() + ".");
  // The key order only matters for shadow columns, because they hold the key texts. A file without
  // any shadow column is never marked outdated, whatever its stored key order.
  key_order_outdated = meta["keyorder"] != driver::kKeyOrder &&
                       std::find(has_upper.begin(), has_upper.end(), true) != has_upper.end();
  // The tables as the driver reads and writes them: a tool may have dropped or remade one.
  std::vector<std::string> columns = {kRecnoColumn, kVersionColumn};
  for (size_t i = 0; i < layout().fields().size(); ++i) {
    columns.push_back(layout().fields()[i].name);
    if (has_upper[i]) columns.push_back("U_" + layout().fields()[i].name);
  }
  const std::pair<const char*, std::vector<std::string>> tables[] = {
      {kTableName, columns},
      {"razazo_holds", {"recno", "station", "host", "pid", "started", "since"}}};
  sqlite3_stmt* info = nullptr;
  rc = sqlite3_prepare_v2(db(), "SELECT name FROM pragma_table_info(?1, ?2)", -1, &info, nullptr);
  if (rc != SQLITE_OK) return SqliteFail(db(), rc);
  std::string missing;
  for (const auto& [table, wanted] : tables) {
    std::set<std::string> have;
    sqlite3_bind_text(info, 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(info, 2, file.alias_.c_str(), -1, SQLITE_TRANSIENT);
    while ((rc = sqlite3_step(info)) == SQLITE_ROW)
      have.insert(Cp1252Upper(driver::ColumnString(info, 0)));
    sqlite3_reset(info);
    // A failing step ends the loop with missing still empty, and the check after the loop then
    // returns it as a driver error.
    if (rc != SQLITE_DONE) break;
    if (have.empty()) {
      missing = std::string("die Tabelle ") + table + " fehlt";
      break;
    }
    for (const std::string& column : wanted) {
      // Both sides pass through Cp1252Upper, so a column counts as present whatever case the file
      // stores it in.
      if (!have.count(Cp1252Upper(column))) {
        missing = "der Tabelle " + std::string(table) + " fehlt die Spalte " + column;
        break;
      }
    }
    if (!missing.empty()) break;
  }
  sqlite3_finalize(info);
  if (rc != SQLITE_DONE && missing.empty()) return SqliteFail(db(), rc);
  if (!missing.empty())
    return FailOwn(driver::kOwnDamaged, "Die Datei " + path + " ist beschaedigt: " + missing + ".");
  return kErrNone;
}

// SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and reused for a long
// time. The result is kErrNone or the driver error.
int DataFile::Impl::Prepare(const std::string& sql, sqlite3_stmt** out) {
  int rc = sqlite3_prepare_v3(db(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
  return rc == SQLITE_OK ? kErrNone : SqliteFail(db(), rc);
}

// Prepares every cached statement on the shared connection, stopping at the first failure and
// leaving the earlier statements in place for Finalize to release. Placeholders of the insert
// follow the layout's fields, then the shadow columns in field order. For fields A and B, with B
// text in a nocase key, the insert becomes (version,A,B,U_B) VALUES(1,?,?,?).
int DataFile::Impl::PrepareAll() {
  const auto& fields = layout().fields();
  std::string cols, marks;
  for (size_t i = 0; i < fields.size(); ++i) {
    cols += "," + Quote(fields[i].name);
    marks += ",?";
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!has_upper[i]) continue;
    cols += "," + Quote("U_" + fields[i].name);
    marks += ",?";
  }
  const std::string table = Table();
  const std::string holds = Quote(file.alias_) + ".razazo_holds";
  const std::string rn = Quote(kRecnoColumn), ver = Quote(kVersionColumn);
  int r;
  if ((r = Prepare("INSERT INTO " + table + "(" + ver + cols + ") VALUES(1" + marks + ")",
                   &insert)))
    return r;
  // The delete needs both the recno and the version, so a record changed since it was read deletes
  // no row.
  if ((r = Prepare("DELETE FROM " + table + " WHERE " + rn + "=? AND " + ver + "=?", &remove)))
    return r;
  if ((r = Prepare("SELECT " + SelectList() + " FROM " + table + " WHERE " + rn + "=?", &by_recno)))
    return r;
  if ((r = Prepare("SELECT " + ver + " FROM " + table + " WHERE " + rn + "=?", &version_of)))
    return r;
  if ((r = Prepare("SELECT count(*) FROM " + table, &count))) return r;
  // When a hold already exists for the recno, ON CONFLICT DO NOTHING leaves it in place and the
  // insert changes no row.
  if ((r = Prepare("INSERT INTO " + holds +
                       "(recno, station, host, pid, started, since) VALUES(?1,?2,?3,?4,?5,?6) "
                       "ON CONFLICT(recno) DO NOTHING",
                   &hold_insert)))
    return r;
  if ((r = Prepare("SELECT station, host, pid, started, since FROM " + holds + " WHERE recno=?",
                   &hold_read)))
    return r;
  // The update only takes effect while the hold still belongs to the station bound as ?7, so of
  // two stations taking over from the same holder only the first changes a row.
  if ((r = Prepare("UPDATE " + holds +
                       " SET station=?2, host=?3, pid=?4, started=?5, since=?6 WHERE recno=?1 AND "
                       "station=?7",
                   &hold_takeover)))
    return r;
  if ((r = Prepare("DELETE FROM " + holds + " WHERE recno=? AND station=?", &hold_release)))
    return r;
  if ((r = Prepare("DELETE FROM " + holds + " WHERE station=?", &hold_release_all))) return r;
  if ((r = Prepare("SELECT 1 FROM " + holds + " WHERE station<>?1 LIMIT 1", &hold_others)))
    return r;

  const auto& keys = layout().keys();
  // Both vectors have one slot per key. duplicate stays nullptr for a non-unique key.
  get_eq.assign(keys.size(), nullptr);
  duplicate.assign(keys.size(), nullptr);
  for (size_t k = 0; k < keys.size(); ++k) {
    std::string where, order;
    for (size_t c = 0; c < keys[k].components.size(); ++c) {
      where += std::string(c ? " AND " : "") + KeyColumn(k, c) + "=?";
      order += std::string(c ? "," : "") + KeyColumn(k, c);
    }
    // The statement finds the first record whose components equal ?1 to ?n, with ties broken by
    // the lowest recno.
    if ((r = Prepare("SELECT " + SelectList() + " FROM " + table + " WHERE " + where +
                         " ORDER BY " + order + "," + rn + " LIMIT 1",
                     &get_eq[k])))
      return r;
    // The statement finds a record with the same key values other than the one whose recno is
    // bound last.
    if (keys[k].unique &&
        (r = Prepare("SELECT 1 FROM " + table + " WHERE " + where + " AND " + rn + "<>? LIMIT 1",
                     &duplicate[k])))
      return r;
  }
  // seek[0] serves recno order, shown by k = -1 and n = 0, and seek[k+1] serves key k. Each has
  // direction 0 (forward, >) and direction 1 (backward, < and DESC), each with n+3 slots. Slot 0
  // reads from the start. Slot l+1 fixes the first l components and compares component l strictly.
  // Slot n+1 fixes all components and compares recno. Slot n+2 fixes all but the last component
  // and compares the last one inclusively.
  seek.assign(keys.size() + 1, {});
  for (int k = -1; k < static_cast<int>(keys.size()); ++k) {
    int n = k < 0 ? 0 : static_cast<int>(keys[k].components.size());
    auto& per_dir = seek[k + 1];
    per_dir.assign(2, std::vector<sqlite3_stmt*>(n + 3, nullptr));
    for (int dir = 0; dir < 2; ++dir) {
      const char* cmp = dir == 0 ? ">" : "<";
      const char* desc = dir == 0 ? "" : " DESC";
      std::string order;
      for (int c = 0; c < n; ++c) order += KeyColumn(k, c) + desc + ",";
      order += rn + desc;
      // For a key of two components going forward, the slots read: none; c0>?; c0=? AND c1>?; c0=?
      // AND c1=? AND recno>?; and then slot 4 holds c0=? AND c1>=?. Every statement binds LIMIT as
      // its last parameter.
      for (int level = -1; level <= n; ++level) {
        std::string where;
        if (level >= 0) {
          for (int c = 0; c < level; ++c) where += KeyColumn(k, c) + "=? AND ";
          if (level < n)
            where += KeyColumn(k, level) + cmp + "?";
          else
            where += rn + cmp + "?";
        }
        std::string sql = "SELECT " + SelectList() + " FROM " + table +
                          (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + order +
                          " LIMIT ?";
        if ((r = Prepare(sql, &per_dir[dir][level + 1]))) return r;
      }
      // In recno order n is 0, so slot n+2 is never prepared and stays nullptr.
      if (n >= 1) {
        std::string where;
        for (int c = 0; c < n - 1; ++c) where += KeyColumn(k, c) + "=? AND ";
        where += KeyColumn(k, n - 1) + cmp + "=?";
        std::string sql = "SELECT " + SelectList() + " FROM " + table + " WHERE " + where +
                          " ORDER BY " + order + " LIMIT ?";
        if ((r = Prepare(sql, &per_dir[dir][n + 2]))) return r;
      }
    }
  }
  return kErrNone;
}

// Releases every cached statement and empties the vectors, so that PrepareAll can fill them again.
// Passing nullptr to sqlite3_finalize does nothing, so slots that were never prepared are
// harmless. The update cache and its last entry are dropped along with them.
void DataFile::Impl::Finalize() {
  for (sqlite3_stmt** s :
       {&insert, &remove, &by_recno, &version_of, &count, &hold_insert, &hold_read, &hold_takeover,
        &hold_release, &hold_release_all, &hold_others}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  for (auto& [fields, s] : partial_update) sqlite3_finalize(s);
  partial_update.clear();
  last_update = nullptr;
  last_update_fields.clear();
  locked_in = free_of_holds_in = 0;
  for (auto* s : get_eq) sqlite3_finalize(s);
  for (auto* s : duplicate) sqlite3_finalize(s);
  for (auto& d : seek)
    for (auto& l : d)
      for (auto* s : l) sqlite3_finalize(s);
  get_eq.clear();
  duplicate.clear();
  seek.clear();
}

// Creates the data file, or accepts one that already exists with this layout and no records. It
// leaves the file closed afterwards. impl_ must already hold has_upper, because CreateSchemaSql
// reads it.
int DataFile::Create() {
  if (open_) return Fail(kErrAlreadyOpen);
  const std::string path = driver::Absolute(Name());
  int journal_byte = 0;
  bool empty = false;
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  // An existing file that has no SQLite header is refused, unless HasSqliteHeader reports it as
  // empty.
  if (exists && !driver::HasSqliteHeader(path, &journal_byte, &empty) && !empty)
    return FailOwn(driver::kOwnNotOurs,
                   "Die Datei " + path + " ist keine Datendatei dieses Programms.");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // If opening fails on an existing file that is not writable on disk, access denied is reported
    // instead of the SQLite error.
    int r = exists && !driver::WritableOnDisk(path) ? Fail(kErrAccessDenied) : SqliteFail(db, rc);
    sqlite3_close_v2(db);
    return r;
  }
  sqlite3_busy_timeout(db, driver::BusyMillis());
  sqlite3_extended_result_codes(db, 1);
  // Failures roll back before the connection is closed. Every return after BEGIN goes through this
  // lambda.
  auto finish = [&](int r) {
    if (r != kErrNone) Exec(db, "ROLLBACK");
    sqlite3_close_v2(db);
    return r;
  };
  // synchronous=FULL makes the commit below durable on disk before Create returns.
  Exec(db, "PRAGMA synchronous=FULL");
  // BEGIN IMMEDIATE takes the write lock at once. Two stations creating the same file are
  // serialized, and the second one finds the first one's objects.
  rc = Exec(db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return finish(SqliteFail(db, rc));
  // Another station may have made it meanwhile, or it may be an existing file.
  sqlite3_stmt* s = nullptr;
  // Any table or index counted in sqlite_master means the file already has a schema.
  rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr);
  int objects = 0;
  if (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) objects = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  if (rc != SQLITE_OK)
    return finish(FailOwn(driver::kOwnDamaged,
                          "Die Datei " + path + " ist beschaedigt: " + sqlite3_errmsg(db)));
  if (objects > 0) {
    // Only an empty data file of this layout counts as created.
    sqlite3_stmt* q = nullptr;
    std::string layout_sig;
    // The value -1 stays when the layout differs or either query fails, which the code treats as a
    // foreign file.
    int64_t records = -1;
    if (sqlite3_prepare_v2(db, "SELECT value FROM razazo_file WHERE name='layout'", -1, &q,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
      layout_sig = driver::ColumnString(q, 0);
    sqlite3_finalize(q);
    q = nullptr;
    if (layout_sig == LayoutSignature(*layout_) &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
      records = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    if (records == 0) return finish(Ok());
    if (records < 0)
      return finish(FailOwn(driver::kOwnNotOurs,
                            "Die Datei " + path + " ist keine Datendatei dieses Programms."));
    return finish(FailOwn(driver::kOwnExists,
                          "Die Datei " + path + " existiert bereits und enthaelt Daten."));
  }
  // The empty prefix makes every statement target the main database of this private connection.
  for (const std::string& sql : impl_->CreateSchemaSql("")) {
    rc = Exec(db, sql);
    if (rc != SQLITE_OK) return finish(SqliteFail(db, rc));
  }
  sqlite3_stmt* meta = nullptr;
  rc = sqlite3_prepare_v2(db, "INSERT INTO razazo_file(name, value) VALUES(?1, ?2)", -1, &meta,
                          nullptr);
  if (rc != SQLITE_OK) return finish(SqliteFail(db, rc));
  // The current key order is recorded, so CheckOurs does not find a new file outdated.
  const std::pair<std::string, std::string> rows[] = {{"format", driver::kFormat},
                                                      {"layout", LayoutSignature(*layout_)},
                                                      {"label", layout_->label()},
                                                      {"keyorder", driver::kKeyOrder}};
  for (const auto& [k, v] : rows) {
    sqlite3_bind_text(meta, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(meta, 2, v.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(meta);
    sqlite3_reset(meta);
    if (rc != SQLITE_DONE) {
      int r = SqliteFail(db, rc);
      sqlite3_finalize(meta);
      return finish(r);
    }
  }
  sqlite3_finalize(meta);
  rc = Exec(db, "COMMIT");
  if (rc != SQLITE_OK) return finish(SqliteFail(db, rc));
  sqlite3_close_v2(db);
  return Ok();
}

namespace {

// The file counts as corrupt when either the returned code or the connection's extended code has
// the primary code CORRUPT, or the extended code has NOTADB. Without a connection, rc is used for
// both. SQLITE_CORRUPT_INDEX (779) & 0xff gives 11, SQLITE_CORRUPT.
bool Corrupt(sqlite3* db, int rc) {
  int ext = db ? sqlite3_extended_errcode(db) : rc;
  return (rc & 0xff) == SQLITE_CORRUPT || (ext & 0xff) == SQLITE_CORRUPT ||
         (ext & 0xff) == SQLITE_NOTADB;
}

// Makes an SQL string literal by doubling each single quote, so it's becomes 'it''s'.
std::string SqlText(const std::string& text) {
  std::string q = "'";
  for (char ch : text) {
    if (ch == '\'') q += '\'';
    q += ch;
  }
  return q + "'";
}

}  // namespace

// Returns a SELECT that is used directly by DropAndBuildIndexes and as a subquery by Rebuild. "sql
// IS NOT NULL" leaves out automatic indexes, which DROP INDEX cannot remove. NOCASE matches how
// SQLite compares names. With no keys, only the table condition remains.
std::string DataFile::Impl::OurIndexesSql(const std::string& schema_prefix) const {
  // Every index of the table, whatever its name, and any index that has the name of one of our
  // keys (a tool may have put one on another table): ours are made anew.
  std::string names;
  for (const Key& k : layout().keys()) names += (names.empty() ? "" : ",") + SqlText(k.name);
  return "SELECT name FROM " + schema_prefix +
         "sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND "
         "(tbl_name = 'records' COLLATE NOCASE" +
         (names.empty() ? "" : " OR name COLLATE NOCASE IN (" + names + ")") + ")";
}

// Does everything in one IMMEDIATE transaction: it lists the indexes, drops them, recomputes the
// shadow columns, creates the key indexes and records the current key order. Any failure rolls the
// whole transaction back and reports through *corrupt whether the file looks damaged.
// key_order_outdated is cleared only after the commit.
int DataFile::Impl::DropAndBuildIndexes(bool* corrupt) {
  sqlite3* c = db();
  const std::string a = Quote(file.alias_);
  *corrupt = false;
  int rc = Exec(c, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return SqliteFail(c, rc);
  // Corrupt is evaluated before ROLLBACK, which would overwrite the connection's error code.
  auto fail = [&](int rc2) {
    *corrupt = Corrupt(c, rc2);
    int r = SqliteFail(c, rc2);
    Exec(c, "ROLLBACK");
    return r;
  };
  // The names are collected in full, and the query is finalized, before any DROP changes the
  // schema it reads.
  std::vector<std::string> indexes;
  {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(c, OurIndexesSql(a + ".").c_str(), -1, &s, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) indexes.push_back(driver::ColumnString(s, 0));
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return fail(rc);
  }
  for (const std::string& name : indexes)
    if ((rc = Exec(c, "DROP INDEX " + a + "." + Quote(name))) != SQLITE_OK) return fail(rc);
  std::string sets;
  for (size_t i = 0; i < layout().fields().size(); ++i) {
    if (!has_upper[i]) continue;
    const std::string& n = layout().fields()[i].name;
    // Each shadow column gets razazo_keytext applied to its field with trailing spaces cut off, so
    // ' ab  ' is passed as ' ab'. razazo_keytext must be an SQL function known to this connection,
    // or the UPDATE fails.
    sets += std::string(sets.empty() ? "" : ",") + Quote("U_" + n) + "=razazo_keytext(rtrim(" +
            Quote(n) + ",' '))";
  }
  // The shadow columns are filled before the indexes are created, so each index is built once over
  // the final values.
  if (!sets.empty() &&
      (rc = Exec(c, "UPDATE " + a + "." + Quote(kTableName) + " SET " + sets)) != SQLITE_OK)
    return fail(rc);
  for (size_t k = 0; k < layout().keys().size(); ++k)
    if ((rc = Exec(c, CreateIndexSql(a + ".", k))) != SQLITE_OK) return fail(rc);
  // name is the primary key of razazo_file, so INSERT OR REPLACE overwrites any older keyorder
  // row.
  if ((rc = Exec(c, "INSERT OR REPLACE INTO " + a + ".razazo_file(name, value) VALUES('keyorder'," +
                        SqlText(driver::kKeyOrder) + ")")) != SQLITE_OK)
    return fail(rc);
  if ((rc = Exec(c, "COMMIT")) != SQLITE_OK) return fail(rc);
  key_order_outdated = false;
  return kErrNone;
}

// What building keys needs: the file open for writing, outside a transaction, with no statement
// or cached page of the old keys left.
int DataFile::PrepareKeyBuild() {
  // The checks run in order: open, then writable, then outside a transaction. Nothing is finalized
  // unless all of them pass.
  if (!open_) return FailOwn(driver::kOwnNotOpen, "Die Datei " + Name() + " ist nicht geoeffnet.");
  if (read_only_) return Fail(kErrAccessDenied);
  Connection& c = Conn();
  if (c.in_transaction)
    return FailOwn(driver::kOwnTransaction,
                   "Schluessel koennen nicht in einer Transaktion aufgebaut werden.");
  // After this, every cached statement is gone. Until PrepareAll succeeds again, the file has no
  // prepared statements.
  impl_->Finalize();
  impl_->InvalidateCache();
  return kErrNone;
}

int DataFile::Build() {
  if (int r = PrepareKeyBuild()) return r;
  Connection& c = Conn();
  bool corrupt = false;
  // If the build fails for any reason other than corruption, the statements stay finalized and the
  // keys are marked invalid.
  if (int r = impl_->DropAndBuildIndexes(&corrupt)) {
    // An index whose pages cannot be read cannot be dropped either.
    if (corrupt) return Rebuild();
    keys_invalid_ = true;
    return r;
  }
  // The connection's generation is bumped only after the new indexes are committed.
  ++c.generation;
  keys_invalid_ = false;
  if (int r = impl_->PrepareAll()) {
    keys_invalid_ = true;
    return r;
  }
  return Ok();
}

// First makes sure that every row reads from the table alone. Then, on private connections, it
// removes the index entries directly from sqlite_master, raises the schema version and commits.
// VACUUM then rewrites the file without the pages that are no longer used. Finally it builds the
// indexes on the shared connection. keys_invalid_ stays true until that build and PrepareAll
// succeed.
int DataFile::Rebuild() {
  if (int r = PrepareKeyBuild()) return r;
  Connection& c = Conn();
  keys_invalid_ = true;
  const std::string damaged =
      "Die Datensaetze der Datei " + path_ +
      " sind beschaedigt; ein Neuaufbau der Schluessel kann sie nicht retten";

  // The rows must all read from the table alone: otherwise nothing is touched.
  {
    sqlite3_stmt* s = nullptr;
    // NOT INDEXED forces a scan of the table itself. Asking for the byte count of each column
    // makes SQLite read every value, including values stored on overflow pages.
    int rc = sqlite3_prepare_v2(
        c.db, ("SELECT * FROM " + Quote(alias_) + "." + Quote(kTableName) + " NOT INDEXED").c_str(),
        -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        for (int col = 0; col < sqlite3_column_count(s); ++col) sqlite3_column_bytes(s, col);
    }
    std::string why = sqlite3_errmsg(c.db);
    bool busy = (sqlite3_extended_errcode(c.db) & 0xff) == SQLITE_BUSY;
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
      return busy ? Fail(kErrFileBusy) : FailOwn(driver::kOwnDamaged, damaged + " (" + why + ").");
  }

  // Our own connections on the file, so that the shared one's statements stay untouched. First
  // the indexes are forgotten (their pages may not even be readable to drop them), then the
  // file is rewritten from its tables, leaving every page no longer used behind.
  auto direct = [&](sqlite3** out) {
    // The busy timeout and extended codes are set even if the open failed, so that finish can
    // still read the handle's error before it closes it.
    int rc = sqlite3_open_v2(path_.c_str(), out, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(*out, driver::BusyMillis());
    sqlite3_extended_result_codes(*out, 1);
    if (rc == SQLITE_OK) Exec(*out, "PRAGMA synchronous=FULL");
    return rc;
  };
  sqlite3* x = nullptr;
  int rc = direct(&x);
  auto finish = [&](int rc2, bool rollback) {
    // The error is built from x before x is closed. A corrupt code is reported as damaged records,
    // anything else as a driver error.
    int r = Corrupt(x, rc2)
                ? FailOwn(driver::kOwnDamaged, damaged + " (" + sqlite3_errmsg(x) + ").")
                : SqliteFail(x, rc2);
    if (rollback) Exec(x, "ROLLBACK");
    sqlite3_close_v2(x);
    return r;
  };
  if (rc != SQLITE_OK) return finish(rc, false);
  if ((rc = Exec(x, "BEGIN IMMEDIATE")) != SQLITE_OK) return finish(rc, false);
  int version = 0;
  {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(x, "PRAGMA schema_version", -1, &s, nullptr);
    if (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) version = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    if (rc != SQLITE_OK) return finish(rc, true);
  }
  // writable_schema must be on for sqlite_master to accept a DELETE. It is turned off again
  // whether or not the delete succeeded.
  Exec(x, "PRAGMA writable_schema=ON");
  // OurIndexesSql("") refers to the main schema, since x opens the file directly and not through
  // the alias.
  rc = Exec(x, "DELETE FROM sqlite_master WHERE name IN (" + impl_->OurIndexesSql("") + ")");
  // A new schema version makes every connection read the schema anew, this one included.
  if (rc == SQLITE_OK) rc = Exec(x, "PRAGMA schema_version=" + std::to_string(version + 1));
  Exec(x, "PRAGMA writable_schema=OFF");
  if (rc != SQLITE_OK) return finish(rc, true);
  if ((rc = Exec(x, "COMMIT")) != SQLITE_OK) return finish(rc, true);
  sqlite3_close_v2(x);
  x = nullptr;
  if ((rc = direct(&x)) != SQLITE_OK) return finish(rc, false);
  // VACUUM cannot run inside a transaction, so it follows the commit. It rebuilds the file from
  // the schema that is left, which no longer lists the removed indexes.
  if ((rc = Exec(x, "VACUUM")) != SQLITE_OK) return finish(rc, false);
  sqlite3_close_v2(x);

  bool corrupt = false;
  // A corrupt result is not retried here, so Rebuild never calls itself. A failure leaves
  // keys_invalid_ true.
  if (int r = impl_->DropAndBuildIndexes(&corrupt)) return r;
  ++c.generation;
  keys_invalid_ = false;
  if (int r = impl_->PrepareAll()) {
    keys_invalid_ = true;
    return r;
  }
  return Ok();
}

}  // namespace razazo
