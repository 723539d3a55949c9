#include "platform/file_driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/byte_image.h"
#include "platform/encoding.h"
#include "platform/runtime_thread.h"

namespace razazo {

namespace {

// The driver's own codes (FILEERRORCODE) for failures that are not SQLite's.
constexpr int kOwnNotOurs = 1001;      // not a data file of this program
constexpr int kOwnLayout = 1002;       // a data file of another record layout
constexpr int kOwnNotOpen = 1003;      // statement on a closed file
constexpr int kOwnExists = 1004;       // CREATE over a file that holds records
constexpr int kOwnTransaction = 1005;  // LOGOUT inside LOGOUT, COMMIT without LOGOUT
constexpr int kOwnDamaged = 1006;      // damaged file
constexpr int kOwnNotWritable = 1007;  // directory not writable

constexpr const char* kFormat = "1";
// Read-ahead: the first batch after positioning is about one screenful of a list.
constexpr int kFirstBatch = 25;
constexpr int kMaxBatch = 1024;
constexpr int kBusyMillis = 10000;

// ---------------------------------------------------------------------------------------------
// Error state per runtime thread.

struct ErrorState {
  int code = 0;
  std::string driver_code;
  std::string driver_message;
};

// Never destroyed: data files held in statics close in their destructors at exit.
std::map<int, ErrorState>& States() {
  static auto* states = new std::map<int, ErrorState>;
  return *states;
}

ErrorState& State() { return States()[CurrentThread()]; }

int Fail(int code, std::string driver_code = {}, std::string driver_message = {}) {
  ErrorState& s = State();
  s.code = code;
  s.driver_code = std::move(driver_code);
  s.driver_message = std::move(driver_message);
  return code;
}

int Ok() { return Fail(kErrNone); }

int FailOwn(int own_code, std::string message) {
  return Fail(kErrDriver, std::to_string(own_code), std::move(message));
}

// ---------------------------------------------------------------------------------------------
// Fault injection: a VFS over the default one that counts writes.

struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

int g_fault_nth = 0;
WriteFault g_fault_kind = WriteFault::kFail;
int g_fault_count = 0;
sqlite3_vfs g_fault_vfs;
sqlite3_io_methods g_fault_io;

sqlite3_vfs* Root() { return static_cast<sqlite3_vfs*>(g_fault_vfs.pAppData); }
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

int FClose(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int FRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
  return Real(f)->pMethods->xRead(Real(f), p, n, o);
}
int FWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  ++g_fault_count;
  if (g_fault_nth > 0 && g_fault_count == g_fault_nth) {
    if (g_fault_kind == WriteFault::kKillProcess) ::kill(::getpid(), SIGKILL);
    return SQLITE_IOERR_WRITE;
  }
  return Real(f)->pMethods->xWrite(Real(f), p, n, o);
}
int FTruncate(sqlite3_file* f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); }
int FSync(sqlite3_file* f, int fl) { return Real(f)->pMethods->xSync(Real(f), fl); }
int FSize(sqlite3_file* f, sqlite3_int64* s) { return Real(f)->pMethods->xFileSize(Real(f), s); }
int FLock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int FUnlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int FCheck(sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); }
int FControl(sqlite3_file* f, int op, void* a) {
  return Real(f)->pMethods->xFileControl(Real(f), op, a);
}
int FSector(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int FDevice(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

int VOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
  auto* f = reinterpret_cast<FaultFile*>(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  int rc = Root()->xOpen(Root(), name, f->real, flags, out);
  f->base.pMethods = (rc == SQLITE_OK && f->real->pMethods) ? &g_fault_io : nullptr;
  return rc;
}
int VDelete(sqlite3_vfs*, const char* n, int s) { return Root()->xDelete(Root(), n, s); }
int VAccess(sqlite3_vfs*, const char* n, int f, int* r) { return Root()->xAccess(Root(), n, f, r); }
int VFull(sqlite3_vfs*, const char* n, int sz, char* out) {
  return Root()->xFullPathname(Root(), n, sz, out);
}
void* VDlOpen(sqlite3_vfs*, const char* n) { return Root()->xDlOpen(Root(), n); }
void VDlError(sqlite3_vfs*, int n, char* m) { Root()->xDlError(Root(), n, m); }
void (*VDlSym(sqlite3_vfs*, void* h, const char* s))(void) { return Root()->xDlSym(Root(), h, s); }
void VDlClose(sqlite3_vfs*, void* h) { Root()->xDlClose(Root(), h); }
int VRandom(sqlite3_vfs*, int n, char* out) { return Root()->xRandomness(Root(), n, out); }
int VSleep(sqlite3_vfs*, int us) { return Root()->xSleep(Root(), us); }
int VTime(sqlite3_vfs*, double* t) { return Root()->xCurrentTime(Root(), t); }
int VLastError(sqlite3_vfs*, int n, char* m) { return Root()->xGetLastError(Root(), n, m); }
int VTime64(sqlite3_vfs*, sqlite3_int64* t) { return Root()->xCurrentTimeInt64(Root(), t); }

const char* FaultVfsName() {
  static bool registered = false;
  if (!registered) {
    sqlite3_vfs* root = sqlite3_vfs_find(nullptr);
    g_fault_io = {};
    g_fault_io.iVersion = 1;  // no shared memory or mapping: rollback journal only
    g_fault_io.xClose = FClose;
    g_fault_io.xRead = FRead;
    g_fault_io.xWrite = FWrite;
    g_fault_io.xTruncate = FTruncate;
    g_fault_io.xSync = FSync;
    g_fault_io.xFileSize = FSize;
    g_fault_io.xLock = FLock;
    g_fault_io.xUnlock = FUnlock;
    g_fault_io.xCheckReservedLock = FCheck;
    g_fault_io.xFileControl = FControl;
    g_fault_io.xSectorSize = FSector;
    g_fault_io.xDeviceCharacteristics = FDevice;
    g_fault_vfs = {};
    g_fault_vfs.iVersion = 2;
    g_fault_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + root->szOsFile;
    g_fault_vfs.mxPathname = root->mxPathname;
    g_fault_vfs.zName = "razazo-fault";
    g_fault_vfs.pAppData = root;
    g_fault_vfs.xOpen = VOpen;
    g_fault_vfs.xDelete = VDelete;
    g_fault_vfs.xAccess = VAccess;
    g_fault_vfs.xFullPathname = VFull;
    g_fault_vfs.xDlOpen = VDlOpen;
    g_fault_vfs.xDlError = VDlError;
    g_fault_vfs.xDlSym = VDlSym;
    g_fault_vfs.xDlClose = VDlClose;
    g_fault_vfs.xRandomness = VRandom;
    g_fault_vfs.xSleep = VSleep;
    g_fault_vfs.xCurrentTime = VTime;
    g_fault_vfs.xGetLastError = VLastError;
    g_fault_vfs.xCurrentTimeInt64 = VTime64;
    sqlite3_vfs_register(&g_fault_vfs, 0);
    registered = true;
  }
  return g_fault_vfs.zName;
}

// ---------------------------------------------------------------------------------------------
// Small helpers.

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

// A path as an SQLite URI (for opening read only), with the characters URIs reserve escaped.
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

bool IsText(FieldType t) { return t == FieldType::kString || t == FieldType::kCString; }

const char* ColumnType(FieldType t) {
  switch (t) {
    case FieldType::kString:
    case FieldType::kCString: return "TEXT NOT NULL DEFAULT ''";
    case FieldType::kReal:
    case FieldType::kSReal: return "REAL DEFAULT 0";  // NULL holds a NaN, which SQLite cannot
    case FieldType::kDecimal: return "REAL NOT NULL DEFAULT 0";
    default: return "INTEGER NOT NULL DEFAULT 0";
  }
}

// What makes a file one of this layout: the fields, their types and sizes (not the prefix, so
// that a copy of one file serves as another file of the same layout).
std::string LayoutSignature(const RecordLayout& layout) {
  std::string s;
  for (const Field& f : layout.fields()) {
    s += f.name + ":" + FieldTypeName(f.type) + ":" + std::to_string(f.size) + ":" +
         std::to_string(f.decimals) + ";";
  }
  return s;
}

std::string_view StoredText(const Field& f, const uint8_t* image) {
  const char* p = reinterpret_cast<const char*>(image + f.offset);
  if (f.type == FieldType::kCString) {
    size_t n = 0;
    while (n < static_cast<size_t>(f.bytes) && p[n] != '\0') ++n;
    return std::string_view(p, n);
  }
  return Clip(std::string_view(p, f.bytes));
}

int64_t Pow10(int n) {
  int64_t v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

double UnpackToReal(const Field& f, const uint8_t* in) {
  int nibbles = f.bytes * 2;
  int64_t v = 0;
  for (int i = 1; i < nibbles; ++i) {
    uint8_t nib = (i % 2 == 0) ? (in[i / 2] >> 4) : (in[i / 2] & 0x0F);
    v = v * 10 + (nib > 9 ? 0 : nib);
  }
  // Both operands are exact, so the quotient is the double nearest to the decimal.
  double d = static_cast<double>(v) / static_cast<double>(Pow10(f.decimals));
  return (in[0] >> 4) == 0xD ? -d : d;
}

void PackFromReal(const Field& f, double d, uint8_t* out) {
  std::memset(out, 0, f.bytes);
  if (!std::isfinite(d)) return;
  double scaled = std::fabs(d) * static_cast<double>(Pow10(f.decimals));
  int64_t limit = Pow10(f.size) - 1;
  int64_t v = scaled >= static_cast<double>(limit) ? limit : std::llround(scaled);
  int nibbles = f.bytes * 2;
  for (int i = nibbles - 1; i >= 1 && v > 0; --i, v /= 10) {
    uint8_t digit = static_cast<uint8_t>(v % 10);
    if (i % 2 == 0)
      out[i / 2] |= static_cast<uint8_t>(digit << 4);
    else
      out[i / 2] |= digit;
  }
  bool zero = true;
  for (int i = 0; i < f.bytes; ++i) zero = zero && out[i] == 0;
  if (d < 0 && !zero) out[0] |= 0xD0;
}


// Binds a field of a record image. `upper` binds the upper-cased text of a string field.
void BindField(sqlite3_stmt* s, int idx, const Field& f, const uint8_t* image, bool upper) {
  const uint8_t* p = image + f.offset;
  switch (f.type) {
    case FieldType::kString:
    case FieldType::kCString: {
      std::string_view t = StoredText(f, image);
      if (upper) {
        std::string u = Cp1252Upper(t);
        sqlite3_bind_text(s, idx, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_text(s, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      }
      break;
    }
    case FieldType::kReal: sqlite3_bind_double(s, idx, Load<double>(p)); break;
    case FieldType::kSReal: sqlite3_bind_double(s, idx, static_cast<double>(Load<float>(p))); break;
    case FieldType::kDecimal: sqlite3_bind_double(s, idx, UnpackToReal(f, p)); break;
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime: sqlite3_bind_int64(s, idx, Load<int32_t>(p)); break;
    case FieldType::kShort: sqlite3_bind_int64(s, idx, Load<int16_t>(p)); break;
    case FieldType::kByte: sqlite3_bind_int64(s, idx, *p); break;
    case FieldType::kUShort: sqlite3_bind_int64(s, idx, Load<uint16_t>(p)); break;
  }
}

void DecodeField(sqlite3_stmt* s, int col, const Field& f, uint8_t* image) {
  uint8_t* p = image + f.offset;
  switch (f.type) {
    case FieldType::kString: {
      const unsigned char* t = sqlite3_column_text(s, col);
      int n = std::min(sqlite3_column_bytes(s, col), f.bytes);
      if (t && n > 0) std::memcpy(p, t, n); else n = 0;
      std::memset(p + n, ' ', f.bytes - n);
      break;
    }
    case FieldType::kCString: {
      const unsigned char* t = sqlite3_column_text(s, col);
      int n = std::min(sqlite3_column_bytes(s, col), f.bytes - 1);
      if (t && n > 0) std::memcpy(p, t, n); else n = 0;
      std::memset(p + n, 0, f.bytes - n);
      break;
    }
    case FieldType::kReal:
      Store<double>(p, sqlite3_column_type(s, col) == SQLITE_NULL ? std::nan("") : sqlite3_column_double(s, col));
      break;
    case FieldType::kSReal:
      Store<float>(p, sqlite3_column_type(s, col) == SQLITE_NULL ? std::nanf("")
                                                                  : static_cast<float>(sqlite3_column_double(s, col)));
      break;
    case FieldType::kDecimal: PackFromReal(f, sqlite3_column_double(s, col), p); break;
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime: Store<int32_t>(p, static_cast<int32_t>(sqlite3_column_int64(s, col))); break;
    case FieldType::kShort: Store<int16_t>(p, static_cast<int16_t>(sqlite3_column_int64(s, col))); break;
    case FieldType::kByte: *p = static_cast<uint8_t>(sqlite3_column_int64(s, col)); break;
    case FieldType::kUShort: Store<uint16_t>(p, static_cast<uint16_t>(sqlite3_column_int64(s, col))); break;
  }
}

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

// ---------------------------------------------------------------------------------------------
// This station: host, process and its start time, so that a hold of a process that is gone can
// be told from a live one even when the process number is reused.

std::string HostName() {
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) != 0) return "?";
  return buf;
}

int64_t ProcessStart(int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  // Fields after the command name start with field 3 (state); the start time is field 22.
  std::string rest = line.substr(close + 2);
  size_t pos = 0;
  for (int field = 3; field < 22; ++field) {
    pos = rest.find(' ', pos);
    if (pos == std::string::npos) return -1;
    ++pos;
  }
  return std::strtoll(rest.c_str() + pos, nullptr, 10);
}

const std::string& MyHost() {
  static const std::string host = HostName();
  return host;
}

// Looked up again in a forked child, which is a station of its own.
int64_t MyStart() {
  static pid_t pid = 0;
  static int64_t start = -1;
  if (pid != ::getpid()) {
    pid = ::getpid();
    start = ProcessStart(pid);
  }
  return start;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// ---------------------------------------------------------------------------------------------
// The shared connection.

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
};

// Never destroyed, like the error states.
Connection& Conn() {
  static auto* c = new Connection;
  return *c;
}

void UpperFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* t = sqlite3_value_text(argv[0]);
  int n = sqlite3_value_bytes(argv[0]);
  std::string u = Cp1252Upper(std::string_view(reinterpret_cast<const char*>(t ? t : (const unsigned char*)""), n));
  sqlite3_result_text(ctx, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

int SqliteFail(sqlite3* db, int rc) {
  int ext = db ? sqlite3_extended_errcode(db) : rc;
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
    return Fail(kErrDuplicateKey);
  if (ext == SQLITE_CORRUPT_INDEX) return Fail(kErrKeysInvalid);
  if ((rc & 0xff) == SQLITE_READONLY) return Fail(kErrAccessDenied);
  return Fail(kErrDriver, std::to_string(ext), msg);
}

int Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  return rc;
}

// Opens the shared connection with its main database in `dir`: the multi-file commit writes
// its journal next to the main database, where every station recovering the files can see it.
int EnsureConnection(const std::string& dir) {
  Connection& c = Conn();
  if (c.db) return SQLITE_OK;
  const char* vfs = g_fault_nth > 0 ? FaultVfsName() : nullptr;
  g_fault_count = 0;
  std::string main_path = (std::filesystem::path(dir) / ".razazo.db").string();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
  int rc = sqlite3_open_v2(main_path.c_str(), &c.db, flags, vfs);
  if (rc != SQLITE_OK) {
    // A read-only directory: no file can be written there anyway.
    sqlite3_close_v2(c.db);
    c.db = nullptr;
    rc = sqlite3_open_v2(":memory:", &c.db, flags, vfs);
    if (rc != SQLITE_OK) {
      sqlite3_close_v2(c.db);
      c.db = nullptr;
      return rc;
    }
  }
  sqlite3_busy_timeout(c.db, kBusyMillis);
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_create_function(c.db, "razazo_upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                          UpperFunction, nullptr, nullptr);
  Exec(c.db, "PRAGMA main.synchronous=FULL");
  return SQLITE_OK;
}

void CloseConnectionIfUnused() {
  Connection& c = Conn();
  if (!c.db || !c.by_path.empty() || !c.files.empty()) return;
  sqlite3_close_v2(c.db);
  c.db = nullptr;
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

bool WritableOnDisk(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (::access(path.c_str(), W_OK) != 0) return false;
  // The journal lives beside the file.
  std::string dir = DirectoryOf(path);
  return ::access(dir.empty() ? "." : dir.c_str(), W_OK) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct DataFile::Impl {
  explicit Impl(DataFile& f) : file(f) {}
  ~Impl() { Finalize(); }

  DataFile& file;
  const RecordLayout& layout() const { return *file.layout_; }

  std::vector<bool> has_upper;  // per field: a companion column exists
  std::string station;          // this object's station id for holds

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
  // UPDATEs of only the fields that changed since the record was read, by the set of fields:
  // an index is only touched when one of its columns is written.
  std::map<std::vector<bool>, sqlite3_stmt*> partial_update;
  std::vector<sqlite3_stmt*> get_eq;     // per key
  std::vector<sqlite3_stmt*> duplicate;  // per key (unique keys only)
  // seek[key + 1][dir][level + 1]; dir 0 forward, 1 backward; level -1 = from the end.
  // seek[key + 1][dir][n + 2]: the last component compared inclusively (>=, <=), for a start at
  // key values without a record number: one query fewer than the last two levels.
  std::vector<std::vector<std::vector<sqlite3_stmt*>>> seek;

  // The current record's values as stored: what POSITION describes.
  std::vector<uint8_t> current;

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
  int batch = kFirstBatch;

  sqlite3* db() const { return Conn().db; }

  std::string Table() const { return Quote(file.alias_) + "." + Quote(kTableName); }

  std::string KeyColumn(int key, int component) const {
    const Key& k = layout().keys()[key];
    int fi = k.components[component];
    const Field& f = layout().fields()[fi];
    if (k.nocase && IsText(f.type)) return Quote("U_" + f.name);
    return Quote(f.name);
  }

  std::string SelectList() const {
    std::string s = Quote(kRecnoColumn) + "," + Quote(kVersionColumn);
    for (const Field& f : layout().fields()) s += "," + Quote(f.name);
    return s;
  }

  void ComputeUpper() {
    has_upper.assign(layout().fields().size(), false);
    for (const Key& k : layout().keys()) {
      if (!k.nocase) continue;
      for (int fi : k.components)
        if (IsText(layout().fields()[fi].type)) has_upper[fi] = true;
    }
  }

  std::vector<std::string> CreateSchemaSql(const std::string& schema_prefix) const {
    std::vector<std::string> sql;
    sql.push_back("CREATE TABLE " + schema_prefix + "razazo_file(name TEXT PRIMARY KEY, value TEXT)");
    std::string t = "CREATE TABLE " + schema_prefix + Quote(kTableName) + "(" + Quote(kRecnoColumn) +
                    " INTEGER PRIMARY KEY AUTOINCREMENT, " + Quote(kVersionColumn) +
                    " INTEGER NOT NULL DEFAULT 1";
    for (size_t i = 0; i < layout().fields().size(); ++i) {
      const Field& f = layout().fields()[i];
      t += ", " + Quote(f.name) + " " + ColumnType(f.type);
    }
    for (size_t i = 0; i < layout().fields().size(); ++i)
      if (has_upper[i]) t += ", " + Quote("U_" + layout().fields()[i].name) + " TEXT NOT NULL DEFAULT ''";
    sql.push_back(t + ")");
    sql.push_back("CREATE TABLE " + schema_prefix +
                  "razazo_holds(recno INTEGER PRIMARY KEY, station TEXT NOT NULL, host TEXT NOT NULL, "
                  "pid INTEGER NOT NULL, started INTEGER NOT NULL, since INTEGER NOT NULL)");
    for (size_t k = 0; k < layout().keys().size(); ++k) sql.push_back(CreateIndexSql(schema_prefix, k));
    return sql;
  }

  std::string CreateIndexSql(const std::string& schema_prefix, size_t k) const {
    const Key& key = layout().keys()[k];
    std::string s = std::string("CREATE ") + (key.unique ? "UNIQUE " : "") + "INDEX " + schema_prefix +
                    Quote(key.name) + " ON " + Quote(kTableName) + "(";
    for (size_t c = 0; c < key.components.size(); ++c) s += (c ? "," : "") + KeyColumn(k, c);
    if (!key.unique) s += "," + Quote(kRecnoColumn);
    return s + ")";
  }

  // The columns an index of key k must have, unquoted, as SQLite reports them.
  std::vector<std::string> ExpectedIndexColumns(size_t k) const {
    const Key& key = layout().keys()[k];
    std::vector<std::string> cols;
    for (size_t c = 0; c < key.components.size(); ++c) {
      const Field& f = layout().fields()[key.components[c]];
      cols.push_back((key.nocase && IsText(f.type)) ? "U_" + f.name : f.name);
    }
    if (!key.unique) cols.push_back(kRecnoColumn);
    return cols;
  }

  // 0 when every key has its index as it should be, 46 when not, another code on failure.
  int CheckIndexes() {
    sqlite3_stmt* info = nullptr;
    sqlite3_stmt* list = nullptr;
    int rc = sqlite3_prepare_v2(db(), "SELECT name FROM pragma_index_info(?1, ?2) ORDER BY seqno", -1, &info, nullptr);
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v2(db(), "SELECT \"unique\" FROM pragma_index_list('records', ?2) WHERE name = ?1",
                              -1, &list, nullptr);
    if (rc != SQLITE_OK) {
      int r = SqliteFail(db(), rc);
      sqlite3_finalize(info);
      sqlite3_finalize(list);
      return r;
    }
    int result = kErrNone;
    for (size_t k = 0; k < layout().keys().size() && result == kErrNone; ++k) {
      const Key& key = layout().keys()[k];
      std::vector<std::string> got;
      sqlite3_bind_text(info, 1, key.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(info, 2, file.alias_.c_str(), -1, SQLITE_TRANSIENT);
      while ((rc = sqlite3_step(info)) == SQLITE_ROW)
        got.push_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)));
      sqlite3_reset(info);
      if (rc != SQLITE_DONE) {
        result = SqliteFail(db(), rc);
        break;
      }
      sqlite3_bind_text(list, 1, key.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(list, 2, file.alias_.c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(list);
      bool unique = rc == SQLITE_ROW && sqlite3_column_int(list, 0) != 0;
      bool listed = rc == SQLITE_ROW;
      sqlite3_reset(list);
      if (!listed || got != ExpectedIndexColumns(k) || unique != key.unique) result = kErrKeysInvalid;
    }
    sqlite3_finalize(info);
    sqlite3_finalize(list);
    return result;
  }

  int Prepare(const std::string& sql, sqlite3_stmt** out) {
    int rc = sqlite3_prepare_v3(db(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
    return rc == SQLITE_OK ? kErrNone : SqliteFail(db(), rc);
  }

  int PrepareAll() {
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
    if ((r = Prepare("INSERT INTO " + table + "(" + ver + cols + ") VALUES(1" + marks + ")", &insert))) return r;
    if ((r = Prepare("DELETE FROM " + table + " WHERE " + rn + "=? AND " + ver + "=?", &remove))) return r;
    if ((r = Prepare("SELECT " + SelectList() + " FROM " + table + " WHERE " + rn + "=?", &by_recno))) return r;
    if ((r = Prepare("SELECT " + ver + " FROM " + table + " WHERE " + rn + "=?", &version_of))) return r;
    if ((r = Prepare("SELECT count(*) FROM " + table, &count))) return r;
    if ((r = Prepare("INSERT INTO " + holds +
                         "(recno, station, host, pid, started, since) VALUES(?1,?2,?3,?4,?5,?6) "
                         "ON CONFLICT(recno) DO NOTHING",
                     &hold_insert)))
      return r;
    if ((r = Prepare("SELECT station, host, pid, started, since FROM " + holds + " WHERE recno=?", &hold_read)))
      return r;
    if ((r = Prepare("UPDATE " + holds +
                         " SET station=?2, host=?3, pid=?4, started=?5, since=?6 WHERE recno=?1 AND station=?7",
                     &hold_takeover)))
      return r;
    if ((r = Prepare("DELETE FROM " + holds + " WHERE recno=? AND station=?", &hold_release))) return r;
    if ((r = Prepare("DELETE FROM " + holds + " WHERE station=?", &hold_release_all))) return r;

    const auto& keys = layout().keys();
    get_eq.assign(keys.size(), nullptr);
    duplicate.assign(keys.size(), nullptr);
    for (size_t k = 0; k < keys.size(); ++k) {
      std::string where, order;
      for (size_t c = 0; c < keys[k].components.size(); ++c) {
        where += std::string(c ? " AND " : "") + KeyColumn(k, c) + "=?";
        order += std::string(c ? "," : "") + KeyColumn(k, c);
      }
      if ((r = Prepare("SELECT " + SelectList() + " FROM " + table + " WHERE " + where + " ORDER BY " + order +
                           "," + rn + " LIMIT 1",
                       &get_eq[k])))
        return r;
      if (keys[k].unique &&
          (r = Prepare("SELECT 1 FROM " + table + " WHERE " + where + " AND " + rn + "<>? LIMIT 1", &duplicate[k])))
        return r;
    }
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
        for (int level = -1; level <= n; ++level) {
          std::string where;
          if (level >= 0) {
            for (int c = 0; c < level; ++c) where += KeyColumn(k, c) + "=? AND ";
            if (level < n)
              where += KeyColumn(k, level) + cmp + "?";
            else
              where += rn + cmp + "?";
          }
          std::string sql = "SELECT " + SelectList() + " FROM " + table + (where.empty() ? "" : " WHERE " + where) +
                            " ORDER BY " + order + " LIMIT ?";
          if ((r = Prepare(sql, &per_dir[dir][level + 1]))) return r;
        }
        if (n >= 1) {
          std::string where;
          for (int c = 0; c < n - 1; ++c) where += KeyColumn(k, c) + "=? AND ";
          where += KeyColumn(k, n - 1) + cmp + "=?";
          std::string sql = "SELECT " + SelectList() + " FROM " + table + " WHERE " + where + " ORDER BY " + order +
                            " LIMIT ?";
          if ((r = Prepare(sql, &per_dir[dir][n + 2]))) return r;
        }
      }
    }
    return kErrNone;
  }

  void Finalize() {
    for (sqlite3_stmt** s : {&insert, &remove, &by_recno, &version_of, &count, &hold_insert, &hold_read,
                             &hold_takeover, &hold_release, &hold_release_all}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    for (auto& [fields, s] : partial_update) sqlite3_finalize(s);
    partial_update.clear();
    for (auto* s : get_eq) sqlite3_finalize(s);
    for (auto* s : duplicate) sqlite3_finalize(s);
    for (auto& d : seek)
      for (auto& l : d)
        for (auto* s : l) sqlite3_finalize(s);
    get_eq.clear();
    duplicate.clear();
    seek.clear();
  }

  // Binds every field and companion of an image from parameter `first`; returns the next one.
  int BindRecord(sqlite3_stmt* s, int first, const uint8_t* image) const {
    const auto& fields = layout().fields();
    int idx = first;
    for (const Field& f : fields) BindField(s, idx++, f, image, false);
    for (size_t i = 0; i < fields.size(); ++i)
      if (has_upper[i]) BindField(s, idx++, fields[i], image, true);
    return idx;
  }

  void BindKeyComponent(sqlite3_stmt* s, int idx, int key, int c, const uint8_t* image) const {
    const Key& k = layout().keys()[key];
    const Field& f = layout().fields()[k.components[c]];
    BindField(s, idx, f, image, k.nocase && IsText(f.type));
  }

  void Decode(sqlite3_stmt* s, int first, uint8_t* image, int64_t* recno, int64_t* version) const {
    *recno = sqlite3_column_int64(s, first);
    *version = sqlite3_column_int64(s, first + 1);
    int col = first + 2;
    for (const Field& f : layout().fields()) DecodeField(s, col++, f, image);
  }

  void InvalidateCache() {
    cache_dir = -1;
    cache_pos = 0;
    cache_recno.clear();
    cache_version.clear();
    cache_images.clear();
    batch = kFirstBatch;
  }

  // Reads up to `want` records from the cursor in direction `dir` into the cache.
  int Fill(int dir, int want) {
    InvalidateCache();
    const int key = file.key_;
    const int n = key < 0 ? 0 : static_cast<int>(layout().keys()[key].components.size());
    const size_t size = layout().size();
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
      int top = n;
      const bool open_bound = dir == 0 ? next_after == INT64_MIN : prev_before == INT64_MAX;
      if (open_bound && n >= 1) {
        sqlite3_stmt* s = stmts[n + 2];
        int idx = 1;
        for (int c = 0; c < n; ++c) BindKeyComponent(s, idx++, key, c, anchor.data());
        if (int r = run(s, idx, want)) return r;
        top = n - 2;
      }
      for (int level = top; level >= 0; --level) {
        int got = static_cast<int>(cache_recno.size());
        if (got >= want) break;
        sqlite3_stmt* s = stmts[level + 1];
        int idx = 1;
        for (int c = 0; c < level; ++c) BindKeyComponent(s, idx++, key, c, anchor.data());
        if (level < n)
          BindKeyComponent(s, idx++, key, level, anchor.data());
        else
          sqlite3_bind_int64(s, idx++, dir == 0 ? next_after : prev_before);
        if (int r = run(s, idx, want - got)) return r;
      }
    }
    cache_dir = dir;
    cache_generation = Conn().generation;
    return kErrNone;
  }

  void AnchorAtRecord(const uint8_t* image, int64_t recno) {
    anchored = true;
    anchor.assign(image, image + layout().size());
    next_after = recno;
    prev_before = recno;
  }

  // Is the record held by another station that is still there?
  bool HeldByOther(int64_t recno, int* error) {
    *error = kErrNone;
    sqlite3_bind_int64(hold_read, 1, recno);
    Use use(hold_read);
    int rc = sqlite3_step(hold_read);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) {
      *error = SqliteFail(db(), rc);
      return false;
    }
    std::string who = reinterpret_cast<const char*>(sqlite3_column_text(hold_read, 0));
    std::string host = reinterpret_cast<const char*>(sqlite3_column_text(hold_read, 1));
    int64_t pid = sqlite3_column_int64(hold_read, 2);
    int64_t started = sqlite3_column_int64(hold_read, 3);
    int64_t since = sqlite3_column_int64(hold_read, 4);
    if (who == station) return false;
    return !StationGone(host, pid, started, since);
  }

  bool StationGone(const std::string& host, int64_t pid, int64_t started, int64_t since) const {
    if (host == MyHost()) return ProcessStart(pid) != started;
    return file.recover_minutes_ > 0 && Now() - since > int64_t{file.recover_minutes_} * 60;
  }

  void BindHolder(sqlite3_stmt* s, int64_t recno) {
    sqlite3_bind_int64(s, 1, recno);
    sqlite3_bind_text(s, 2, station.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, MyHost().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 4, ::getpid());
    sqlite3_bind_int64(s, 5, MyStart());
    sqlite3_bind_int64(s, 6, Now());
  }

  // Takes the hold of a record for this station; 43 when another live station has it.
  int TryHold(int64_t recno) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      BindHolder(hold_insert, recno);
      int rc;
      {
        Use use(hold_insert);
        rc = sqlite3_step(hold_insert);
      }
      if (rc != SQLITE_DONE) return SqliteFail(db(), rc);
      if (sqlite3_changes(db()) == 1) return kErrNone;
      // Someone has it: ourselves, a live station, or one that is gone.
      sqlite3_bind_int64(hold_read, 1, recno);
      std::string who, host;
      int64_t pid = 0, started = 0, since = 0;
      {
        Use use(hold_read);
        rc = sqlite3_step(hold_read);
        if (rc == SQLITE_DONE) continue;  // released meanwhile
        if (rc != SQLITE_ROW) return SqliteFail(db(), rc);
        who = reinterpret_cast<const char*>(sqlite3_column_text(hold_read, 0));
        host = reinterpret_cast<const char*>(sqlite3_column_text(hold_read, 1));
        pid = sqlite3_column_int64(hold_read, 2);
        started = sqlite3_column_int64(hold_read, 3);
        since = sqlite3_column_int64(hold_read, 4);
      }
      if (who == station) return kErrNone;
      if (!StationGone(host, pid, started, since)) return kErrRecordHeld;
      BindHolder(hold_takeover, recno);
      sqlite3_bind_text(hold_takeover, 7, who.c_str(), -1, SQLITE_TRANSIENT);
      {
        Use use(hold_takeover);
        rc = sqlite3_step(hold_takeover);
      }
      if (rc != SQLITE_DONE) return SqliteFail(db(), rc);
      if (sqlite3_changes(db()) == 1) return kErrNone;
    }
    return kErrRecordHeld;
  }

  int ReleaseHold() {
    if (file.held_recno_ == kNoRecord) return kErrNone;
    sqlite3_bind_int64(hold_release, 1, file.held_recno_);
    sqlite3_bind_text(hold_release, 2, station.c_str(), -1, SQLITE_TRANSIENT);
    Use use(hold_release);
    int rc = sqlite3_step(hold_release);
    file.held_recno_ = kNoRecord;
    return rc == SQLITE_DONE ? kErrNone : SqliteFail(db(), rc);
  }

  // Finishes a read of a record image: applies an armed HOLD and WATCH, then loads the buffer.
  // On 43 the buffer is left as it was.
  int Deliver(const uint8_t* image, int64_t recno, int64_t version) {
    if (file.hold_armed_) {
      file.hold_armed_ = false;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(file.hold_wait_seconds_);
      int r;
      while ((r = TryHold(recno)) == kErrRecordHeld && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (r == kErrRecordHeld) {
        AnchorAtRecord(image, recno);
        return Fail(kErrRecordHeld);
      }
      if (r != kErrNone) return r;
      if (file.held_recno_ != kNoRecord && file.held_recno_ != recno) ReleaseHold();
      file.held_recno_ = recno;
    }
    file.watched_ = file.watch_armed_;
    file.watch_armed_ = false;
    std::memcpy(file.buffer_->bytes().data(), image, layout().size());
    file.recno_ = recno;
    file.version_ = version;
    current.assign(image, image + layout().size());
    AnchorAtRecord(image, recno);
    return Ok();
  }

  // A fresh single-record read through a statement that is bound already.
  int ReadOne(sqlite3_stmt* s) {
    Use use(s);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return Fail(kErrNoRecords);
    if (rc != SQLITE_ROW) return SqliteFail(db(), rc);
    std::vector<uint8_t> image(file.buffer_->bytes());
    int64_t recno, version;
    Decode(s, 0, image.data(), &recno, &version);
    return Deliver(image.data(), recno, version);
  }

  int Step(int dir) {
    bool fresh = file.hold_armed_ || !file.quick_scan_;
    bool usable = !fresh && cache_dir == dir && cache_generation == Conn().generation &&
                  cache_pos < cache_recno.size();
    if (!usable) {
      // Reading on in the same direction: larger batches. Reading on after a write in this
      // process (read, change, read, ...): about as many as were used of the last batch.
      int next_batch = kFirstBatch;
      if (cache_dir == dir && cache_generation == Conn().generation)
        next_batch = std::min(batch * 8, kMaxBatch);
      else if (cache_dir == dir)
        next_batch = std::clamp(static_cast<int>(cache_pos), 1, kMaxBatch);
      if (int r = Fill(dir, fresh ? 1 : next_batch)) return r;
      batch = next_batch;
      if (cache_recno.empty()) return Fail(kErrNoRecords);
    }
    size_t i = cache_pos++;
    const size_t size = layout().size();
    return Deliver(cache_images.data() + i * size, cache_recno[i], cache_version[i]);
  }

  // After a rollback: the version and values of the current record as they are on disk again.
  void RefreshVersion() {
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

  // The UPDATE that writes the fields whose bytes differ from the record as stored, with their
  // companion columns; prepared once per set of fields.
  sqlite3_stmt* UpdateFor(const uint8_t* image, std::vector<int>* changed) {
    const auto& fields = layout().fields();
    const bool known = current.size() == static_cast<size_t>(layout().size());
    std::vector<bool> mask(fields.size(), false);
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field& f = fields[i];
      if (!known || std::memcmp(image + f.offset, current.data() + f.offset, f.bytes) != 0) {
        mask[i] = true;
        changed->push_back(static_cast<int>(i));
      }
    }
    auto it = partial_update.find(mask);
    if (it != partial_update.end()) return it->second;
    if (partial_update.size() >= 64) {  // many different forms: start over
      for (auto& [m, st] : partial_update) sqlite3_finalize(st);
      partial_update.clear();
    }
    const std::string ver = Quote(kVersionColumn);
    std::string sql = "UPDATE " + Table() + " SET " + ver + "=" + ver + "+1";
    for (int i : *changed) sql += "," + Quote(fields[i].name) + "=?";
    for (int i : *changed)
      if (has_upper[i]) sql += "," + Quote("U_" + fields[i].name) + "=?";
    sql += " WHERE " + Quote(kRecnoColumn) + "=? AND " + ver + "=?";
    sqlite3_stmt* st = nullptr;
    if (Prepare(sql, &st) != kErrNone) return nullptr;
    partial_update.emplace(std::move(mask), st);
    return st;
  }

  // Fails with 43 when another live station holds the current record.
  int CheckNotHeld() {
    int err;
    bool held = HeldByOther(file.recno_, &err);
    if (err) return err;
    return held ? Fail(kErrRecordHeld) : kErrNone;
  }
};

// ---------------------------------------------------------------------------------------------

int ERRCODE() { return State().code; }
std::string ERROR() { return ErrorText(ERRCODE()); }
std::string FILEERRORCODE() { return State().code == kErrDriver ? State().driver_code : std::string(); }
std::string FILEERRORMSG() { return State().code == kErrDriver ? State().driver_message : std::string(); }

std::string ErrorText(int code) {
  switch (code) {
    case kErrNone: return "";
    case kErrFileNotFound: return "File Not Found";
    case kErrAccessDenied: return "Access Denied";
    case kErrNoRecords: return "Record Not Available";
    case kErrDuplicateKey: return "Creates Duplicate Key";
    case kErrRecordHeld: return "Record Is Already Held";
    case kErrKeysInvalid: return "Invalid Key File";
    case kErrAlreadyOpen: return "File Is Already Open";
    case kErrNotSupported: return "Function Not Supported";
    case kErrRecordChanged: return "Record Changed By Another Station";
    case kErrDriver: return "File System Error";
    default: return "Error " + std::to_string(code);
  }
}

void SetFileError(int code, std::string driver_code, std::string driver_message) {
  Fail(code, std::move(driver_code), std::move(driver_message));
}

sqlite3* DataConnection() { return Conn().db; }
uint64_t DataGeneration() { return Conn().generation; }

// ---------------------------------------------------------------------------------------------

DataFile::DataFile(const RecordLayout& layout, RecordBuffer& buffer, std::string name)
    : layout_(&layout), buffer_(&buffer), name_(std::move(name)), impl_(std::make_unique<Impl>(*this)) {
  static int serial = 0;
  impl_->station = MyHost() + ":" + std::to_string(::getpid()) + ":" + std::to_string(MyStart()) + ":" +
                   std::to_string(++serial);
  impl_->ComputeUpper();
}

DataFile::~DataFile() {
  if (open_) Close();
}

std::string DataFile::Name() const { return name_.empty() ? layout_->label() + ".tps" : name_; }

int DataFile::Create() {
  if (open_) return Fail(kErrAlreadyOpen);
  const std::string path = Absolute(Name());
  int journal_byte = 0;
  bool empty = false;
  bool exists = std::filesystem::exists(path);
  if (exists && !HasSqliteHeader(path, &journal_byte, &empty) && !empty)
    return FailOwn(kOwnNotOurs, "Die Datei " + path + " ist keine Datendatei dieses Programms.");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    int r = exists && !WritableOnDisk(path) ? Fail(kErrAccessDenied) : SqliteFail(db, rc);
    sqlite3_close_v2(db);
    return r;
  }
  sqlite3_busy_timeout(db, kBusyMillis);
  sqlite3_extended_result_codes(db, 1);
  auto finish = [&](int r) {
    if (r != kErrNone) Exec(db, "ROLLBACK");
    sqlite3_close_v2(db);
    return r;
  };
  Exec(db, "PRAGMA synchronous=FULL");
  rc = Exec(db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return finish(SqliteFail(db, rc));
  // Another station may have made it meanwhile, or it may be an existing file.
  sqlite3_stmt* s = nullptr;
  rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr);
  int objects = 0;
  if (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) objects = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  if (rc != SQLITE_OK)
    return finish(FailOwn(kOwnDamaged, "Die Datei " + path + " ist beschaedigt: " + sqlite3_errmsg(db)));
  if (objects > 0) {
    // Only an empty data file of this layout counts as created.
    sqlite3_stmt* q = nullptr;
    std::string layout_sig;
    int64_t records = -1;
    if (sqlite3_prepare_v2(db, "SELECT value FROM razazo_file WHERE name='layout'", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
      layout_sig = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    sqlite3_finalize(q);
    q = nullptr;
    if (layout_sig == LayoutSignature(*layout_) &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW)
      records = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    if (records == 0) return finish(Ok());
    if (records < 0)
      return finish(FailOwn(kOwnNotOurs, "Die Datei " + path + " ist keine Datendatei dieses Programms."));
    return finish(FailOwn(kOwnExists, "Die Datei " + path + " existiert bereits und enthaelt Daten."));
  }
  for (const std::string& sql : impl_->CreateSchemaSql("")) {
    rc = Exec(db, sql);
    if (rc != SQLITE_OK) return finish(SqliteFail(db, rc));
  }
  sqlite3_stmt* meta = nullptr;
  rc = sqlite3_prepare_v2(db, "INSERT INTO razazo_file(name, value) VALUES(?1, ?2)", -1, &meta, nullptr);
  if (rc != SQLITE_OK) return finish(SqliteFail(db, rc));
  const std::pair<std::string, std::string> rows[] = {
      {"format", kFormat}, {"layout", LayoutSignature(*layout_)}, {"label", layout_->label()}};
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

int DataFile::Open(int access_mode) {
  if (open_) return Fail(kErrAlreadyOpen);
  const std::string path = Absolute(Name());
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(kErrFileNotFound);
  if (!S_ISREG(st.st_mode)) return FailOwn(kOwnNotOurs, "Die Datei " + path + " ist keine Datendatei dieses Programms.");
  int journal_byte = 0;
  bool empty = false;
  if (!HasSqliteHeader(path, &journal_byte, &empty)) {
    // An empty file is what a creation cut short leaves: CREATE finishes it.
    if (empty) return Fail(kErrFileNotFound);
    return FailOwn(kOwnNotOurs, "Die Datei " + path + " ist keine Datendatei dieses Programms.");
  }
  const bool wants_write = (access_mode & 3) != 0;
  const bool writable = WritableOnDisk(path);
  if (wants_write && !writable) return Fail(kErrAccessDenied);

  Connection& c = Conn();
  if (EnsureConnection(DirectoryOf(path)) != SQLITE_OK)
    return FailOwn(kOwnNotWritable, "Die Datenverbindung konnte nicht geoeffnet werden.");
  auto it = c.by_path.find(path);
  bool attached_now = false;
  if (it == c.by_path.end()) {
    std::string base;
    for (char ch : layout_->label()) base += std::isalnum(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(ch)) : '_';
    std::string alias = base;
    for (int n = 2;; ++n) {
      bool used = alias == "main" || alias == "temp";
      for (const auto& [p, a] : c.by_path) used = used || a.alias == alias;
      if (!used) break;
      alias = base + "_" + std::to_string(n);
    }
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(c.db, ("ATTACH DATABASE ?1 AS " + Quote(alias)).c_str(), -1, &s, nullptr);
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
    it = c.by_path.emplace(path, Attachment{alias, 0, !writable}).first;
    attached_now = true;
  }
  alias_ = it->second.alias;
  path_ = path;
  auto undo = [&](int r) {
    impl_->Finalize();
    if (attached_now) {
      Exec(c.db, "DETACH DATABASE " + Quote(alias_));
      c.by_path.erase(path);
    }
    alias_.clear();
    path_.clear();
    CloseConnectionIfUnused();
    return r;
  };

  // Is it one of ours, of this layout? Only reads until it is known.
  {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(c.db, ("SELECT name, value FROM " + Quote(alias_) + ".razazo_file").c_str(), -1,
                                &s, nullptr);
    std::map<std::string, std::string> meta;
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const unsigned char* v = sqlite3_column_text(s, 1);
        meta[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] = v ? reinterpret_cast<const char*>(v) : "";
      }
      rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    int ext = sqlite3_extended_errcode(c.db);
    std::string msg = sqlite3_errmsg(c.db);
    sqlite3_finalize(s);
    if (rc != SQLITE_OK) {
      int primary = ext & 0xff;
      if (primary == SQLITE_ERROR)  // no such table: a database of someone else
        return undo(FailOwn(kOwnNotOurs, "Die Datei " + path + " ist keine Datendatei dieses Programms."));
      if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return undo(Fail(kErrDriver, std::to_string(ext), msg));
      return undo(FailOwn(kOwnDamaged, "Die Datei " + path + " ist beschaedigt: " + msg));
    }
    if (meta["format"] != kFormat)
      return undo(FailOwn(kOwnNotOurs, "Die Datei " + path + " ist keine Datendatei dieses Programms."));
    if (meta["layout"] != LayoutSignature(*layout_))
      return undo(FailOwn(kOwnLayout, "Die Datei " + path + " hat einen anderen Satzaufbau als " +
                                          layout_->label() + "."));
  }
  if (writable) {
    Exec(c.db, "PRAGMA " + Quote(alias_) + ".synchronous=FULL");
    // A tool may have switched the file to a write-ahead log, which breaks multi-file commits.
    if (journal_byte == 2) Exec(c.db, "PRAGMA " + Quote(alias_) + ".journal_mode=DELETE");
  }
  int idx = impl_->CheckIndexes();
  if (idx != kErrNone && idx != kErrKeysInvalid) return undo(idx);
  keys_invalid_ = idx == kErrKeysInvalid;
  if (!keys_invalid_) {
    if (impl_->PrepareAll() != kErrNone) {
      // The table does not have the columns this layout needs.
      std::string msg = sqlite3_errmsg(c.db);
      return undo(FailOwn(kOwnDamaged, "Die Datei " + path + " ist beschaedigt: " + msg));
    }
  }
  it->second.users++;
  c.files.insert(this);
  open_ = true;
  read_only_ = !wants_write || !writable;
  access_mode_ = access_mode;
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
  if (!keys_invalid_ && impl_->hold_release_all) {
    sqlite3_bind_text(impl_->hold_release_all, 1, impl_->station.c_str(), -1, SQLITE_TRANSIENT);
    Use use(impl_->hold_release_all);
    sqlite3_step(impl_->hold_release_all);
  }
  impl_->Finalize();
  impl_->InvalidateCache();
  c.files.erase(this);
  auto it = c.by_path.find(path_);
  if (it != c.by_path.end() && --it->second.users <= 0) {
    // Inside a transaction the file stays attached until it ends.
    if (!c.in_transaction && Exec(c.db, "DETACH DATABASE " + Quote(alias_)) == SQLITE_OK) c.by_path.erase(it);
  }
  open_ = false;
  keys_invalid_ = false;
  held_recno_ = kNoRecord;
  recno_ = kNoRecord;
  path_.clear();
  alias_.clear();
  CloseConnectionIfUnused();
  return Ok();
}

namespace {
// Detaches files whose last user closed them while a transaction was running.
void DetachUnused() {
  Connection& c = Conn();
  for (auto it = c.by_path.begin(); it != c.by_path.end();) {
    if (it->second.users <= 0 && Exec(c.db, "DETACH DATABASE " + Quote(it->second.alias)) == SQLITE_OK)
      it = c.by_path.erase(it);
    else
      ++it;
  }
  CloseConnectionIfUnused();
}
}  // namespace

#define RAZAZO_REQUIRE_OPEN()                                                        \
  do {                                                                               \
    if (!open_) return FailOwn(kOwnNotOpen, "Die Datei " + Name() + " ist nicht geoeffnet."); \
    if (keys_invalid_) return Fail(kErrKeysInvalid);                                 \
  } while (0)

int DataFile::Add() {
  RAZAZO_REQUIRE_OPEN();
  if (read_only_) return Fail(kErrAccessDenied);
  sqlite3_stmt* s = impl_->insert;
  impl_->BindRecord(s, 1, buffer_->bytes().data());
  Use use(s);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) return SqliteFail(Conn().db, rc);
  ++Conn().generation;
  recno_ = sqlite3_last_insert_rowid(Conn().db);
  version_ = 1;
  impl_->current = buffer_->bytes();
  return Ok();
}

int DataFile::Put() {
  RAZAZO_REQUIRE_OPEN();
  if (read_only_) return Fail(kErrAccessDenied);
  if (recno_ == kNoRecord) return Fail(kErrNoRecords);
  if (int r = impl_->CheckNotHeld()) return r;
  const uint8_t* image = buffer_->bytes().data();
  std::vector<int> changed;
  sqlite3_stmt* s = impl_->UpdateFor(image, &changed);
  if (!s) return ERRCODE();
  int idx = 1;
  for (int i : changed) BindField(s, idx++, layout_->fields()[i], image, false);
  for (int i : changed)
    if (impl_->has_upper[i]) BindField(s, idx++, layout_->fields()[i], image, true);
  sqlite3_bind_int64(s, idx++, recno_);
  sqlite3_bind_int64(s, idx, version_);
  Use use(s);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE) return SqliteFail(Conn().db, rc);
  if (sqlite3_changes(Conn().db) == 0) return Fail(kErrRecordChanged);
  ++Conn().generation;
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
  if (held_recno_ == recno_) impl_->ReleaseHold();
  recno_ = kNoRecord;
  version_ = 0;
  return Ok();
}

bool DataFile::Duplicate(int key) {
  if (!open_ || keys_invalid_) return false;
  for (size_t k = 0; k < layout_->keys().size(); ++k) {
    if (key >= 0 && static_cast<int>(k) != key) continue;
    sqlite3_stmt* s = impl_->duplicate[k];
    if (!s) continue;
    const size_t n = layout_->keys()[k].components.size();
    for (size_t c = 0; c < n; ++c)
      impl_->BindKeyComponent(s, static_cast<int>(c) + 1, static_cast<int>(k), static_cast<int>(c),
                              buffer_->bytes().data());
    sqlite3_bind_int64(s, static_cast<int>(n) + 1, recno_);
    Use use(s);
    if (sqlite3_step(s) == SQLITE_ROW) return true;
  }
  return false;
}

int DataFile::Get(int key) {
  RAZAZO_REQUIRE_OPEN();
  if (key < 0 || key >= static_cast<int>(layout_->keys().size())) throw std::out_of_range("key");
  sqlite3_stmt* s = impl_->get_eq[key];
  const size_t n = layout_->keys()[key].components.size();
  for (size_t c = 0; c < n; ++c)
    impl_->BindKeyComponent(s, static_cast<int>(c) + 1, key, static_cast<int>(c), buffer_->bytes().data());
  impl_->InvalidateCache();
  return impl_->ReadOne(s);
}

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
constexpr char kHex[] = "0123456789abcdef";

// A position: "<key>:<recno>:<hex of the key components' bytes>".
bool ParsePosition(std::string_view pos, int* key, int64_t* recno, std::string* bytes) {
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
  if (hex.size() % 2) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const char* hi = std::strchr(kHex, hex[i]);
    const char* lo = std::strchr(kHex, hex[i + 1]);
    if (!hi || !lo || !*hi || !*lo) return false;
    bytes->push_back(static_cast<char>(((hi - kHex) << 4) | (lo - kHex)));
  }
  return true;
}
}  // namespace

std::string DataFile::Position() const { return Position(key_); }

std::string DataFile::Position(int key) const {
  if (!open_ || recno_ == kNoRecord) return {};
  std::string s = std::to_string(key) + ":" + std::to_string(recno_) + ":";
  if (key >= 0 && key < static_cast<int>(layout_->keys().size())) {
    for (int fi : layout_->keys()[key].components) {
      const Field& f = layout_->fields()[fi];
      // The values as stored, so a changed buffer does not move the position.
      const uint8_t* p = impl_->current.size() == static_cast<size_t>(layout_->size()) ? impl_->current.data()
                                                                                     : buffer_->bytes().data();
      for (int i = 0; i < f.bytes; ++i) {
        s += kHex[p[f.offset + i] >> 4];
        s += kHex[p[f.offset + i] & 15];
      }
    }
  }
  return s;
}

int DataFile::Reset(std::string_view position) {
  RAZAZO_REQUIRE_OPEN();
  int key;
  int64_t recno;
  std::string bytes;
  if (!ParsePosition(position, &key, &recno, &bytes) || key >= static_cast<int>(layout_->keys().size()))
    return FailOwn(kOwnDamaged, "Ungueltige Position.");
  std::vector<uint8_t> image(buffer_->bytes());
  if (key >= 0) {
    size_t at = 0;
    for (int fi : layout_->keys()[key].components) {
      const Field& f = layout_->fields()[fi];
      if (at + f.bytes > bytes.size()) return FailOwn(kOwnDamaged, "Ungueltige Position.");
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

int DataFile::Reget(std::string_view position) {
  RAZAZO_REQUIRE_OPEN();
  int key;
  int64_t recno;
  std::string bytes;
  if (!ParsePosition(position, &key, &recno, &bytes)) return FailOwn(kOwnDamaged, "Ungueltige Position.");
  return GetByPointer(recno);
}

int DataFile::Set(int key) {
  RAZAZO_REQUIRE_OPEN();
  if (key < 0 || key >= static_cast<int>(layout_->keys().size())) throw std::out_of_range("key");
  key_ = key;
  impl_->anchored = false;
  impl_->InvalidateCache();
  return Ok();
}

int DataFile::SetAtKey(int key) {
  return SetAtKey(key, INT64_MIN);
}

int DataFile::SetAtKey(int key, int64_t recno) {
  RAZAZO_REQUIRE_OPEN();
  if (key < 0 || key >= static_cast<int>(layout_->keys().size())) throw std::out_of_range("key");
  key_ = key;
  impl_->InvalidateCache();
  impl_->anchored = true;
  impl_->anchor = buffer_->bytes();
  if (recno == INT64_MIN) {
    impl_->next_after = INT64_MIN;
    impl_->prev_before = INT64_MAX;
  } else {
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
  return impl_->Step(0);
}

int DataFile::Previous() {
  RAZAZO_REQUIRE_OPEN();
  return impl_->Step(1);
}

int DataFile::Hold(int seconds) {
  RAZAZO_REQUIRE_OPEN();
  hold_armed_ = true;
  hold_wait_seconds_ = std::max(0, seconds);
  return Ok();
}

int DataFile::Release() {
  RAZAZO_REQUIRE_OPEN();
  hold_armed_ = false;
  int r = impl_->ReleaseHold();
  return r ? r : Ok();
}

int DataFile::Watch() {
  RAZAZO_REQUIRE_OPEN();
  watch_armed_ = true;
  return Ok();
}

int DataFile::Build() {
  if (!open_) return FailOwn(kOwnNotOpen, "Die Datei " + Name() + " ist nicht geoeffnet.");
  if (read_only_) return Fail(kErrAccessDenied);
  Connection& c = Conn();
  if (c.in_transaction) return FailOwn(kOwnTransaction, "Schluessel koennen nicht in einer Transaktion aufgebaut werden.");
  impl_->Finalize();
  impl_->InvalidateCache();
  const std::string a = Quote(alias_);
  int rc = Exec(c.db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return SqliteFail(c.db, rc);
  auto fail = [&](int rc2) {
    int r = SqliteFail(c.db, rc2);
    Exec(c.db, "ROLLBACK");
    return r;
  };
  // Every index of the table, whatever its name: ours are made anew below.
  std::vector<std::string> indexes;
  {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(c.db, "SELECT name FROM pragma_index_list('records', ?1) WHERE origin = 'c'", -1, &s,
                            nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_bind_text(s, 1, alias_.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) indexes.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
  }
  for (const std::string& name : indexes)
    if ((rc = Exec(c.db, "DROP INDEX " + a + "." + Quote(name))) != SQLITE_OK) return fail(rc);
  std::string sets;
  for (size_t i = 0; i < layout_->fields().size(); ++i) {
    if (!impl_->has_upper[i]) continue;
    const std::string& n = layout_->fields()[i].name;
    sets += std::string(sets.empty() ? "" : ",") + Quote("U_" + n) + "=razazo_upper(rtrim(" + Quote(n) + ",' '))";
  }
  if (!sets.empty() && (rc = Exec(c.db, "UPDATE " + a + "." + Quote(kTableName) + " SET " + sets)) != SQLITE_OK)
    return fail(rc);
  for (size_t k = 0; k < layout_->keys().size(); ++k)
    if ((rc = Exec(c.db, impl_->CreateIndexSql(a + ".", k))) != SQLITE_OK) return fail(rc);
  if ((rc = Exec(c.db, "COMMIT")) != SQLITE_OK) return fail(rc);
  ++c.generation;
  keys_invalid_ = false;
  if (int r = impl_->PrepareAll()) {
    keys_invalid_ = true;
    return r;
  }
  return Ok();
}

std::string DataFile::Send(std::string_view driver_string) {
  std::string s(driver_string);
  size_t eq = s.find('=');
  std::string name = Cp1252Upper(std::string_view(s).substr(0, eq == std::string::npos ? s.size() : eq));
  std::string value = eq == std::string::npos ? std::string() : std::string(Trim(std::string_view(s).substr(eq + 1)));
  if (name == "RECOVER") {
    std::string old = std::to_string(recover_minutes_);
    if (!value.empty()) recover_minutes_ = std::max(0, std::atoi(value.c_str()));
    Ok();
    return old;
  }
  if (name == "QUICKSCAN") {
    std::string old = quick_scan_ ? "ON" : "OFF";
    std::string v = Cp1252Upper(value);
    if (v == "ON" || v == "1") quick_scan_ = true;
    if (v == "OFF" || v == "0") quick_scan_ = false;
    impl_->InvalidateCache();
    Ok();
    return old;
  }
  Fail(kErrNotSupported);
  return {};
}

int64_t DataFile::Records() {
  if (!open_) return FailOwn(kOwnNotOpen, "Die Datei " + Name() + " ist nicht geoeffnet."), 0;
  if (keys_invalid_) return Fail(kErrKeysInvalid), 0;
  Use use(impl_->count);
  int rc = sqlite3_step(impl_->count);
  if (rc != SQLITE_ROW) return SqliteFail(Conn().db, rc), 0;
  Ok();
  return sqlite3_column_int64(impl_->count, 0);
}

int64_t DataFile::Bytes() {
  struct stat st;
  std::string path = open_ ? path_ : Absolute(Name());
  if (::stat(path.c_str(), &st) != 0) return Fail(kErrFileNotFound), 0;
  Ok();
  return static_cast<int64_t>(st.st_size);
}

std::string DataFile::ColumnName(int field) const { return layout_->fields().at(field).name; }

std::string DataFile::UpperColumnName(int field) const {
  return impl_->has_upper.at(field) ? "U_" + layout_->fields()[field].name : std::string();
}

std::string DataFile::KeyColumnName(int key, int component) const {
  const Key& k = layout_->keys().at(key);
  const Field& f = layout_->fields()[k.components.at(component)];
  return (k.nocase && IsText(f.type)) ? "U_" + f.name : f.name;
}

std::string DataFile::IndexName(int key) const { return layout_->keys().at(key).name; }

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

// ---------------------------------------------------------------------------------------------

int Logout(int timeout_seconds, std::initializer_list<DataFile*> files) {
  return Logout(timeout_seconds, std::vector<DataFile*>(files));
}

int Logout(int timeout_seconds, const std::vector<DataFile*>& files) {
  Connection& c = Conn();
  if (c.in_transaction) return FailOwn(kOwnTransaction, "Eine Transaktion laeuft bereits.");
  for (DataFile* f : files) {
    if (!f->IsOpen()) return Fail(kErrFileNotFound);
    if (f->ReadOnly()) return Fail(kErrAccessDenied);
  }
  if (!c.db) return FailOwn(kOwnNotOpen, "Keine Datei ist geoeffnet.");
  sqlite3_busy_timeout(c.db, std::max(0, timeout_seconds) * 1000);
  int rc = Exec(c.db, "BEGIN");
  // Take each file's write lock now, waiting for other stations, so that no write later in the
  // transaction can fail for a lock.
  for (DataFile* f : files) {
    if (rc != SQLITE_OK) break;
    rc = Exec(c.db, "DELETE FROM " + Quote(f->SchemaAlias()) + ".razazo_holds WHERE recno IS NULL");
  }
  sqlite3_busy_timeout(c.db, kBusyMillis);
  if (rc != SQLITE_OK) {
    int r = SqliteFail(c.db, rc);
    Exec(c.db, "ROLLBACK");
    return r;
  }
  c.in_transaction = true;
  return Ok();
}

int Commit() {
  Connection& c = Conn();
  if (!c.in_transaction) return FailOwn(kOwnTransaction, "Keine Transaktion aktiv.");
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
  if (!c.in_transaction) return FailOwn(kOwnTransaction, "Keine Transaktion aktiv.");
  int rc = Exec(c.db, "ROLLBACK");
  c.in_transaction = false;
  ++c.generation;
  // The versions the files remember for their current records may be ahead of disk now.
  for (DataFile* f : c.files) f->impl_->RefreshVersion();
  DetachUnused();
  return rc == SQLITE_OK ? Ok() : SqliteFail(c.db, rc);
}

bool InTransaction() { return Conn().in_transaction; }

// ---------------------------------------------------------------------------------------------

bool FileExists(std::string_view name) {
  struct stat st;
  return ::stat(std::string(name).c_str(), &st) == 0;
}

int CopyDataFile(std::string_view from, std::string_view to) {
  const std::string src = Absolute(from), dst = Absolute(to);
  if (!FileExists(src)) return Fail(kErrFileNotFound);
  if (Conn().by_path.count(dst)) return Fail(kErrAlreadyOpen);
  int journal_byte = 0;
  bool empty = false;
  if (!HasSqliteHeader(src, &journal_byte, &empty))
    return FailOwn(kOwnNotOurs, "Die Datei " + src + " ist keine Datendatei dieses Programms.");
  if (FileExists(dst) && !HasSqliteHeader(dst, &journal_byte, &empty) && !empty)
    return FailOwn(kOwnNotOurs, "Die Datei " + dst + " ist keine Datendatei dieses Programms.");
  sqlite3* in = nullptr;
  sqlite3* out = nullptr;
  auto done = [&](int r) {
    sqlite3_close_v2(in);
    sqlite3_close_v2(out);
    return r;
  };
  int rc = sqlite3_open_v2(src.c_str(), &in, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) return done(SqliteFail(in, rc));
  rc = sqlite3_open_v2(dst.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return done(SqliteFail(out, rc));
  sqlite3_busy_timeout(in, kBusyMillis);
  sqlite3_busy_timeout(out, kBusyMillis);
  Exec(out, "PRAGMA synchronous=FULL");
  sqlite3_backup* b = sqlite3_backup_init(out, "main", in, "main");
  if (!b) return done(SqliteFail(out, sqlite3_errcode(out)));
  rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return done(SqliteFail(out, rc));
  return done(Ok());
}

int RemoveDataFile(std::string_view name) {
  const std::string path = Absolute(name);
  if (!FileExists(path)) return Fail(kErrFileNotFound);
  if (Conn().by_path.count(path)) return Fail(kErrAlreadyOpen);
  if (::unlink(path.c_str()) != 0) return errno == EACCES || errno == EPERM ? Fail(kErrAccessDenied)
                                                                         : Fail(kErrDriver, std::to_string(errno), std::strerror(errno));
  // A journal left beside it would otherwise be played into a new file of the same name.
  ::unlink((path + "-journal").c_str());
  return Ok();
}

void InjectWriteFault(int nth_write, WriteFault fault) {
  g_fault_nth = nth_write;
  g_fault_kind = fault;
  g_fault_count = 0;
}

int WritesCounted() { return g_fault_count; }

}  // namespace razazo
