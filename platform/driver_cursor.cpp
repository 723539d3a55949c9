// Reading: GET by key or pointer, SET and RESET, NEXT / PREVIOUS in key or record order with
// read-ahead in batches, and positions. A cursor is the key values of an anchor record and a
// record number; each batch is read by the prepared seek statements from there.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/driver_internal.h"

namespace razazo {

using driver::Conn;
using driver::Fail;
using driver::FailOwn;
using driver::Ok;
using driver::SqliteFail;
using driver::Use;

// Setting cache_dir to -1, a direction Step never asks for, makes the next Step refill. batch goes
// back to kFirstBatch, so read-ahead starts small again after any positioning.
void DataFile::Impl::InvalidateCache() {
  cache_dir = -1;
  cache_pos = 0;
  cache_recno.clear();
  cache_version.clear();
  cache_images.clear();
  batch = driver::kFirstBatch;
}

// Clears the cache and refills it. Unanchored, one query reads from the start (forward) or the end
// (backward). Anchored, a run of seek queries widens step by step, each asked only for the records
// still wanted, so rows arrive in key order. On an SQLite failure the cache stays empty and
// cache_dir stays -1.
int DataFile::Impl::Fill(int dir, int want) {
  InvalidateCache();
  const int key = file.key_;
  // key -1 is record order: there are no components, and seek row 0 (key + 1) holds its
  // statements.
  const int n = key < 0 ? 0 : static_cast<int>(layout().keys()[key].components.size());
  const size_t size = layout().size();
  // Appends each row's image, record number and version to the three parallel cache vectors; the
  // image slot is grown first and decoded in place.
  auto run = [&](sqlite3_stmt* s, int limit_idx, int limit) -> int {
    sqlite3_bind_int(s, limit_idx, limit);
    Use use(s);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      cache_images.resize(cache_images.size() + size);
      int64_t r, v;
      Decode(s, 0, cache_images.data() + cache_images.size() - size, &r, &v);
      cache_recno.push_back(r);
      cache_version.push_back(v);
    }
    return rc == SQLITE_DONE ? kErrNone : SqliteFail(db(), rc);
  };
  auto& stmts = seek[key + 1][dir];
  if (!anchored) {
    if (int r = run(stmts[0], 1, want)) return r;
  } else {
    // Levels run from deepest to shallowest. Level n keeps every component equal to the anchor's
    // and moves on by record number. Level L < n keeps components 0..L-1 equal and binds component
    // L from the anchor.
    int top = n;
    // An open bound comes from SetAtKey without a record number: every record with the anchor's
    // key values belongs in the result, whatever its number.
    const bool open_bound = dir == 0 ? next_after == INT64_MIN : prev_before == INT64_MAX;
    // The inclusive statement takes the place of levels n and n-1. With n = 2 it reads component 0
    // equal and component 1 from the anchor's value on, and the loop goes on at level 0. With n =
    // 1, top is -1 and the loop does nothing.
    if (open_bound && n >= 1) {
      sqlite3_stmt* s = stmts[n + 2];
      int idx = 1;
      for (int c = 0; c < n; ++c) BindKeyComponent(s, idx++, key, c, anchor.data());
      if (int r = run(s, idx, want)) return r;
      top = n - 2;
    }
    for (int level = top; level >= 0; --level) {
      int got = static_cast<int>(cache_recno.size());
      // Stops as soon as deeper levels have filled the batch, so the wider queries run only when
      // needed.
      if (got >= want) break;
      sqlite3_stmt* s = stmts[level + 1];
      int idx = 1;
      for (int c = 0; c < level; ++c) BindKeyComponent(s, idx++, key, c, anchor.data());
      // The deepest level binds the record-number bound; in record order (n = 0) it is the only
      // level run.
      if (level < n)
        BindKeyComponent(s, idx++, key, level, anchor.data());
      else
        sqlite3_bind_int64(s, idx++, dir == 0 ? next_after : prev_before);
      if (int r = run(s, idx, want - got)) return r;
    }
  }
  // Set only on success. cache_generation lets Step drop the batch once Conn().generation moves.
  cache_dir = dir;
  cache_generation = Conn().generation;
  return kErrNone;
}

// Both bounds equal recno: NEXT continues with the record after this one, and PREVIOUS with the
// one before it, at the same key values.
void DataFile::Impl::AnchorAtRecord(const uint8_t* image, int64_t recno) {
  anchored = true;
  anchor.assign(image, image + layout().size());
  next_after = recno;
  prev_before = recno;
}

// The armed HOLD is used up by this read whether it succeeds or not. TryHold runs once, then every
// 100 ms until hold_wait_seconds_ have passed; with 0 seconds there is one try.
int DataFile::Impl::Deliver(const uint8_t* image, int64_t recno, int64_t version) {
  if (file.hold_armed_) {
    file.hold_armed_ = false;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(file.hold_wait_seconds_);
    int r;
    while ((r = TryHold(recno)) == kErrRecordHeld && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The record stays held. The buffer is left alone, but the cursor moves to that record so the
    // next NEXT or PREVIOUS reads past it.
    if (r == kErrRecordHeld) {
      AnchorAtRecord(image, recno);
      return Fail(kErrRecordHeld);
    }
    if (r != kErrNone) return r;
    // held_recno_ tracks one hold; a hold on a different record is released before the new one is
    // noted.
    if (file.held_recno_ != kNoRecord && file.held_recno_ != recno) ReleaseHold();
    file.held_recno_ = recno;
  }
  // An armed WATCH applies to this one read and is then cleared.
  file.watched_ = file.watch_armed_;
  file.watch_armed_ = false;
  std::memcpy(file.buffer_->bytes().data(), image, layout().size());
  file.recno_ = recno;
  file.version_ = version;
  // current keeps the values as read, whatever is later done to the buffer; Position describes it.
  current.assign(image, image + layout().size());
  AnchorAtRecord(image, recno);
  return Ok();
}

int DataFile::Impl::ReadOne(sqlite3_stmt* s) {
  Use use(s);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return Fail(kErrNoRecords);
  if (rc != SQLITE_ROW) return SqliteFail(db(), rc);
  // Decoding into a copy of the buffer leaves the buffer unchanged when Deliver fails with 43.
  std::vector<uint8_t> image(file.buffer_->bytes());
  int64_t recno, version;
  Decode(s, 0, image.data(), &recno, &version);
  return Deliver(image.data(), recno, version);
}

int DataFile::Impl::Step(int dir) {
  // With a HOLD armed or quick scan off, each record is read by its own one-row query, so what is
  // delivered is what is stored at that moment.
  bool fresh = file.hold_armed_ || !file.quick_scan_;
  bool usable = !fresh && cache_dir == dir && cache_generation == Conn().generation &&
                cache_pos < cache_recno.size();
  if (!usable) {
    // Reading on in the same direction: larger batches. Reading on after a write in this
    // process (read, change, read, ...): about as many as were used of the last batch.
    int next_batch = driver::kFirstBatch;
    // Reading on in one direction, the sizes go 25, then 200, then 1024 (1600 capped). After a
    // write, a batch of which 3 records were used gives a next batch of 3; 0 used still gives 1.
    // next_batch must be worked out before Fill, which resets cache_pos and batch.
    if (cache_dir == dir && cache_generation == Conn().generation)
      next_batch = std::min(batch * 8, driver::kMaxBatch);
    else if (cache_dir == dir)
      next_batch = std::clamp(static_cast<int>(cache_pos), 1, driver::kMaxBatch);
    if (int r = Fill(dir, fresh ? 1 : next_batch)) return r;
    batch = next_batch;
    // Nothing more lies in this direction. The empty cache makes the next Step query again.
    if (cache_recno.empty()) return Fail(kErrNoRecords);
  }
  // The entry is used up before Deliver runs, so a record refused with 43 is passed over by the
  // next Step.
  size_t i = cache_pos++;
  const size_t size = layout().size();
  return Deliver(cache_images.data() + i * size, cache_recno[i], cache_version[i]);
}

// Reads the current record again by its number. If it is gone, the version becomes 0 and the
// buffer and current stay as they were. If it is there, current takes its stored values while the
// buffer keeps what the program put in it.
void DataFile::Impl::RefreshVersion() {
  if (file.recno_ == kNoRecord || !by_recno) return;
  sqlite3_bind_int64(by_recno, 1, file.recno_);
  Use use(by_recno);
  if (sqlite3_step(by_recno) != SQLITE_ROW) {
    file.version_ = 0;
    return;
  }
  current.assign(file.buffer_->bytes().begin(), file.buffer_->bytes().end());
  int64_t recno;
  Decode(by_recno, 0, current.data(), &recno, &file.version_);
}

// Binds the key's components from the buffer and reads through get_eq; no match gives
// kErrNoRecords. A key out of range throws instead of returning a code.
int DataFile::Get(int key) {
  RAZAZO_REQUIRE_OPEN();
  if (key < 0 || key >= static_cast<int>(layout_->keys().size())) throw std::out_of_range("key");
  sqlite3_stmt* s = impl_->get_eq[key];
  const size_t n = layout_->keys()[key].components.size();
  for (size_t c = 0; c < n; ++c)
    impl_->BindKeyComponent(s, static_cast<int>(c) + 1, key, static_cast<int>(c),
                            buffer_->bytes().data());
  impl_->InvalidateCache();
  return impl_->ReadOne(s);
}

// kNoRecord clears the current record without a query and leaves the buffer's bytes as they are.
int DataFile::GetByPointer(int64_t recno) {
  RAZAZO_REQUIRE_OPEN();
  impl_->InvalidateCache();
  if (recno == kNoRecord) {
    recno_ = kNoRecord;
    version_ = 0;
    return Ok();
  }
  sqlite3_bind_int64(impl_->by_recno, 1, recno);
  return impl_->ReadOne(impl_->by_recno);
}

namespace {
// Lower-case only: ParsePosition rejects upper-case hex digits.
constexpr char kHex[] = "0123456789abcdef";

// A position: "<key>:<recno>:<hex of the key components' bytes>".
bool ParsePosition(std::string_view pos, int* key, int64_t* recno, std::string* bytes) {
  // Example: "2:17:0a1b" gives key 2, record 17 and the bytes 0x0a 0x1b. A number is rejected only
  // when no digits start it; whatever follows its digits is not checked.
  size_t a = pos.find(':');
  if (a == std::string_view::npos) return false;
  size_t b = pos.find(':', a + 1);
  if (b == std::string_view::npos) return false;
  std::string k(pos.substr(0, a)), r(pos.substr(a + 1, b - a - 1));
  char* end = nullptr;
  *key = static_cast<int>(std::strtol(k.c_str(), &end, 10));
  if (end == k.c_str()) return false;
  *recno = std::strtoll(r.c_str(), &end, 10);
  if (end == r.c_str()) return false;
  std::string_view hex = pos.substr(b + 1);
  // An odd count of digits cannot make whole bytes.
  if (hex.size() % 2) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const char* hi = std::strchr(kHex, hex[i]);
    const char* lo = std::strchr(kHex, hex[i + 1]);
    // strchr also finds the terminating zero of kHex, which the *hi and *lo tests turn away.
    if (!hi || !lo || !*hi || !*lo) return false;
    bytes->push_back(static_cast<char>(((hi - kHex) << 4) | (lo - kHex)));
  }
  return true;
}
}  // namespace

std::string DataFile::Position() const { return Position(key_); }

// Empty when the file is closed or no record is current. A key outside the layout, such as -1 for
// record order, gives only "key:recno:".
std::string DataFile::Position(int key) const {
  if (!open_ || recno_ == kNoRecord) return {};
  std::string s = std::to_string(key) + ":" + std::to_string(recno_) + ":";
  if (key >= 0 && key < static_cast<int>(layout_->keys().size())) {
    for (int fi : layout_->keys()[key].components) {
      const Field& f = layout_->fields()[fi];
      // The values as stored, so a changed buffer does not move the position.
      const uint8_t* p = impl_->current.size() == static_cast<size_t>(layout_->size())
                             ? impl_->current.data()
                             : buffer_->bytes().data();
      // Two hex digits per byte, high nibble first: the bytes 0x01 0xff give "01ff".
      for (int i = 0; i < f.bytes; ++i) {
        s += kHex[p[f.offset + i] >> 4];
        s += kHex[p[f.offset + i] & 15];
      }
    }
  }
  return s;
}

// Rebuilds the cursor from a position. The key's component bytes go into a copy of the buffer, and
// the other fields keep the buffer's bytes. The bounds recno - 1 and recno + 1 make NEXT and
// PREVIOUS both start with the record itself when it still exists.
int DataFile::Reset(std::string_view position) {
  RAZAZO_REQUIRE_OPEN();
  int key;
  int64_t recno;
  std::string bytes;
  // Any negative key passes and becomes -1 (record order); a key past the layout's keys counts as
  // damaged.
  if (!ParsePosition(position, &key, &recno, &bytes) ||
      key >= static_cast<int>(layout_->keys().size()))
    return FailOwn(driver::kOwnDamaged, "Ungueltige Position.");
  std::vector<uint8_t> image(buffer_->bytes());
  if (key >= 0) {
    size_t at = 0;
    for (int fi : layout_->keys()[key].components) {
      const Field& f = layout_->fields()[fi];
      // Too few bytes for the key counts as damaged; extra bytes are ignored.
      if (at + f.bytes > bytes.size()) return FailOwn(driver::kOwnDamaged, "Ungueltige Position.");
      std::memcpy(image.data() + f.offset, bytes.data() + at, f.bytes);
      at += f.bytes;
    }
  }
  key_ = key < 0 ? -1 : key;
  impl_->InvalidateCache();
  impl_->anchored = true;
  impl_->anchor = std::move(image);
  impl_->next_after = recno - 1;
  impl_->prev_before = recno + 1;
  return Ok();
}

// Only the record number is used; the key and bytes are parsed just to check the position.
int DataFile::Reget(std::string_view position) {
  RAZAZO_REQUIRE_OPEN();
  int key;
  int64_t recno;
  std::string bytes;
  if (!ParsePosition(position, &key, &recno, &bytes))
    return FailOwn(driver::kOwnDamaged, "Ungueltige Position.");
  return GetByPointer(recno);
}

// Unanchored: the next NEXT starts at the first record in this key's order, and PREVIOUS at the
// last.
int DataFile::Set(int key) {
  RAZAZO_REQUIRE_OPEN();
  if (key < 0 || key >= static_cast<int>(layout_->keys().size())) throw std::out_of_range("key");
  key_ = key;
  impl_->anchored = false;
  impl_->InvalidateCache();
  return Ok();
}

// INT64_MIN marks "no record number", so a caller passing it explicitly gets the same open bound.
int DataFile::SetAtKey(int key) { return SetAtKey(key, INT64_MIN); }

int DataFile::SetAtKey(int key, int64_t recno) {
  RAZAZO_REQUIRE_OPEN();
  if (key < 0 || key >= static_cast<int>(layout_->keys().size())) throw std::out_of_range("key");
  key_ = key;
  impl_->InvalidateCache();
  impl_->anchored = true;
  impl_->anchor = buffer_->bytes();
  // Open bound: NEXT and PREVIOUS start with the first or last record that has the buffer's key
  // values.
  if (recno == INT64_MIN) {
    impl_->next_after = INT64_MIN;
    impl_->prev_before = INT64_MAX;
  } else {
    // The record itself comes first in either direction.
    impl_->next_after = recno - 1;
    impl_->prev_before = recno + 1;
  }
  return Ok();
}

int DataFile::SetRecordOrder() {
  RAZAZO_REQUIRE_OPEN();
  key_ = -1;
  impl_->anchored = false;
  impl_->InvalidateCache();
  return Ok();
}

// In record order only the record-number bound is bound; the anchor bytes are copied, but no
// component is bound from them.
int DataFile::SetRecordOrder(int64_t recno) {
  RAZAZO_REQUIRE_OPEN();
  key_ = -1;
  impl_->InvalidateCache();
  impl_->anchored = true;
  impl_->anchor = buffer_->bytes();
  impl_->next_after = recno - 1;
  impl_->prev_before = recno + 1;
  return Ok();
}

int DataFile::Next() {
  RAZAZO_REQUIRE_OPEN();
  // Direction 0 is forward in Step and Fill.
  return impl_->Step(0);
}

int DataFile::Previous() {
  RAZAZO_REQUIRE_OPEN();
  // Direction 1 is backward in Step and Fill.
  return impl_->Step(1);
}

void DataFile::LoadRow(sqlite3_stmt* stmt, int first_column) {
  std::vector<uint8_t> image(buffer_->bytes());
  int64_t recno, version;
  impl_->Decode(stmt, first_column, image.data(), &recno, &version);
  LoadImage(image.data(), recno, version);
}

void DataFile::DecodeRow(sqlite3_stmt* stmt, int first_column, uint8_t* image, int64_t* recno,
                         int64_t* version) const {
  impl_->Decode(stmt, first_column, image, recno, version);
}

// Makes an image the current record without HOLD or WATCH, moves the cursor onto it and drops the
// read-ahead.
void DataFile::LoadImage(const uint8_t* image, int64_t recno, int64_t version) {
  const size_t size = layout_->size();
  // The image may be the buffer itself (a record put back as it was read).
  if (image != buffer_->bytes().data()) std::memcpy(buffer_->bytes().data(), image, size);
  recno_ = recno;
  version_ = version;
  impl_->current.assign(image, image + size);
  impl_->InvalidateCache();
  impl_->AnchorAtRecord(image, recno);
}

std::string DataFile::RowSelectList() const { return impl_->SelectList(); }

}  // namespace razazo
