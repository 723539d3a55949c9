/*
 * Wraps SQLite's default VFS so that tests can make a chosen write fail or end the process. Every
 * VFS and file call is passed straight to the default VFS, except xWrite. xWrite counts each write
 * across all files of the connection and acts when the count reaches the configured number. The
 * wrapper is registered once, on first use, and never as the default VFS. It only takes part when
 * the driver's connection hook, installed by InjectWriteFault, returns its name as the connection
 * opens.
 */
#include "tests/support/driver_fault.h"

#include <sqlite3.h>
#include <unistd.h>

#include <csignal>

#include "platform/file_driver.h"

namespace razazo {

namespace {

// base must stay the first member so that SQLite's sqlite3_file pointer can be cast back to
// FaultFile. real points at the default VFS's own file object, which lives in the same allocation
// right behind this struct.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

// Number of the write that fails, counting from 1; 0 means no fault. g_fault_count is one counter
// shared by every file the connection opens, so journal writes count as well.
int g_fault_nth = 0;
WriteFault g_fault_kind = WriteFault::kFail;
int g_fault_count = 0;
sqlite3_vfs g_fault_vfs;
sqlite3_io_methods g_fault_io;

// pAppData is set at registration to the default VFS, which every forwarding function below calls.
sqlite3_vfs* Root() { return static_cast<sqlite3_vfs*>(g_fault_vfs.pAppData); }
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

int FClose(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int FRead(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
  return Real(f)->pMethods->xRead(Real(f), p, n, o);
}
// The counter goes up before the check. With nth 3, the first two writes reach the disk and the
// third returns SQLITE_IOERR_WRITE without writing. Writes after it reach the disk again, because
// the count has moved past nth.
int FWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  ++g_fault_count;
  if (g_fault_nth > 0 && g_fault_count == g_fault_nth) {
    // SIGKILL cannot be caught, so no destructor or SQLite rollback runs. The disk is left exactly
    // as the earlier writes left it.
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

// SQLite allocates szOsFile bytes for each file, and that size includes the default VFS's size.
// This makes f + 1 the start of the space for the real file object.
int VOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
  auto* f = reinterpret_cast<FaultFile*>(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  int rc = Root()->xOpen(Root(), name, f->real, flags, out);
  // A null pMethods, when the inner open failed or set no methods, keeps SQLite from calling
  // FClose on a file that the default VFS never opened.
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

// The default VFS in place at the first call is captured as the target of all forwarding. The
// static flag makes later calls return the name without registering again.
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
    // Version 2 includes xCurrentTimeInt64, which is filled below. Passing 0 as the second
    // argument of sqlite3_vfs_register keeps this VFS from becoming the default.
    g_fault_vfs.iVersion = 2;
    // Reserves room for the wrapper plus the default VFS's file object behind it, as VOpen
    // expects.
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

// Asked by the driver whenever its connection opens: the count starts there.
const char* ConnectionVfs() {
  // The count is reset on every open, so that nth counts from the first write of this connection.
  g_fault_count = 0;
  return g_fault_nth > 0 ? FaultVfsName() : nullptr;
}

}  // namespace

// The hook stays installed even after a call with 0. From then on ConnectionVfs returns nullptr,
// so the connection opens without the wrapper.
void InjectWriteFault(int nth_write, WriteFault fault) {
  g_fault_nth = nth_write;
  g_fault_kind = fault;
  g_fault_count = 0;
  SetConnectionVfsHook(ConnectionVfs);
}

// Stays 0 while injection is off, because then no connection uses FWrite.
int WritesCounted() { return g_fault_count; }

}  // namespace razazo
