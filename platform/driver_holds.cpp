// This station and the records it holds. A hold is a row of "razazo_holds" naming the station
// (host, process and its start time, so that a hold of a process that is gone can be told from
// a live one even when the process number is reused).
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>

#include "platform/driver_internal.h"

namespace razazo {

namespace driver {

namespace {

// Passing one byte less than the buffer keeps its last byte zero, so a truncated name still ends.
// A failure gives "?".
std::string HostName() {
  char buf[256] = {0};
  if (gethostname(buf, sizeof buf - 1) != 0) return "?";
  return buf;
}

}  // namespace

// Parses /proc/<pid>/stat and returns -1 when it cannot be read or parsed far enough. The command
// name in parentheses may hold spaces and ')', so the fields are taken after the last ')'.
int64_t ProcessStart(int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  // Fields after the command name start with field 3 (state); the start time is field 22.
  std::string rest = line.substr(close + 2);
  // close + 2 skips ") "; the loop then passes 19 spaces to reach field 22.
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

// Cached per process id: a forked child sees a new getpid() and looks up its own start.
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

}  // namespace driver

using driver::Fail;
using driver::Ok;
using driver::SqliteFail;
using driver::Use;

// An own hold, or one of a gone station, does not count. On an SQLite failure the answer is false,
// with *error set.
bool DataFile::Impl::HeldByOther(int64_t recno, int* error) {
  *error = kErrNone;
  sqlite3_bind_int64(hold_read, 1, recno);
  Use use(hold_read);
  int rc = sqlite3_step(hold_read);
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) {
    *error = SqliteFail(db(), rc);
    return false;
  }
  std::string who = driver::ColumnString(hold_read, 0);
  std::string host = driver::ColumnString(hold_read, 1);
  int64_t pid = sqlite3_column_int64(hold_read, 2);
  int64_t started = sqlite3_column_int64(hold_read, 3);
  int64_t since = sqlite3_column_int64(hold_read, 4);
  if (who == station) return false;
  return !StationGone(host, pid, started, since);
}

bool DataFile::Impl::StationGone(const std::string& host, int64_t pid, int64_t started,
                                 int64_t since) const {
  // On this host, a hold is gone when its process is not running (-1) or was started at a time
  // other than the one the hold names.
  if (host == driver::MyHost()) return driver::ProcessStart(pid) != started;
  // Another host's hold counts as gone only once it is older than recover_minutes_, and never when
  // that is 0 or less. Example: 30 minutes and a hold 1000 s old give 1000 > 1800, false, so the
  // hold is live.
  return file.recover_minutes_ > 0 && driver::Now() - since > int64_t{file.recover_minutes_} * 60;
}

// Parameters 1 to 6 are record, station, host, process, start time and time taken.
void DataFile::Impl::BindHolder(sqlite3_stmt* s, int64_t recno) {
  sqlite3_bind_int64(s, 1, recno);
  sqlite3_bind_text(s, 2, station.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 3, driver::MyHost().c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 4, ::getpid());
  sqlite3_bind_int64(s, 5, driver::MyStart());
  sqlite3_bind_int64(s, 6, driver::Now());
}

// Up to three rounds of insert, look and take over. A round repeats when the hold vanished, or
// another station took it, in between.
int DataFile::Impl::TryHold(int64_t recno) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    BindHolder(hold_insert, recno);
    int rc;
    {
      Use use(hold_insert);
      rc = sqlite3_step(hold_insert);
    }
    if (rc != SQLITE_DONE) return SqliteFail(db(), rc);
    // A step that adds no row means the record already has a hold.
    if (sqlite3_changes(db()) == 1) {
      ++driver::Conn().holds_taken;
      took_holds = true;
      return kErrNone;
    }
    // Someone has it: ourselves, a live station, or one that is gone.
    sqlite3_bind_int64(hold_read, 1, recno);
    std::string who, host;
    int64_t pid = 0, started = 0, since = 0;
    {
      Use use(hold_read);
      rc = sqlite3_step(hold_read);
      if (rc == SQLITE_DONE) continue;  // released meanwhile
      if (rc != SQLITE_ROW) return SqliteFail(db(), rc);
      who = driver::ColumnString(hold_read, 0);
      host = driver::ColumnString(hold_read, 1);
      pid = sqlite3_column_int64(hold_read, 2);
      started = sqlite3_column_int64(hold_read, 3);
      since = sqlite3_column_int64(hold_read, 4);
    }
    // Our own hold counts as taken again; holds_taken is not raised, since nothing new was taken.
    if (who == station) {
      took_holds = true;
      return kErrNone;
    }
    if (!StationGone(host, pid, started, since)) return kErrRecordHeld;
    BindHolder(hold_takeover, recno);
    // Binding the old station as ?7 lets the takeover change the row only while that station still
    // has it. 0 changes means another station got there first.
    sqlite3_bind_text(hold_takeover, 7, who.c_str(), -1, SQLITE_TRANSIENT);
    {
      Use use(hold_takeover);
      rc = sqlite3_step(hold_takeover);
    }
    if (rc != SQLITE_DONE) return SqliteFail(db(), rc);
    if (sqlite3_changes(db()) == 1) {
      ++driver::Conn().holds_taken;
      took_holds = true;
      return kErrNone;
    }
  }
  return kErrRecordHeld;
}

int DataFile::Impl::ReleaseHold() {
  if (file.held_recno_ == kNoRecord) return kErrNone;
  sqlite3_bind_int64(hold_release, 1, file.held_recno_);
  sqlite3_bind_text(hold_release, 2, station.c_str(), -1, SQLITE_TRANSIENT);
  Use use(hold_release);
  int rc = sqlite3_step(hold_release);
  // held_recno_ is cleared even when the delete fails.
  file.held_recno_ = kNoRecord;
  return rc == SQLITE_DONE ? kErrNone : SqliteFail(db(), rc);
}

int DataFile::Impl::CheckNotHeld() {
  // Inside a transaction that has this file write-locked, one look at the whole table answers
  // for every record until a station of this process takes a hold.
  driver::Connection& c = driver::Conn();
  // The answer is cached by serial and holds_taken; while neither moves, the table is not read
  // again.
  if (c.in_transaction && locked_in == c.transaction_serial) {
    if (free_of_holds_in == c.transaction_serial && free_of_holds_taken == c.holds_taken)
      return kErrNone;
    sqlite3_bind_text(hold_others, 1, station.c_str(), -1, SQLITE_TRANSIENT);
    Use use(hold_others);
    int rc = sqlite3_step(hold_others);
    if (rc == SQLITE_DONE) {
      free_of_holds_in = c.transaction_serial;
      free_of_holds_taken = c.holds_taken;
      return kErrNone;
    }
    // A row means some other station holds a record of this file, so only the current record's own
    // hold is checked below.
    if (rc != SQLITE_ROW) return SqliteFail(db(), rc);
  }
  int err;
  bool held = HeldByOther(file.recno_, &err);
  if (err) return err;
  return held ? Fail(kErrRecordHeld) : kErrNone;
}

// Arms a HOLD for the next read only; a negative wait becomes 0, which means a single try.
int DataFile::Hold(int seconds) {
  RAZAZO_REQUIRE_OPEN();
  hold_armed_ = true;
  hold_wait_seconds_ = std::max(0, seconds);
  return Ok();
}

int DataFile::Release() {
  RAZAZO_REQUIRE_OPEN();
  // Also drops a HOLD that is armed but not yet used.
  hold_armed_ = false;
  int r = impl_->ReleaseHold();
  return r ? r : Ok();
}

int DataFile::Watch() {
  RAZAZO_REQUIRE_OPEN();
  watch_armed_ = true;
  return Ok();
}

}  // namespace razazo
