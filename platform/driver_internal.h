#pragma once
// What the keyed-file driver's source files share; not for callers outside platform/driver_*
// and platform/file_driver.cpp (they use file_driver.h). The driver is split along its seams:
//   driver_error.cpp       the error state of each runtime thread
//   driver_codec.cpp       record image <-> table columns
//   driver_holds.cpp       this station and the records it holds
//   driver_connection.cpp  the shared connection, attaching files, LOGOUT / COMMIT / ROLLBACK
//   driver_schema.cpp      CREATE, the check that a file is one of ours, indexes, BUILD
//   driver_cursor.cpp      reading: GET, SET, NEXT / PREVIOUS with read-ahead, positions
//   file_driver.cpp        OPEN / CLOSE, the writes, and files as a whole
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_driver.h"

namespace razazo::driver {

// --- Error state (driver_error.cpp) ---------------------------------------------------------
// The driver's own codes (FILEERRORCODE) for failures that are not SQLite's.
inline constexpr int kOwnNotOurs = 1001;      // not a data file of this program
inline constexpr int kOwnLayout = 1002;       // a data file of another record layout
inline constexpr int kOwnNotOpen = 1003;      // statement on a closed file
inline constexpr int kOwnExists = 1004;       // CREATE over a file that holds records
inline constexpr int kOwnTransaction = 1005;  // LOGOUT inside LOGOUT, COMMIT without LOGOUT
inline constexpr int kOwnDamaged = 1006;      // damaged file
inline constexpr int kOwnNotWritable = 1007;  // directory not writable
inline constexpr int kOwnMainDamaged = 1008;  // .razazo.db damaged (kDriverCodeMainDamaged)

// Sets the calling runtime thread's error state and returns `code`.
int Fail(int code, std::string driver_code = {}, std::string driver_message = {});
inline int Ok() { return Fail(kErrNone); }
inline int FailOwn(int own_code, std::string message) {
  return Fail(kErrDriver, std::to_string(own_code), std::move(message));
}
// Maps a failed SQLite call on `db` (may be null) to the runtime's codes and sets the state:
// another station's lock gives 91, a damaged index 46.
int SqliteFail(sqlite3* db, int rc);
// The busy wait in force (SetBusyWait).
int BusyMillis();

// --- Constants --------------------------------------------------------------------------------
inline constexpr const char* kFormat = "1";
// The order of the case-insensitive keys' companion columns (razazo_file "keyorder"): German
// dictionary order (Cp1252KeyText). Files written before it was kept hold plain upper-cased
// texts and no such row; their keys are invalid until BUILD.
inline constexpr const char* kKeyOrder = "de1";
// Read-ahead: the first batch after positioning is about one screenful of a list.
inline constexpr int kFirstBatch = 25;
inline constexpr int kMaxBatch = 1024;
inline constexpr int kDefaultBusyMillis = 10000;
// Page cache of a file open for writing, in KiB (taken as it is used).
inline constexpr int kCacheKiB = 65536;

// --- Small helpers (driver_connection.cpp) ----------------------------------------------------
std::string Quote(std::string_view id);
std::string Absolute(std::string_view name);
std::string DirectoryOf(const std::string& path);
// A path as an SQLite URI (for opening read only), with the characters URIs reserve escaped.
std::string FileUri(const std::string& path, bool read_only);
// Runs SQL, ignoring any rows; returns SQLite's code.
int Exec(sqlite3* db, const std::string& sql);
// Reads the first bytes: is it an SQLite database (and which journal mode byte), or empty?
bool HasSqliteHeader(const std::string& path, int* journal_mode_byte, bool* empty);
// Is there a journal at `path` whose header a commit has completed (only such a journal is
// played back into its file)?
bool CommitJournal(const std::string& path);
// Writable by this process, with a writable directory for the journal.
bool WritableOnDisk(const std::string& path);

// Resets a statement when leaving a scope, so no read lock outlives the statement's use.
class Use {
 public:
  explicit Use(sqlite3_stmt* s) : s_(s) {}
  ~Use() {
    if (s_) sqlite3_reset(s_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  sqlite3_stmt* s_;
};

// --- Column codec (driver_codec.cpp) ----------------------------------------------------------
inline bool IsText(FieldType t) { return t == FieldType::kString || t == FieldType::kCString; }
// The column declaration of a field's type.
const char* ColumnType(FieldType t);
// What makes a file one of this layout: the fields, their types and sizes (not the prefix, so
// that a copy of one file serves as another file of the same layout).
std::string LayoutSignature(const RecordLayout& layout);
// Binds a field of a record image. `upper` binds the upper-cased text of a string field.
void BindField(sqlite3_stmt* s, int idx, const Field& f, const uint8_t* image, bool upper);
// Reads column `col` into the field's bytes of a record image.
void DecodeField(sqlite3_stmt* s, int col, const Field& f, uint8_t* image);
// A text column as a string; "" for NULL (which another tool may have left anywhere).
std::string ColumnString(sqlite3_stmt* s, int col);

// --- This station (driver_holds.cpp) -----------------------------------------------------------
const std::string& MyHost();
// The start time of this process (looked up again in a forked child, a station of its own).
int64_t MyStart();
// The start time of a process of this host; -1 when it is not running.
int64_t ProcessStart(int64_t pid);
int64_t Now();

// --- The shared connection (driver_connection.cpp) --------------------------------------------
struct Attachment {
  std::string alias;
  int users = 0;
  bool read_only = false;
};

struct Connection {
  sqlite3* db = nullptr;
  std::map<std::string, Attachment> by_path;
  std::set<DataFile*> files;
  bool in_transaction = false;
  uint64_t generation = 1;
  uint64_t transaction_serial = 0;  // raised by every LOGOUT
  // Raised whenever a station of this process takes a hold. Inside a transaction that has a
  // file write-locked no other process can take a hold on it (that is a write), so "no other
  // station holds a record of this file" stays true while neither this nor the serial moves.
  uint64_t holds_taken = 0;
};

// Never destroyed: data files held in statics close in their destructors at exit.
Connection& Conn();
// Opens the shared connection with its main database ".razazo.db" in `dir` (kept if open);
// 0, or the code with the state set (90 with kOwnMainDamaged when .razazo.db is damaged).
int EnsureConnection(const std::string& dir);
void CloseConnectionIfUnused();
// Detaches files whose last user closed them while a transaction was running.
void DetachUnused();
// Attaches the file at `path` under a free alias made from `label` (read only when not
// `writable`); on failure the state is set and the code returned.
int AttachFile(const std::string& path, const std::string& label, bool writable,
               std::map<std::string, Attachment>::iterator* out);

}  // namespace razazo::driver

namespace razazo {

// The driver's per-file state beside the public members of DataFile.
struct DataFile::Impl {
  explicit Impl(DataFile& f) : file(f) {}
  ~Impl() { Finalize(); }

  DataFile& file;
  const RecordLayout& layout() const { return *file.layout_; }

  std::vector<bool> has_upper;  // per field: a companion column exists
  // Set by CheckOurs: the companion columns hold an older order than kKeyOrder.
  bool key_order_outdated = false;
  std::vector<int> field_at;  // per byte of the record image: the field there (-1 none)
  std::string station;        // this object's station id for holds
  // Has this station taken a hold since OPEN? Only then has CLOSE holds to release: a write
  // that would otherwise wait for every station writing the file, readers included.
  bool took_holds = false;

  // Prepared statements.
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* by_recno = nullptr;
  sqlite3_stmt* version_of = nullptr;
  sqlite3_stmt* count = nullptr;
  sqlite3_stmt* hold_insert = nullptr;
  sqlite3_stmt* hold_read = nullptr;
  sqlite3_stmt* hold_takeover = nullptr;
  sqlite3_stmt* hold_release = nullptr;
  sqlite3_stmt* hold_release_all = nullptr;
  sqlite3_stmt* hold_others = nullptr;  // any hold of a station other than ?1
  // UPDATEs of only the fields that changed since the record was read, by the set of fields:
  // an index is only touched when one of its columns is written.
  std::map<std::vector<int>, sqlite3_stmt*> partial_update;
  // The form used last: a run of changes to the same fields finds it without a lookup.
  std::vector<int> last_update_fields;
  sqlite3_stmt* last_update = nullptr;
  std::vector<int> changed;              // the fields the PUT at hand writes
  std::vector<sqlite3_stmt*> get_eq;     // per key
  std::vector<sqlite3_stmt*> duplicate;  // per key (unique keys only)
  // seek[key + 1][dir][level + 1]; dir 0 forward, 1 backward; level -1 = from the end.
  // seek[key + 1][dir][n + 2]: the last component compared inclusively (>=, <=), for a start at
  // key values without a record number: one query fewer than the last two levels.
  std::vector<std::vector<std::vector<sqlite3_stmt*>>> seek;

  // The current record's values as stored: what POSITION describes.
  std::vector<uint8_t> current;

  // Transaction (Connection::transaction_serial) in which this file is known to be write-locked
  // by this process, and the one (with Connection::holds_taken) in which no other station held
  // any of its records.
  uint64_t locked_in = 0;
  uint64_t free_of_holds_in = 0;
  uint64_t free_of_holds_taken = 0;

  // Sequential reading.
  bool anchored = false;
  std::vector<uint8_t> anchor;  // record image whose key values anchor the cursor
  int64_t next_after = 0;       // NEXT: first (values, recno) with recno > next_after at values
  int64_t prev_before = 0;      // PREVIOUS: last with recno < prev_before at values

  // Read-ahead.
  int cache_dir = -1;
  uint64_t cache_generation = 0;
  size_t cache_pos = 0;
  std::vector<int64_t> cache_recno;
  std::vector<int64_t> cache_version;
  std::vector<uint8_t> cache_images;
  int batch = driver::kFirstBatch;

  sqlite3* db() const { return driver::Conn().db; }
  std::string Table() const;
  std::string KeyColumn(int key, int component) const;
  std::string SelectList() const;

  // --- Schema (driver_schema.cpp) ---
  // Companion columns and the field of each byte of the record image.
  void ComputeUpper();
  std::vector<std::string> CreateSchemaSql(const std::string& schema_prefix) const;
  std::string CreateIndexSql(const std::string& schema_prefix, size_t k) const;
  // The columns an index of key k must have, unquoted, as SQLite reports them.
  std::vector<std::string> ExpectedIndexColumns(size_t k) const;
  // 0 when every key has its index as it should be, 46 when not, another code on failure.
  int CheckIndexes();
  // Reads razazo_file: 0 when the attached file is ours and of this layout; else the state is set.
  int CheckOurs(const std::string& path);
  // SELECT of the names of the indexes BUILD drops and makes anew.
  std::string OurIndexesSql(const std::string& schema_prefix) const;
  // Drops those indexes and makes ours anew in one transaction; `corrupt`: it failed because
  // pages of the file could not be read.
  int DropAndBuildIndexes(bool* corrupt);
  int Prepare(const std::string& sql, sqlite3_stmt** out);
  int PrepareAll();
  void Finalize();

  // --- Codec (driver_codec.cpp) ---
  // Binds every field and companion of an image from parameter `first`; returns the next one.
  int BindRecord(sqlite3_stmt* s, int first, const uint8_t* image) const;
  void BindKeyComponent(sqlite3_stmt* s, int idx, int key, int c, const uint8_t* image) const;
  void Decode(sqlite3_stmt* s, int first, uint8_t* image, int64_t* recno, int64_t* version) const;

  // --- Cursor and read-ahead (driver_cursor.cpp) ---
  void InvalidateCache();
  // Reads up to `want` records from the cursor in direction `dir` into the cache.
  int Fill(int dir, int want);
  void AnchorAtRecord(const uint8_t* image, int64_t recno);
  // Finishes a read of a record image: applies an armed HOLD and WATCH, then loads the buffer.
  // On 43 the buffer is left as it was.
  int Deliver(const uint8_t* image, int64_t recno, int64_t version);
  // A fresh single-record read through a statement that is bound already.
  int ReadOne(sqlite3_stmt* s);
  int Step(int dir);
  // After a rollback: the version and values of the current record as they are on disk again.
  void RefreshVersion();

  // --- Holds (driver_holds.cpp) ---
  // Is the record held by another station that is still there?
  bool HeldByOther(int64_t recno, int* error);
  bool StationGone(const std::string& host, int64_t pid, int64_t started, int64_t since) const;
  void BindHolder(sqlite3_stmt* s, int64_t recno);
  // Takes the hold of a record for this station; 43 when another live station has it.
  int TryHold(int64_t recno);
  int ReleaseHold();
  // Fails with 43 when another live station holds the current record.
  int CheckNotHeld();

  // --- Writing (file_driver.cpp) ---
  // The fields whose bytes in `image` differ from the record as stored (all when that is not
  // known), in field order, into `changed`.
  void ChangedFields(const uint8_t* image);
  // The UPDATE that writes the fields in `changed`, with their companion columns; prepared once
  // per set of fields.
  sqlite3_stmt* UpdateFor();
  // After a write inside a transaction: this file is write-locked until it ends.
  void NoteWrite();
};

}  // namespace razazo

// Every statement on a file but BUILD and CLOSE needs it open with sound keys.
#define RAZAZO_REQUIRE_OPEN()                                                            \
  do {                                                                                   \
    if (!open_)                                                                          \
      return ::razazo::driver::FailOwn(::razazo::driver::kOwnNotOpen,                    \
                                       "Die Datei " + Name() + " ist nicht geoeffnet."); \
    if (keys_invalid_) return ::razazo::driver::Fail(kErrKeysInvalid);                   \
  } while (0)
