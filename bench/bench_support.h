#pragma once
// What the benchmarks that compare the driver with plain SQLite share: wall time in
// milliseconds, and giving up with one clear line on standard error where setting up fails.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_driver.h"

namespace razazo::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Ends the benchmark with the driver's last error; `program` names the binary in the line.
[[noreturn]] inline void DieWithFileError(const char* program, const char* what) {
  std::fprintf(stderr, "%s: %s: %d %s %s\n", program, what, ERRCODE(), ERROR().c_str(),
               FILEERRORMSG().c_str());
  std::exit(1);
}

// A prepared plain statement; ends the benchmark with SQLite's message and the statement.
inline sqlite3_stmt* PrepareOrDie(const char* program, sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n%s\n", program, sqlite3_errmsg(db), sql.c_str());
    std::exit(1);
  }
  return s;
}

}  // namespace razazo::bench
