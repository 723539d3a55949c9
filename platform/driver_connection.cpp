// The one connection every open data file of the process is attached to, and the transactions
// over it (LOGOUT / COMMIT / ROLLBACK).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/driver_internal.h"
#include "platform/encoding.h"

namespace razazo {

namespace {

ConnectionVfsHook g_vfs_hook = nullptr;
int g_busy_millis = driver::kDefaultBusyMillis;

// The text a case-insensitive key stores, in SQL: BUILD fills the companion columns with it and
// views order by it where a text has no companion column.
void KeyTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* t = sqlite3_value_text(argv[0]);
  int n = sqlite3_value_bytes(argv[0]);
  std::string u = Cp1252KeyText(
      std::string_view(reinterpret_cast<const char*>(t ? t : (const unsigned char*)""), n));
  sqlite3_result_text(ctx, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

}  // namespace

namespace driver {

std::string Quote(std::string_view id) {
  std::string q = "\"";
  for (char c : id) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

std::string Absolute(std::string_view name) {
  std::error_code ec;
  auto p = std::filesystem::absolute(std::filesystem::path(std::string(name)), ec);
  return ec ? std::string(name) : p.lexically_normal().string();
}

std::string DirectoryOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

std::string FileUri(const std::string& path, bool read_only) {
  std::string uri = "file:";
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  if (read_only) uri += "?mode=ro";
  return uri;
}

int Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  return rc;
}

bool HasSqliteHeader(const std::string& path, int* journal_mode_byte, bool* empty) {
  std::ifstream in(path, std::ios::binary);
  char head[20] = {0};
  in.read(head, sizeof head);
  std::streamsize got = in.gcount();
  *empty = got == 0;
  if (got < static_cast<std::streamsize>(sizeof head)) return false;
  *journal_mode_byte = static_cast<unsigned char>(head[18]);
  return std::memcmp(head, "SQLite format 3\0", 16) == 0;
}

bool CommitJournal(const std::string& path) {
  // The journal's magic is written when the commit syncs the journal; before that the header
  // holds zeros and the file was not touched.
  static const unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  std::ifstream in(path, std::ios::binary);
  char head[8] = {0};
  in.read(head, sizeof head);
  return in.gcount() == 8 && std::memcmp(head, kMagic, 8) == 0;
}

bool WritableOnDisk(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (::access(path.c_str(), W_OK) != 0) return false;
  // The journal lives beside the file.
  std::string dir = DirectoryOf(path);
  return ::access(dir.empty() ? "." : dir.c_str(), W_OK) == 0;
}

Connection& Conn() {
  static auto* c = new Connection;
  return *c;
}

// The main database lies in `dir`. The driver is used from one OS thread only (runtime threads
// are fibers on it), so the connection goes without SQLite's own mutex, which cost about a
// tenth of every row read.
//
// The main database lies in `dir`: the multi-file commit writes its journal next to it, where
// every station recovering the files can see it.
int EnsureConnection(const std::string& dir) {
  Connection& c = Conn();
  if (c.db) return kErrNone;
  const char* vfs = g_vfs_hook ? g_vfs_hook() : nullptr;
  std::string main_path = (std::filesystem::path(dir) / kMainDatabaseName).string();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(main_path.c_str(), &c.db, flags, vfs);
  if (rc != SQLITE_OK) {
    // A read-only directory: no file can be written there anyway.
    sqlite3_close_v2(c.db);
    c.db = nullptr;
    rc = sqlite3_open_v2(":memory:", &c.db, flags, vfs);
    if (rc != SQLITE_OK) {
      sqlite3_close_v2(c.db);
      c.db = nullptr;
      return FailOwn(kOwnNotWritable, "Die Datenverbindung konnte nicht geoeffnet werden.");
    }
  }
  sqlite3_busy_timeout(c.db, g_busy_millis);
  sqlite3_extended_result_codes(c.db, 1);
  // Opening reads nothing: a damaged main database would otherwise show as every data file
  // being unreadable, at the first ATTACH.
  rc = Exec(c.db, "SELECT count(*) FROM main.sqlite_master");
  if (rc != SQLITE_OK) {
    int ext = sqlite3_extended_errcode(c.db);
    std::string why = sqlite3_errmsg(c.db);
    sqlite3_close_v2(c.db);
    c.db = nullptr;
    if ((ext & 0xff) == SQLITE_BUSY) return Fail(kErrFileBusy);
    return FailOwn(kOwnMainDamaged, "Die Verwaltungsdatei " + main_path + " ist beschaedigt (" +
                                        why +
                                        "); sie enthaelt keine Daten und darf geloescht werden, "
                                        "wenn kein Programm laeuft (razazo check --repair).");
  }
  sqlite3_create_function(c.db, "razazo_keytext", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                          KeyTextFunction, nullptr, nullptr);
  Exec(c.db, "PRAGMA main.synchronous=FULL");
  // A transaction keeps its changes in memory until COMMIT instead of writing pages early,
  // which would lock every other station out of the file for the rest of the transaction.
  Exec(c.db, "PRAGMA cache_spill=OFF");
  return kErrNone;
}

void CloseConnectionIfUnused() {
  Connection& c = Conn();
  if (!c.db || !c.by_path.empty() || !c.files.empty()) return;
  sqlite3_close_v2(c.db);
  c.db = nullptr;
}

void DetachUnused() {
  Connection& c = Conn();
  for (auto it = c.by_path.begin(); it != c.by_path.end();) {
    if (it->second.users <= 0 &&
        Exec(c.db, "DETACH DATABASE " + Quote(it->second.alias)) == SQLITE_OK)
      it = c.by_path.erase(it);
    else
      ++it;
  }
  CloseConnectionIfUnused();
}

int AttachFile(const std::string& path, const std::string& label, bool writable,
               std::map<std::string, Attachment>::iterator* out) {
  Connection& c = Conn();
  std::string base;
  for (char ch : label)
    base +=
        std::isalnum(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(ch)) : '_';
  std::string alias = base;
  for (int n = 2;; ++n) {
    bool used = alias == "main" || alias == "temp";
    for (const auto& [p, a] : c.by_path) used = used || a.alias == alias;
    if (!used) break;
    alias = base + "_" + std::to_string(n);
  }
  sqlite3_stmt* s = nullptr;
  int rc =
      sqlite3_prepare_v2(c.db, ("ATTACH DATABASE ?1 AS " + Quote(alias)).c_str(), -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    std::string uri = FileUri(path, !writable);
    sqlite3_bind_text(s, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
    rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
  if (rc != SQLITE_OK) {
    int r = SqliteFail(c.db, rc);
    sqlite3_finalize(s);
    CloseConnectionIfUnused();
    return r;
  }
  sqlite3_finalize(s);
  *out = c.by_path.emplace(path, Attachment{alias, 0, !writable}).first;
  return kErrNone;
}

int BusyMillis() { return g_busy_millis; }

}  // namespace driver

using driver::Conn;
using driver::Connection;
using driver::DetachUnused;
using driver::Exec;
using driver::Fail;
using driver::FailOwn;
using driver::Ok;
using driver::Quote;
using driver::SqliteFail;

sqlite3* DataConnection() { return Conn().db; }
uint64_t DataGeneration() { return Conn().generation; }

void SetConnectionVfsHook(ConnectionVfsHook hook) { g_vfs_hook = hook; }

std::vector<std::string> PendingChangeFiles(std::string_view dir) {
  std::vector<std::string> names;
  std::error_code ec;
  const std::string super = std::string(kMainDatabaseName) + "-mj";
  for (std::filesystem::directory_iterator it(std::filesystem::path(std::string(dir)), ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    bool journal = name.size() > 8 && name.compare(name.size() - 8, 8, "-journal") == 0;
    if (name.rfind(super, 0) == 0 || (journal && driver::CommitJournal(it->path().string())))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void SetBusyWait(int milliseconds) {
  g_busy_millis = std::max(0, milliseconds);
  if (Conn().db) sqlite3_busy_timeout(Conn().db, g_busy_millis);
}

int BusyWait() { return g_busy_millis; }

int Logout(int timeout_seconds, std::initializer_list<DataFile*> files) {
  return Logout(timeout_seconds, std::vector<DataFile*>(files));
}

int Logout(int timeout_seconds, const std::vector<DataFile*>& files) {
  Connection& c = Conn();
  if (c.in_transaction) return FailOwn(driver::kOwnTransaction, "Eine Transaktion laeuft bereits.");
  for (DataFile* f : files) {
    if (!f->IsOpen()) return Fail(kErrFileNotFound);
    if (f->ReadOnly()) return Fail(kErrAccessDenied);
  }
  if (!c.db) return FailOwn(driver::kOwnNotOpen, "Keine Datei ist geoeffnet.");
  sqlite3_busy_timeout(c.db, std::max(0, timeout_seconds) * 1000);
  int rc = Exec(c.db, "BEGIN");
  // Take each file's write lock now, waiting for other stations, so that no write later in the
  // transaction can fail for a lock.
  for (DataFile* f : files) {
    if (rc != SQLITE_OK) break;
    rc = Exec(c.db, "DELETE FROM " + Quote(f->SchemaAlias()) + ".razazo_holds WHERE recno IS NULL");
  }
  sqlite3_busy_timeout(c.db, driver::BusyMillis());
  if (rc != SQLITE_OK) {
    int r = SqliteFail(c.db, rc);
    Exec(c.db, "ROLLBACK");
    return r;
  }
  c.in_transaction = true;
  ++c.transaction_serial;
  for (DataFile* f : files) f->impl_->locked_in = c.transaction_serial;
  return Ok();
}

int Commit() {
  Connection& c = Conn();
  if (!c.in_transaction) return FailOwn(driver::kOwnTransaction, "Keine Transaktion aktiv.");
  int rc = Exec(c.db, "COMMIT");
  if (rc != SQLITE_OK) {
    int r = SqliteFail(c.db, rc);
    Exec(c.db, "ROLLBACK");
    c.in_transaction = false;
    ++c.generation;
    DetachUnused();
    return r;
  }
  c.in_transaction = false;
  ++c.generation;
  DetachUnused();
  return Ok();
}

int Rollback() {
  Connection& c = Conn();
  if (!c.in_transaction) return FailOwn(driver::kOwnTransaction, "Keine Transaktion aktiv.");
  int rc = Exec(c.db, "ROLLBACK");
  c.in_transaction = false;
  ++c.generation;
  // The versions the files remember for their current records may be ahead of disk now.
  for (DataFile* f : c.files) f->impl_->RefreshVersion();
  DetachUnused();
  return rc == SQLITE_OK ? Ok() : SqliteFail(c.db, rc);
}

bool InTransaction() { return Conn().in_transaction; }

}  // namespace razazo
