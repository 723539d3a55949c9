// DataFile: OPEN and CLOSE, the writes (ADD, PUT, DELETE), driver strings and counts, and
// files as a whole (COPY, REMOVE). The rest of the driver lies in platform/driver_*.cpp (see
// driver_internal.h).
#include "platform/file_driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/byte_image.h"
#include "platform/driver_internal.h"
#include "platform/encoding.h"

namespace razazo {

using driver::Absolute;
using driver::BindField;
using driver::Conn;
using driver::Connection;
using driver::Exec;
using driver::Fail;
using driver::FailOwn;
using driver::HasSqliteHeader;
using driver::Ok;
using driver::Quote;
using driver::SqliteFail;
using driver::Use;

DataFile::DataFile(const RecordLayout& layout, RecordBuffer& buffer, std::string name)
    : layout_(&layout),
      buffer_(&buffer),
      name_(std::move(name)),
      impl_(std::make_unique<Impl>(*this)) {
  // The station text joins host, process id, process start and a per-process serial, so two
  // DataFile objects never share one; Close releases holds by this text.
  static int serial = 0;
  impl_->station = driver::MyHost() + ":" + std::to_string(::getpid()) + ":" +
                   std::to_string(driver::MyStart()) + ":" + std::to_string(++serial);
  impl_->ComputeUpper();
}

DataFile::~DataFile() {
  if (open_) Close();
}

std::string DataFile::Name() const { return name_.empty() ? layout_->label() + ".tps" : name_; }

int DataFile::Open(int access_mode) {
  if (open_) return Fail(kErrAlreadyOpen);
  // The path is resolved once and kept in path_, so Close and Bytes still find the file after the
  // working directory changes.
  const std::string path = Absolute(Name());
  struct stat st;
  // This stat is kept: its size and modification time tell below whether a journal was played into
  // the file.
  if (::stat(path.c_str(), &st) != 0) return Fail(kErrFileNotFound);
  if (!S_ISREG(st.st_mode))
    return FailOwn(driver::kOwnNotOurs,
                   "Die Datei " + path + " ist keine Datendatei dieses Programms.");
  int journal_byte = 0;
  bool empty = false;
  // Only the header is checked here; CheckOurs below decides whether the layout matches.
  if (!HasSqliteHeader(path, &journal_byte, &empty)) {
    // An empty file is what a creation cut short leaves: CREATE finishes it.
    if (empty) return Fail(kErrFileNotFound);
    return FailOwn(driver::kOwnNotOurs,
                   "Die Datei " + path + " ist keine Datendatei dieses Programms.");
  }
  // The low two bits give the access; only kAccessReadOnly (0) asks for no writing.
  const bool wants_write = (access_mode & 3) != 0;
  const bool writable = driver::WritableOnDisk(path);
  if (wants_write && !writable) return Fail(kErrAccessDenied);

  Connection& c = Conn();
  if (int r = driver::EnsureConnection(driver::DirectoryOf(path))) return r;
  // A station that died while committing leaves a journal whose header is complete: the first
  // read below plays it back into the file (unless the change had been committed in every file
  // it spanned: then the journal is only removed, and the file is not written).
  const std::string journal = path + "-journal";
  const bool journal_before = driver::CommitJournal(journal);
  struct stat js;
  recovered_ = false;
  auto it = c.by_path.find(path);
  bool attached_now = false;
  // The first DataFile on a path attaches it; later ones share the attachment and its alias.
  if (it == c.by_path.end()) {
    if (int r = driver::AttachFile(path, layout_->label(), writable, &it)) return r;
    attached_now = true;
  }
  alias_ = it->second.alias;
  path_ = path;
  // Undoes only what this call did: it detaches only an attachment made here, so other DataFile
  // objects sharing the path keep theirs.
  auto undo = [&](int r) {
    impl_->Finalize();
    if (attached_now) {
      Exec(c.db, "DETACH DATABASE " + Quote(alias_));
      c.by_path.erase(path);
    }
    alias_.clear();
    path_.clear();
    driver::CloseConnectionIfUnused();
    return r;
  };

  // Is it one of ours, of this layout? Only reads until it is known.
  if (int r = impl_->CheckOurs(path)) return undo(r);
  // A journal that was present before, is gone now, and left a file whose size or mtime differs
  // from the first stat means a playback. A journal that was only removed leaves both equal, so
  // recovered_ stays false.
  if (journal_before && ::stat(journal.c_str(), &js) != 0 && ::stat(path.c_str(), &js) == 0)
    recovered_ = js.st_size != st.st_size || js.st_mtim.tv_sec != st.st_mtim.tv_sec ||
                 js.st_mtim.tv_nsec != st.st_mtim.tv_nsec;
  if (writable) {
    // Set only on writable files, since they are the only ones this station commits to.
    Exec(c.db, "PRAGMA " + Quote(alias_) + ".synchronous=FULL");
    // A transaction keeps its changed pages in memory (see EnsureConnection); the pages it only
    // reads need room beside them, or they are dropped and read again for every record.
    Exec(c.db, "PRAGMA " + Quote(alias_) + ".cache_size=" + std::to_string(-driver::kCacheKiB));
    // A tool may have switched the file to a write-ahead log, which breaks multi-file commits.
    if (journal_byte == 2) Exec(c.db, "PRAGMA " + Quote(alias_) + ".journal_mode=DELETE");
  }
  // 46 does not abort: the file stays open for BUILD, and the statements are left unprepared.
  int idx = impl_->CheckIndexes();
  if (idx != kErrNone && idx != kErrKeysInvalid) return undo(idx);
  keys_invalid_ = idx == kErrKeysInvalid;
  if (!keys_invalid_) {
    if (impl_->PrepareAll() != kErrNone) {
      // The table does not have the columns this layout needs.
      std::string msg = sqlite3_errmsg(c.db);
      return undo(FailOwn(driver::kOwnDamaged, "Die Datei " + path + " ist beschaedigt: " + msg));
    }
  }
  // users counts the DataFile objects sharing the attachment; Close detaches when it drops to
  // zero.
  it->second.users++;
  c.files.insert(this);
  open_ = true;
  read_only_ = !wants_write || !writable;
  access_mode_ = access_mode;
  // Clears the position and hold state, so nothing from an earlier open carries over.
  key_ = -1;
  recno_ = kNoRecord;
  version_ = 0;
  held_recno_ = kNoRecord;
  hold_armed_ = watch_armed_ = watched_ = false;
  impl_->anchored = false;
  impl_->InvalidateCache();
  return keys_invalid_ ? Fail(kErrKeysInvalid) : Ok();
}

int DataFile::Close() {
  if (!open_) return Ok();
  Connection& c = Conn();
  // Runs only when the statement exists and this object took holds; it never runs for a file
  // opened with 46.
  if (!keys_invalid_ && impl_->hold_release_all && impl_->took_holds) {
    sqlite3_bind_text(impl_->hold_release_all, 1, impl_->station.c_str(), -1, SQLITE_TRANSIENT);
    Use use(impl_->hold_release_all);
    sqlite3_step(impl_->hold_release_all);
  }
  impl_->Finalize();
  impl_->InvalidateCache();
  impl_->took_holds = false;
  c.files.erase(this);
  auto it = c.by_path.find(path_);
  // Inside a transaction, or when DETACH fails, the by_path entry stays with users at zero or
  // below.
  if (it != c.by_path.end() && --it->second.users <= 0) {
    // Inside a transaction the file stays attached until it ends.
    if (!c.in_transaction && Exec(c.db, "DETACH DATABASE " + Quote(alias_)) == SQLITE_OK)
      c.by_path.erase(it);
  }
  open_ = false;
  keys_invalid_ = false;
  held_recno_ = kNoRecord;
  recno_ = kNoRecord;
  path_.clear();
  alias_.clear();
  driver::CloseConnectionIfUnused();
  return Ok();
}

// Fills changed with the indexes of fields whose bytes differ from current. Example: size 20, A at
// 0 (8 bytes), B at 8 (12 bytes), first difference at byte 10. The word loop passes 0..7, the byte
// loop stops at 10, B is pushed, and at jumps to 20.
void DataFile::Impl::ChangedFields(const uint8_t* image) {
  changed.clear();
  const size_t size = layout().size();
  // With no matching stored image (nothing read yet, or another size), every field counts as
  // changed.
  if (current.size() != size) {
    for (size_t i = 0; i < layout().fields().size(); ++i) changed.push_back(static_cast<int>(i));
    return;
  }
  // Word by word past the equal bytes, then on to the end of the field that differs.
  const uint8_t* stored = current.data();
  size_t at = 0;
  while (at < size) {
    while (at + 8 <= size && Load<uint64_t>(image + at) == Load<uint64_t>(stored + at)) at += 8;
    while (at < size && image[at] == stored[at]) ++at;
    if (at >= size) break;
    int fi = field_at[at];
    // Bytes outside any field are skipped one at a time.
    if (fi < 0) {
      ++at;
      continue;
    }
    changed.push_back(fi);
    const Field& f = layout().fields()[fi];
    at = static_cast<size_t>(f.offset + f.bytes);
  }
}

// Returns the UPDATE for the current changed list, cached by that list, or nullptr if preparing
// fails; Put then answers with the thread's current error code.
sqlite3_stmt* DataFile::Impl::UpdateFor() {
  if (last_update && changed == last_update_fields) return last_update;
  auto it = partial_update.find(changed);
  if (it == partial_update.end()) {
    // Past 64 cached forms, all are finalized and the cache starts empty, including last_update.
    if (partial_update.size() >= 64) {  // many different forms: start over
      for (auto& [m, st] : partial_update) sqlite3_finalize(st);
      partial_update.clear();
      last_update = nullptr;
    }
    const auto& fields = layout().fields();
    const std::string ver = Quote(kVersionColumn);
    // Parameters follow this order: changed fields, their companion columns, then recno and
    // version. Put binds them in the same order.
    std::string sql = "UPDATE " + Table() + " SET " + ver + "=" + ver + "+1";
    for (int i : changed) sql += "," + Quote(fields[i].name) + "=?";
    for (int i : changed)
      if (has_upper[i]) sql += "," + Quote("U_" + fields[i].name) + "=?";
    // The version condition makes the row match only if no one changed it since it was read.
    sql += " WHERE " + Quote(kRecnoColumn) + "=? AND " + ver + "=?";
    sqlite3_stmt* st = nullptr;
    if (Prepare(sql, &st) != kErrNone) return nullptr;
    it = partial_update.emplace(changed, st).first;
  }
  last_update_fields = changed;
  last_update = it->second;
  return last_update;
}

void DataFile::Impl::NoteWrite() {
  Connection& c = Conn();
  // Records the transaction this file was written in; outside a transaction nothing is noted.
  if (c.in_transaction) locked_in = c.transaction_serial;
}

int DataFile::Add() {
  RAZAZO_REQUIRE_OPEN();
  if (read_only_) return Fail(kErrAccessDenied);
  sqlite3_stmt* s = impl_->insert;
  impl_->BindRecord(s, 1, buffer_->bytes().data());
  Use use(s);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) return SqliteFail(Conn().db, rc);
  // DataGeneration rises, so readers know their cached rows are stale.
  ++Conn().generation;
  impl_->NoteWrite();
  recno_ = sqlite3_last_insert_rowid(Conn().db);
  version_ = 1;
  // The written image becomes the baseline that the next Put diffs against.
  impl_->current = buffer_->bytes();
  return Ok();
}

int DataFile::Put() {
  RAZAZO_REQUIRE_OPEN();
  if (read_only_) return Fail(kErrAccessDenied);
  if (recno_ == kNoRecord) return Fail(kErrNoRecords);
  // Checked before anything is bound, so a record held elsewhere is never written.
  if (int r = impl_->CheckNotHeld()) return r;
  const uint8_t* image = buffer_->bytes().data();
  impl_->ChangedFields(image);
  sqlite3_stmt* s = impl_->UpdateFor();
  if (!s) return ERRCODE();
  int idx = 1;
  for (int i : impl_->changed) BindField(s, idx++, layout_->fields()[i], image, false);
  for (int i : impl_->changed)
    if (impl_->has_upper[i]) BindField(s, idx++, layout_->fields()[i], image, true);
  sqlite3_bind_int64(s, idx++, recno_);
  sqlite3_bind_int64(s, idx, version_);
  Use use(s);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) return SqliteFail(Conn().db, rc);
  // No changed row means the recno/version pair no longer exists: another station rewrote or
  // deleted it.
  if (sqlite3_changes(Conn().db) == 0) return Fail(kErrRecordChanged);
  ++Conn().generation;
  impl_->NoteWrite();
  // Mirrors the SQL's version+1, so a following Put matches again.
  ++version_;
  impl_->current = buffer_->bytes();
  return Ok();
}

int DataFile::Delete() {
  RAZAZO_REQUIRE_OPEN();
  if (read_only_) return Fail(kErrAccessDenied);
  if (recno_ == kNoRecord) return Fail(kErrNoRecords);
  if (int r = impl_->CheckNotHeld()) return r;
  sqlite3_stmt* s = impl_->remove;
  sqlite3_bind_int64(s, 1, recno_);
  sqlite3_bind_int64(s, 2, version_);
  int rc;
  {
    Use use(s);
    rc = sqlite3_step(s);
  }
  if (rc != SQLITE_DONE) return SqliteFail(Conn().db, rc);
  if (sqlite3_changes(Conn().db) == 0) return Fail(kErrRecordChanged);
  ++Conn().generation;
  impl_->NoteWrite();
  // Deleting the held record also drops this station's hold on it.
  if (held_recno_ == recno_) impl_->ReleaseHold();
  recno_ = kNoRecord;
  version_ = 0;
  return Ok();
}

// Tries each unique key (or only `key`) with its prepared statement, and stops at the first key
// that finds a row.
bool DataFile::Duplicate(int key) {
  if (!open_ || keys_invalid_) return false;
  for (size_t k = 0; k < layout_->keys().size(); ++k) {
    if (key >= 0 && static_cast<int>(k) != key) continue;
    sqlite3_stmt* s = impl_->duplicate[k];
    // Keys without a prepared statement are skipped.
    if (!s) continue;
    const size_t n = layout_->keys()[k].components.size();
    for (size_t c = 0; c < n; ++c)
      impl_->BindKeyComponent(s, static_cast<int>(c) + 1, static_cast<int>(k), static_cast<int>(c),
                              buffer_->bytes().data());
    // The current record number goes after the components.
    sqlite3_bind_int64(s, static_cast<int>(n) + 1, recno_);
    Use use(s);
    if (sqlite3_step(s) == SQLITE_ROW) return true;
  }
  return false;
}

// Splits at the first '=', upper-cases the name and trims the value. Example: "Recover=5" sets
// recover_minutes_ to 5 and answers the old value, "10" by default.
std::string DataFile::Send(std::string_view driver_string) {
  std::string s(driver_string);
  size_t eq = s.find('=');
  std::string name =
      Cp1252Upper(std::string_view(s).substr(0, eq == std::string::npos ? s.size() : eq));
  std::string value = eq == std::string::npos
                          ? std::string()
                          : std::string(Trim(std::string_view(s).substr(eq + 1)));
  if (name == "RECOVER") {
    std::string old = std::to_string(recover_minutes_);
    // A non-number or a negative number gives 0.
    if (!value.empty()) recover_minutes_ = std::max(0, std::atoi(value.c_str()));
    Ok();
    return old;
  }
  if (name == "QUICKSCAN") {
    std::string old = quick_scan_ ? "ON" : "OFF";
    std::string v = Cp1252Upper(value);
    if (v == "ON" || v == "1") quick_scan_ = true;
    // Any other value leaves the flag as it was but still answers the old value and drops the
    // cache.
    if (v == "OFF" || v == "0") quick_scan_ = false;
    impl_->InvalidateCache();
    Ok();
    return old;
  }
  // Unknown names set 80 and answer an empty text.
  Fail(kErrNotSupported);
  return {};
}

int64_t DataFile::Records() {
  if (!open_)
    return FailOwn(driver::kOwnNotOpen, "Die Datei " + Name() + " ist nicht geoeffnet."), 0;
  if (keys_invalid_) return Fail(kErrKeysInvalid), 0;
  Use use(impl_->count);
  int rc = sqlite3_step(impl_->count);
  if (rc != SQLITE_ROW) return SqliteFail(Conn().db, rc), 0;
  Ok();
  return sqlite3_column_int64(impl_->count, 0);
}

int64_t DataFile::Bytes() {
  struct stat st;
  // While open, the path fixed at OPEN is used; otherwise the name is resolved now.
  std::string path = open_ ? path_ : Absolute(Name());
  if (::stat(path.c_str(), &st) != 0) return Fail(kErrFileNotFound), 0;
  Ok();
  return static_cast<int64_t>(st.st_size);
}

std::string DataFile::ColumnName(int field) const { return layout_->fields().at(field).name; }

bool DataFile::KeyOrderOutdated() const { return keys_invalid_ && impl_->key_order_outdated; }

std::string DataFile::UpperColumnName(int field) const {
  return impl_->has_upper.at(field) ? "U_" + layout_->fields()[field].name : std::string();
}

std::string DataFile::KeyColumnName(int key, int component) const {
  const Key& k = layout_->keys().at(key);
  const Field& f = layout_->fields()[k.components.at(component)];
  // Only text components of a case-insensitive key sort on the companion column.
  return (k.nocase && driver::IsText(f.type)) ? "U_" + f.name : f.name;
}

std::string DataFile::IndexName(int key) const { return layout_->keys().at(key).name; }

// ---------------------------------------------------------------------------------------------

bool FileExists(std::string_view name) {
  struct stat st;
  return ::stat(std::string(name).c_str(), &st) == 0;
}

// Copies through SQLite's backup API, page by page from one connection to another, so the copy is
// consistent. Both handles are separate from the shared connection.
int CopyDataFile(std::string_view from, std::string_view to) {
  const std::string src = Absolute(from), dst = Absolute(to);
  if (!FileExists(src)) return Fail(kErrFileNotFound);
  if (Conn().by_path.count(dst)) return Fail(kErrAlreadyOpen);
  int journal_byte = 0;
  bool empty = false;
  if (!HasSqliteHeader(src, &journal_byte, &empty))
    return FailOwn(driver::kOwnNotOurs,
                   "Die Datei " + src + " ist keine Datendatei dieses Programms.");
  // A target that exists must be an SQLite file or empty; anything else is refused, not
  // overwritten.
  if (FileExists(dst) && !HasSqliteHeader(dst, &journal_byte, &empty) && !empty)
    return FailOwn(driver::kOwnNotOurs,
                   "Die Datei " + dst + " ist keine Datendatei dieses Programms.");
  sqlite3* in = nullptr;
  sqlite3* out = nullptr;
  // Closes both handles on every path; sqlite3_close_v2 on nullptr does nothing.
  auto done = [&](int r) {
    sqlite3_close_v2(in);
    sqlite3_close_v2(out);
    return r;
  };
  int rc = sqlite3_open_v2(src.c_str(), &in, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) return done(SqliteFail(in, rc));
  rc = sqlite3_open_v2(dst.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return done(SqliteFail(out, rc));
  sqlite3_busy_timeout(in, driver::BusyMillis());
  sqlite3_busy_timeout(out, driver::BusyMillis());
  Exec(out, "PRAGMA synchronous=FULL");
  sqlite3_backup* b = sqlite3_backup_init(out, "main", in, "main");
  if (!b) return done(SqliteFail(out, sqlite3_errcode(out)));
  // -1 copies all pages in one step, so the source is read under a single lock.
  rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return done(SqliteFail(out, rc));
  return done(Ok());
}

int RemoveDataFile(std::string_view name) {
  const std::string path = Absolute(name);
  if (!FileExists(path)) return Fail(kErrFileNotFound);
  if (Conn().by_path.count(path)) return Fail(kErrAlreadyOpen);
  // Only EACCES and EPERM map to 5; other errors give 90 with errno and its text.
  if (::unlink(path.c_str()) != 0)
    return errno == EACCES || errno == EPERM
               ? Fail(kErrAccessDenied)
               : Fail(kErrDriver, std::to_string(errno), std::strerror(errno));
  // A journal left beside it would otherwise be played into a new file of the same name.
  ::unlink((path + "-journal").c_str());
  // A failure to remove the journal is ignored; the data file itself is already gone.
  return Ok();
}

}  // namespace razazo
