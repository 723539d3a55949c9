// The error state of each runtime thread: what ERRCODE(), FILEERRORCODE() and FILEERRORMSG()
// answer after a statement.
#include <map>
#include <string>

#include "platform/driver_internal.h"
#include "platform/runtime_thread.h"

namespace razazo {

namespace {

// code is what ERRCODE reports; the two texts are reported only while code is kErrDriver.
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

// A thread's entry is made on first use with code 0, so a thread that never failed reads kErrNone.
ErrorState& State() { return States()[CurrentThread()]; }

}  // namespace

namespace driver {

// Every call overwrites all three members, so Ok() also clears an earlier driver code and message.
int Fail(int code, std::string driver_code, std::string driver_message) {
  ErrorState& s = State();
  s.code = code;
  s.driver_code = std::move(driver_code);
  s.driver_message = std::move(driver_message);
  return code;
}

int SqliteFail(sqlite3* db, int rc) {
  // Without a connection, rc stands in for the extended code and the message comes from
  // sqlite3_errstr.
  int ext = db ? sqlite3_extended_errcode(db) : rc;
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
    return Fail(kErrDuplicateKey);
  if (ext == SQLITE_CORRUPT_INDEX) return Fail(kErrKeysInvalid);
  // The low byte of an extended code is its primary code, so every kind of busy maps to
  // kErrFileBusy.
  if ((rc & 0xff) == SQLITE_BUSY || (ext & 0xff) == SQLITE_BUSY) return Fail(kErrFileBusy);
  if ((rc & 0xff) == SQLITE_READONLY) return Fail(kErrAccessDenied);
  // Anything not mapped above keeps SQLite's extended code and message for FILEERRORCODE and
  // FILEERRORMSG.
  return Fail(kErrDriver, std::to_string(ext), msg);
}

}  // namespace driver

int ERRCODE() { return State().code; }
std::string ERROR() { return ErrorText(ERRCODE()); }
std::string FILEERRORCODE() {
  return State().code == kErrDriver ? State().driver_code : std::string();
}
std::string FILEERRORMSG() {
  return State().code == kErrDriver ? State().driver_message : std::string();
}

std::string ErrorText(int code) {
  switch (code) {
    case kErrNone:
      return "";
    case kErrFileNotFound:
      return "File Not Found";
    case kErrAccessDenied:
      return "Access Denied";
    case kErrNoRecords:
      return "Record Not Available";
    case kErrDuplicateKey:
      return "Creates Duplicate Key";
    case kErrRecordHeld:
      return "Record Is Already Held";
    case kErrKeysInvalid:
      return "Invalid Key File";
    case kErrAlreadyOpen:
      return "File Is Already Open";
    case kErrNotSupported:
      return "Function Not Supported";
    case kErrRecordChanged:
      return "Record Changed By Another Station";
    case kErrDriver:
      return "File System Error";
    case kErrFileBusy:
      return "File Busy: Another Station Is Writing It";
    // A code without a case here gives "Error " followed by its number.
    default:
      return "Error " + std::to_string(code);
  }
}

void SetFileError(int code, std::string driver_code, std::string driver_message) {
  driver::Fail(code, std::move(driver_code), std::move(driver_message));
}

}  // namespace razazo
