#pragma once
// The keyed-file driver under the runtime's file statements.
//
// Each data file is one SQLite database on disk ("<label>.tps" in the working directory unless
// a name is given). Every open data file of the process is attached to one shared connection,
// so that one LOGOUT ... COMMIT / ROLLBACK spans several files atomically (rollback journal with
// full sync). The connection's main database is an empty file ".razazo.db" in the directory of
// the first file opened: a commit over several files keeps its journal beside it, where every
// station that later recovers the files finds it.
//
// Storage, for views and tools that read the tables directly (all names quoted in SQL):
//   - schema alias: DataFile::SchemaAlias() (the label, "auftrag"; "auftrag_2" if the label is
//     already attached from another path), table kTableName ("records");
//   - kRecnoColumn "recno" INTEGER PRIMARY KEY AUTOINCREMENT: the record number, physical
//     (record) order, never reused; kVersionColumn "version" INTEGER: raised by every PUT;
//   - one column per field, named as the field without prefix ("KUND1"): STRING/CSTRING as
//     TEXT holding the Windows-1252 bytes without trailing blanks; REAL, SREAL and DECIMAL as
//     REAL (a DECIMAL is exact at its decimals; NULL in a REAL or SREAL column holds a NaN);
//     LONG, SHORT, BYTE, USHORT, DATE, TIME as INTEGER;
//   - for each string component of a case-insensitive key a companion column "U_<field>"
//     (Cp1252KeyText of the clipped text: upper-cased, in German dictionary order), kept by the
//     driver; a tool that writes the table must keep it in step, or BUILD the keys afterwards
//     (in SQL: razazo_keytext(rtrim(field, ' ')) on the driver's connection);
//   - one index per key, named as the key without prefix ("KeyKund"), over its components in
//     key order (companion columns for case-insensitive string components) followed by recno,
//     so equal key values keep the order they were added; a unique key's index is UNIQUE over
//     its components only;
//   - "razazo_file" (name, value): the format and the field layout that make the file one of
//     ours, and "keyorder" the order of the companion columns; "razazo_holds": the records held by
//     stations, with who holds them since when.
//
// Every statement leaves the error state of the calling runtime thread (CurrentThread()):
// ERRCODE() is 0 on success or one of the codes below; for 90 FILEERRORCODE() and
// FILEERRORMSG() give the driver's own code and text. Statements return ERRCODE() for
// convenience. Nothing throws except for programmer errors (a key index out of range), whatever
// a file holds: a file changed by another tool (an index made anew in another form, a table of
// other columns, NULL where the driver writes none) gives 46 or 90, never an exception.
//
// Threads: the runtime's threads are cooperative and share one OS thread; the driver is not
// meant to be used from several OS threads at once.
#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record.h"

namespace razazo {

// Runtime error codes.
enum FileError : int {
  kErrNone = 0,
  kErrFileNotFound = 2,    // OPEN of a missing file, REMOVE/COPY of a missing file
  kErrAccessDenied = 5,    // write access to a read-only file; a write on a file opened read only
  kErrNoRecords = 33,      // NEXT/PREVIOUS past the end; GET/REGET of a missing record
  kErrDuplicateKey = 40,   // ADD/PUT would duplicate a unique key
  kErrRecordHeld = 43,     // record held by another station (asked for by HOLD, or written)
  kErrKeysInvalid = 46,    // an index of the file is missing or wrong: BUILD repairs it
  kErrAlreadyOpen = 52,    // OPEN of an open file; REMOVE/COPY onto an open file
  kErrNotSupported = 80,   // statement or driver string the driver does not offer
  kErrRecordChanged = 89,  // PUT/DELETE of a record another station changed or deleted
  kErrDriver = 90,         // the driver's own failure: see FILEERRORCODE / FILEERRORMSG
  kErrFileBusy = 91,       // another station is writing the file and did not finish within the
                           // busy wait (SetBusyWait): nothing is wrong with it, try again later
};

// FILEERRORCODE() when OPEN failed because the connection's main database ".razazo.db" (see the
// top of this file) in the file's directory is damaged; FILEERRORMSG() names its path. It holds
// no data: it may be removed while no program uses the files, unless an interrupted change
// is still pending (PendingChangeFiles names a file).
inline constexpr const char* kMainDatabaseName = ".razazo.db";
inline constexpr const char* kDriverCodeMainDamaged = "1008";
// The files in `dir` that stand for a change not yet finished or taken back: the journal of a
// commit over several files beside .razazo.db, and journals whose commit had begun (a journal of
// a transaction that never came to its commit changed nothing). Empty when there are none.
std::vector<std::string> PendingChangeFiles(std::string_view dir);

// Open modes: the low two bits give the access, the upper four the sharing.
enum AccessMode : int {
  kAccessReadOnly = 0x00,
  kAccessWriteOnly = 0x01,
  kAccessReadWrite = 0x02,
  kDenyAll = 0x10,
  kDenyWrite = 0x20,
  kDenyRead = 0x30,
  kDenyNone = 0x40,
};

// The error state of the calling runtime thread.
int ERRCODE();
std::string ERROR();          // the runtime's text of ERRCODE() ("Record Not Available")
std::string FILEERRORCODE();  // the driver's own code when ERRCODE() is 90, else ""
std::string FILEERRORMSG();   // the driver's own text when ERRCODE() is 90, else ""
// The runtime's text of any code; "" for 0.
std::string ErrorText(int code);
// Sets the calling thread's state (for layers that report on the driver's behalf).
void SetFileError(int code, std::string driver_code = {}, std::string driver_message = {});
// How long a statement waits for another station's write to finish before it gives 91; 10
// seconds unless set. For every file of the process, from the next statement on.
void SetBusyWait(int milliseconds);
int BusyWait();

class DataFile;

// The shared connection, for views that read the tables with SQL. Valid while at least one data
// file is open; nullptr otherwise. Callers must not begin or end transactions on it (use
// Logout/Commit/Rollback) and must reset their statements before the last file closes.
sqlite3* DataConnection();
// Raised by every write through the driver in this process; a cached read is stale when it
// changed.
uint64_t DataGeneration();

inline constexpr const char* kTableName = "records";
inline constexpr const char* kRecnoColumn = "recno";
inline constexpr const char* kVersionColumn = "version";

// Record pointer of "no record".
inline constexpr int64_t kNoRecord = 0;

// One data file, bound to its layout and to the record buffer it reads into and writes from.
// The buffer and layout are referred to, not owned, and must outlive the DataFile.
class DataFile {
 public:
  // `name` is the file name on disk; empty means "<label>.tps" in the working directory at the
  // time of OPEN.
  DataFile(const RecordLayout& layout, RecordBuffer& buffer, std::string name = {});
  ~DataFile();  // closes the file if open
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  const RecordLayout& layout() const { return *layout_; }
  RecordBuffer& buffer() { return *buffer_; }
  // NAME: the file name as given or "<label>.tps".
  std::string Name() const;
  // The absolute path, fixed at OPEN; "" while closed.
  const std::string& Path() const { return path_; }

  // --- Opening and closing --------------------------------------------------------------
  // OPEN: 2 missing, 5 write access asked of a read-only file, 52 already open by this
  // object, 90 not a data file of this layout or damaged (the file is never modified then),
  // 46 an index is missing or wrong, or the case-insensitive keys are kept in an older order
  // (see KeyOrderOutdated): the file is open for BUILD only, every other statement gives 46
  // until BUILD succeeds; 91 another station is writing it (see SetBusyWait). An interrupted
  // change found beside the file (a journal left by a station that died) is taken back by OPEN:
  // Recovered() tells.
  int Open(int access_mode = kAccessReadWrite | kDenyNone);
  // Did the last OPEN take back an interrupted change of another station?
  bool Recovered() const { return recovered_; }
  // After an OPEN that gave 46: were the keys sound but kept in the order of an older version
  // (umlauts after "Z")? BUILD brings them to the German order.
  bool KeyOrderOutdated() const;
  int Close();  // releases this station's holds; 0 also when not open
  // CREATE: makes an empty file (replacing nothing: 52 if open, 90 when a file of that name
  // exists and is not an empty data file of this layout).
  int Create();
  bool IsOpen() const { return open_; }
  bool ReadOnly() const { return read_only_; }
  int AccessModeUsed() const { return access_mode_; }

  // --- Writing (from the record buffer) -------------------------------------------------
  int Add();     // ADD: a new record; it becomes the current record
  int Put();     // PUT: rewrite the current record; 89 if another station changed it since it
                 // was read, 43 if another station holds it, 33 with no current record
  int Delete();  // DELETE the current record; 89 / 43 / 33 as PUT
  // DUPLICATE: would the buffer's values duplicate a unique key of another record? key < 0
  // asks for every key.
  bool Duplicate(int key = -1);

  // --- Reading (into the record buffer) -------------------------------------------------
  // GET by key: the first record (in key order) whose components all equal the buffer's
  // values (case-insensitive for a case-insensitive key). 33 when there is none; the buffer
  // keeps its values then.
  int Get(int key);
  // GET by record pointer. A pointer of kNoRecord only clears the current record (no read).
  int GetByPointer(int64_t recno);
  // REGET by position (from Position()): reads exactly that record; 33 when it is gone.
  int Reget(std::string_view position);

  // SET in key order from the start (NEXT reads the first, PREVIOUS the last).
  int Set(int key);
  // SET in key order at the buffer's key values: NEXT reads the first record whose key is >=
  // those values, PREVIOUS the last whose key is <= them.
  int SetAtKey(int key);
  // SET in key order at the buffer's key values and a record pointer: NEXT reads the first
  // record after or at (values, pointer), PREVIOUS the last before or at it.
  int SetAtKey(int key, int64_t recno);
  // SET in record order from the start (NEXT first, PREVIOUS last) or at a record pointer.
  int SetRecordOrder();
  int SetRecordOrder(int64_t recno);
  int Next();      // 33 past the end
  int Previous();  // 33 past the start

  // POSITION of the current record in the current order (key order if a key is set, else
  // record order), as an opaque text of at most 512 bytes; "" with no current record.
  std::string Position() const;
  // POSITION of the current record in a given key's order (key < 0: record order).
  std::string Position(int key) const;
  // RESET to a position: sets that position's order; NEXT reads that record (or, if it is
  // gone, the one that would follow it), PREVIOUS reads it (or the one before).
  int Reset(std::string_view position);

  // Current record and order.
  int64_t Pointer() const { return recno_; }  // POINTER: kNoRecord when none
  // The version of the record read last, which PUT and DELETE check against (0 when none).
  int64_t Version() const { return version_; }
  int CurrentKey() const { return key_; }  // 0-based key index, -1 in record order

  // --- Holding and watching -------------------------------------------------------------
  // HOLD: the next read (GET, REGET, NEXT, PREVIOUS) holds the record it reads for this station
  // until RELEASE, CLOSE or the next held read. If another station holds it, that read waits up
  // to `seconds` and then fails with 43 (and reads nothing).
  int Hold(int seconds = 0);
  int Release();
  // WATCH: the next read is watched. PUT and DELETE always compare the record's version with
  // the one read, watched or not; the flag is kept for saving and restoring state.
  int Watch();
  bool Held() const { return held_recno_ != kNoRecord; }
  bool Watched() const { return watched_; }

  // --- Maintenance ----------------------------------------------------------------------
  // BUILD: drops and re-creates every index and refreshes the companion columns. The file must
  // be open with write access (or have been refused with 46 by OPEN). An index whose pages are
  // damaged on disk cannot be dropped: then the file is made anew as by Rebuild().
  int Build();
  // Makes the file anew from its records, for repairs: the records are read from the table
  // alone (never through an index), the file is rewritten without its indexes and pages no
  // longer used, and the indexes are built afresh. Every record keeps its number and version.
  // Same preconditions as BUILD; 90 (with FILEERRORMSG in German) when the records themselves
  // cannot be read: then the file is left as it was.
  int Rebuild();
  // SEND a driver string; returns the driver's answer. "Recover=N": another station's hold is
  // taken over once that station has been gone (process no longer running on this host) or,
  // for a station on another host, once its hold is older than N minutes (0 never); answers the
  // old value. "QUICKSCAN=ON|OFF": read ahead in batches while reading sequentially (ON,
  // default) or read every record fresh from disk; answers the old value. Anything else sets
  // ERRCODE 80 and answers "".
  std::string Send(std::string_view driver_string);
  int64_t Records();  // RECORDS: count of records; 0 with an error state when not open
  int64_t Bytes();    // BYTES: size of the file on disk in bytes

  // --- For views and tools --------------------------------------------------------------
  // REQUIRES: IsOpen(). Names to use in SQL over the shared connection (see the top of this
  // file); quote them.
  const std::string& SchemaAlias() const { return alias_; }
  static const char* TableName() { return kTableName; }
  // The column of a field (0-based index): the field's name without prefix.
  std::string ColumnName(int field) const;
  // The companion column of a field (its key text, Cp1252KeyText), or "" if it has none.
  std::string UpperColumnName(int field) const;
  // The column a key component sorts and compares on (the companion column when it has one).
  std::string KeyColumnName(int key, int component) const;
  // The index name of a key.
  std::string IndexName(int key) const;
  // Fills the buffer from the current row of a statement over the table that selects
  // RowSelectList() first, and makes it the current record. For views that read rows
  // themselves and then hand them to the file (PUT afterwards checks the version read).
  void LoadRow(sqlite3_stmt* stmt, int first_column = 0);
  // "recno","version","F1","F2",... (quoted, comma-separated): the select list LoadRow reads.
  std::string RowSelectList() const;
  // For views that keep the rows of a page and hand them over one by one later: DecodeRow reads
  // the current row of such a statement into a record image of layout().size() bytes with its
  // record number and version, and changes nothing of the file; LoadImage makes such an image
  // the current record exactly as LoadRow does (PUT and DELETE afterwards are checked against
  // `version`; an armed HOLD or WATCH is left for the next read of the file), without decoding
  // the row again.
  void DecodeRow(sqlite3_stmt* stmt, int first_column, uint8_t* image, int64_t* recno,
                 int64_t* version) const;
  void LoadImage(const uint8_t* image, int64_t recno, int64_t version);

 private:
  // The preconditions of Build and Rebuild; kErrNone when the keys may be built.
  int PrepareKeyBuild();
  struct Impl;
  friend struct Impl;
  friend int Logout(int, const std::vector<DataFile*>&);
  friend int Rollback();

  const RecordLayout* layout_;
  RecordBuffer* buffer_;
  std::string name_;
  std::string path_;
  std::string alias_;
  bool open_ = false;
  bool read_only_ = false;
  bool keys_invalid_ = false;
  bool recovered_ = false;
  int access_mode_ = 0;
  int key_ = -1;
  int64_t recno_ = kNoRecord;
  int64_t version_ = 0;
  int64_t held_recno_ = kNoRecord;
  bool hold_armed_ = false;
  int hold_wait_seconds_ = 0;
  bool watch_armed_ = false;
  bool watched_ = false;
  int recover_minutes_ = 10;
  bool quick_scan_ = true;
  std::unique_ptr<Impl> impl_;
};

// --- Transactions -------------------------------------------------------------------------
// LOGOUT: begins one transaction over the given open files (write-locking each, waiting up to
// `timeout_seconds` for other stations). Every write of this process to any data file belongs
// to it until COMMIT or ROLLBACK. 90 if a transaction is already active; 91 if the locks are not
// granted in time; 5 if a file is read only; 2 if a file is not open. Until COMMIT the changes
// stay in memory, so other stations go on reading the files as they were; they wait for the
// commit itself only (rewriting the changed pages).
int Logout(int timeout_seconds, std::initializer_list<DataFile*> files);
int Logout(int timeout_seconds, const std::vector<DataFile*>& files);
int Commit();
int Rollback();
bool InTransaction();

// A LOGOUT that rolls back when it goes out of scope uncommitted.
class LogoutGuard {
 public:
  LogoutGuard(int timeout_seconds, std::initializer_list<DataFile*> files)
      : error_(Logout(timeout_seconds, files)) {}
  ~LogoutGuard() {
    if (error_ == kErrNone && !done_) Rollback();
  }
  LogoutGuard(const LogoutGuard&) = delete;
  LogoutGuard& operator=(const LogoutGuard&) = delete;
  int error() const { return error_; }  // the LOGOUT's code
  int Commit() {
    done_ = true;
    return razazo::Commit();
  }
  int Rollback() {
    done_ = true;
    return razazo::Rollback();
  }

 private:
  int error_;
  bool done_ = false;
};

// --- Files as a whole ---------------------------------------------------------------------
bool FileExists(std::string_view name);
// COPY a data file (a consistent copy, even while other stations write): 2 source missing,
// 52 the target is open in this process, 90 other failures. The target is replaced.
int CopyDataFile(std::string_view from, std::string_view to);
// REMOVE a data file: 2 missing, 52 open in this process.
int RemoveDataFile(std::string_view name);

// --- Test support -------------------------------------------------------------------------
// The VFS the shared connection is opened with: asked each time the connection opens (so after
// every file was closed); nullptr, or no hook, means SQLite's default. Only the tests' fault
// injection (tests/support/driver_fault.h) installs one; the program never does, so its writes
// go straight to SQLite's own file layer.
using ConnectionVfsHook = const char* (*)();
void SetConnectionVfsHook(ConnectionVfsHook hook);

}  // namespace razazo
