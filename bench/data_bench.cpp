// The file manager beside the bare driver, and the CSV tools, on wage-rate records.
// Usage: data_bench [records]   (default 100000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/data_tools.h"
#include "app/dictionary/dictionary.h"
#include "bench/bench_support.h"
#include "framework/data/error_manager.h"
#include "framework/data/file_manager.h"
#include "framework/data/file_registry.h"
#include "platform/file_driver.h"

using namespace razazo;
namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Fill(RecordBuffer& rec, int i) {
  rec.Clear();
  rec.SetText("LOID", "LI" + std::to_string(i));
  rec.SetText("LBEZ", "Lohnart " + std::to_string(i % 977));
  rec.SetReal("LOMON", i * 1.5);
  rec.Set("LOHN", Value::Dec(Decimal(i % 5000)));
  rec.SetReal("LOMIN", i / 60.0);
}

// Prints the total time and the time per record; for example, 2 s over 100000 records gives 2 *
// 1e6 / 100000 = 20 us.
void Report(const char* what, int n, double seconds) {
  std::printf("%-44s %9.3f s  %8.2f us per record\n", what, seconds, seconds * 1e6 / n);
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  // Makes one directory per process id under the system temp directory and switches into it, so
  // the files land there; the directory is removed at the end.
  fs::path dir = fs::temp_directory_path() / ("razazo-data-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);

  ErrorManager errors;
  errors.Initialize();
  FileRegistry registry;
  RecordBuffer rec(LohnLayout());

  {  // The bare driver, one transaction per 1000 records as a bulk load would.
    DataFile file(LohnLayout(), rec, "bare.tps");
    file.Create();
    file.Open();
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      // Groups the adds into transactions of a thousand: Logout opens one at each multiple of
      // 1000, and Commit closes it at each index ending in 999 or at the last record. For example,
      // n = 2500 gives 0-999, 1000-1999 and 2000-2499.
      if (i % 1000 == 0) Logout(5, {&file});
      Fill(rec, i);
      file.Add();
      if (i % 1000 == 999 || i == n - 1) Commit();
    }
    Report("driver: ADD", n, Seconds(t));
    t = std::chrono::steady_clock::now();
    // Calls Set(1), then reads forward until Next reports an error; the count read is what the
    // time is divided by.
    file.Set(1);
    int count = 0;
    while (file.Next() == kErrNone) ++count;
    Report("driver: NEXT in key order", count, Seconds(t));
    file.Close();
  }
  {  // The same through the file manager.
    DataFile file(LohnLayout(), rec);
    FileManager fm;
    fm.Initialize(file, errors, &registry);
    // Layout keys count from 1, while the file manager's keys count from 0.
    for (const Key& k : LohnLayout().keys()) fm.AddKey(k.number - 1, k.label);
    if (fm.Open() != SeverityNone || fm.EnsureOpen() != SeverityNone)
      bench::DieWithFileError("data_bench", "open");
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      if (i % 1000 == 0) Logout(5, {&file});
      Fill(rec, i);
      if (fm.Insert() != SeverityNone) bench::DieWithFileError("data_bench", "insert");
      if (i % 1000 == 999 || i == n - 1) Commit();
    }
    Report("file manager: Insert", n, Seconds(t));
    t = std::chrono::steady_clock::now();
    file.Set(1);
    int count = 0;
    while (fm.Next() == SeverityNone) ++count;
    Report("file manager: Next in key order", count, Seconds(t));
    t = std::chrono::steady_clock::now();
    // Does at most 10000 lookups, and fewer when n is smaller.
    int gets = n < 10000 ? n : 10000;
    for (int i = 0; i < gets; ++i) {
      // Multiplying by 7919 and reducing mod n spreads the lookups over the file. With n = 100000,
      // i = 13 gives 102947 % 100000 = 2947, which is key LI2947; that key exists because every id
      // below n was inserted.
      rec.SetText("LOID", "LI" + std::to_string((i * 7919) % n));
      if (fm.GetByKey(0) != SeverityNone) bench::DieWithFileError("data_bench", "get");
    }
    Report("file manager: GetByKey", gets, Seconds(t));
    fm.Close();
    fm.Shutdown();
  }
  std::ostringstream csv, err;
  auto t = std::chrono::steady_clock::now();
  ExportDataFile("lohn", "", csv, err);
  Report("export lohn as CSV", n, Seconds(t));
  // The import runs from a fresh subdirectory as the working directory, away from the files
  // written above.
  fs::create_directories(dir / "copy");
  fs::current_path(dir / "copy");
  std::istringstream in(csv.str());
  std::ostringstream out;
  t = std::chrono::steady_clock::now();
  int rc = ImportDataFile("lohn", in, out, err);
  Report("import the CSV in one transaction", n, Seconds(t));
  // Leaves the directory before removing it; the import's result becomes the exit code.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return rc;
}
