// The calculation list ("ÜBERSICHT  KALKULATIONEN ") on a small and a large `kalk` file, driven
// headless as a person would: opening it from nothing, Page Down, End, Home, a locator jump (a
// typed letter) and a thumb drag to 50 %. For each: the records the list read from its view
// (the page plus a constant, whatever the file holds) and the wall time per operation; beside
// it the same page read with plain prepared SQLite statements (keyset paging over the same
// index) in the same run. Files are built once in the directory and kept.
// Usage: list_bench [directory] [small] [large]   (defaults: list_bench_data 10000 1000000)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/dictionary.h"
#include "app/startup.h"
#include "bench/bench_support.h"
#include "calc/browsekalk.h"
#include "framework/window/procedure.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/headless.h"
#include "platform/view.h"

using namespace razazo;

namespace {

using bench::Clock;
using bench::Ms;

void Die(const char* what) { bench::DieWithFileError("list_bench", what); }

// Names a workshop's records carry, umlauts and ß included, so the key values spread over the
// whole alphabet the way German customer and job names do.
std::string VariedName(std::mt19937& rng, int i) {
  static const char* const kStems[] = {"Adler",
                                       "\xC4rger",
                                       "Bauer",
                                       "B\xFC"
                                       "chner",
                                       "Christ",
                                       "Dahl",
                                       "Ebert",
                                       "Fischer",
                                       "Gro\xDF",
                                       "Hahn",
                                       "Ilg",
                                       "Jung",
                                       "Koch",
                                       "K\xF6hler",
                                       "Lang",
                                       "Meier",
                                       "M\xFCller",
                                       "Nagel",
                                       "Otto",
                                       "\xD6zkan",
                                       "Peters",
                                       "Quast",
                                       "Roth",
                                       "Schulz",
                                       "Stra\xDF"
                                       "e",
                                       "Thiel",
                                       "Ulrich",
                                       "\xDC"
                                       "bel",
                                       "Vogel",
                                       "Weber",
                                       "Xaver",
                                       "Yilmaz",
                                       "Zeller"};
  const std::string& stem = kStems[rng() % (sizeof kStems / sizeof kStems[0])];
  char buf[24];
  std::snprintf(buf, sizeof buf, " %06d", i);
  return (rng() % 2 ? stem : Cp1252Upper(stem)) + buf;
}

void Build(const std::string& dir, int records) {
  std::filesystem::create_directories(dir);
  if (std::filesystem::exists(dir + "/kalk.tps")) return;
  std::fprintf(stderr, "list_bench: building %s/kalk.tps with %d records...\n", dir.c_str(),
               records);
  const RecordLayout& l = KalkLayout();
  RecordBuffer r(l);
  DataFile f(l, r, dir + "/kalk.tps");  // a name of its own: the program's files stay closed
  if (f.Create() != kErrNone || f.Open() != kErrNone) Die("create");
  std::mt19937 rng(20261213);
  for (int start = 0; start < records; start += 10000) {
    if (Logout(1, {&f}) != kErrNone) Die("logout");
    for (int i = start; i < std::min(records, start + 10000); ++i) {
      r.Clear();
      char id[24];
      std::snprintf(id, sizeof id, "KA%013d", i);
      r.SetText(l.FieldIndex("KALKID"), id);
      r.SetText(l.FieldIndex("KALKBEZ"), "Schild " + std::to_string(i % 977));
      r.SetText(l.FieldIndex("FRID"), VariedName(rng, i));
      r.SetText(l.FieldIndex("LOID"), VariedName(rng, i));
      r.SetReal(l.FieldIndex("EST"), 100 + i % 900);
      r.SetReal(l.FieldIndex("KGESP"), 12.5 + i % 1000);
      if (f.Add() != kErrNone) Die("add");
    }
    if (Commit() != kErrNone) Die("commit");
  }
  f.Close();
}

struct Measure {
  double ms = 0;       // per operation
  double records = 0;  // read from the view per operation
};

// One operation `n` times on the open list; `prepare` (untimed) runs before each.
template <typename Op, typename Prep>
Measure Time(HeadlessDriver& d, int n, Prep prepare, Op op) {
  double total = 0;
  int64_t read = 0;
  for (int i = 0; i < n; ++i) {
    prepare(i);
    d.Settle();
    int64_t before = View::RecordsRead();
    auto t0 = Clock::now();
    std::string why = op(i);
    d.Settle();
    total += Ms(Clock::now() - t0);
    read += View::RecordsRead() - before;
    if (!why.empty()) {
      std::fprintf(stderr, "list_bench: %s\n", why.c_str());
      std::exit(1);
    }
  }
  return {total / n, static_cast<double>(read) / n};
}

// The same pages with plain statements over the FRID key's index: top, next page, bottom.
struct PlainPages {
  double top_ms = 0, next_ms = 0, bottom_ms = 0;
};

PlainPages Plain(const std::string& path, int page, int n) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "list_bench: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  std::string cols = "recno, KALKBEZ, EST, EFL, KSTP, KGESP, SURP, ASKG, U_FRID";
  sqlite3_stmt* top = bench::PrepareOrDie(
      "list_bench", db,
      "SELECT " + cols + " FROM records ORDER BY U_FRID, recno LIMIT " + std::to_string(page));
  sqlite3_stmt* next = bench::PrepareOrDie(
      "list_bench", db,
      "SELECT " + cols + " FROM records WHERE (U_FRID, recno) > (?1, ?2) ORDER BY U_FRID, recno " +
          "LIMIT " + std::to_string(page));
  sqlite3_stmt* bottom = bench::PrepareOrDie(
      "list_bench", db,
      "SELECT " + cols + " FROM records ORDER BY U_FRID DESC, recno DESC LIMIT " +
          std::to_string(page));
  std::string last_key;
  int64_t last_recno = 0;
  auto run = [&](sqlite3_stmt* s) {
    std::vector<std::string> texts;
    while (sqlite3_step(s) == SQLITE_ROW) {
      last_recno = sqlite3_column_int64(s, 0);
      texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
      for (int c = 2; c <= 7; ++c) (void)sqlite3_column_double(s, c);
      last_key = reinterpret_cast<const char*>(sqlite3_column_text(s, 8));
    }
    sqlite3_reset(s);
  };
  PlainPages out;
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    run(top);
    out.top_ms += Ms(Clock::now() - t0);
    t0 = Clock::now();
    sqlite3_bind_text(next, 1, last_key.data(), static_cast<int>(last_key.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(next, 2, last_recno);
    run(next);
    out.next_ms += Ms(Clock::now() - t0);
    t0 = Clock::now();
    run(bottom);
    out.bottom_ms += Ms(Clock::now() - t0);
  }
  sqlite3_finalize(top);
  sqlite3_finalize(next);
  sqlite3_finalize(bottom);
  sqlite3_close(db);
  out.top_ms /= n;
  out.next_ms /= n;
  out.bottom_ms /= n;
  return out;
}

struct Result {
  int records = 0;
  int page = 0;
  Measure open, page_down, bottom, top, locator, thumb;
  PlainPages plain;
};

Result Run(const std::string& dir, int records) {
  const std::string cwd = std::filesystem::current_path().string();
  if (chdir(dir.c_str()) != 0) Die("chdir");
  Result res;
  res.records = records;
  {
    HeadlessDriver d;
    if (!StartUp()) Die("startup");
    constexpr int kRuns = 20;
    // Opening: the list from nothing to its first page shown, then closed again.
    res.open = Time(
        d, kRuns, [&](int) {},
        [&](int) {
          d.Start([] { CallProcedure("Browsekalk", RequestNone); }, "Browsekalk");
          return d.UseWindow("ÜBERSICHT  KALKULATIONEN");
        });
    // Each opening above left a list open: close all but the last.
    for (int i = 1; i < kRuns; ++i) {
      d.UseWindow("ÜBERSICHT  KALKULATIONEN");
      d.Press(kCalcListClose);
      d.Settle();
    }
    if (std::string why = d.UseWindow("ÜBERSICHT  KALKULATIONEN"); !why.empty()) {
      std::fprintf(stderr, "list_bench: %s\n", why.c_str());
      std::exit(1);
    }
    auto key = [&](int code) { return d.Key(code, kCalcList); };
    res.page_down = Time(
        d, kRuns,
        [&](int i) {
          if (i == 0) key(kKeyHome);
        },
        [&](int) { return key(kKeyPgDn); });
    res.bottom = Time(
        d, kRuns, [&](int) { key(kKeyHome); }, [&](int) { return key(kKeyEnd); });
    res.top = Time(
        d, kRuns, [&](int) { key(kKeyEnd); }, [&](int) { return key(kKeyHome); });
    static const char kLetters[] = "mszkbuwh";
    res.locator = Time(
        d, kRuns, [&](int) { key(kKeyHome); }, [&](int i) { return key(kLetters[i % 8]); });
    res.thumb = Time(
        d, kRuns, [&](int) { key(kKeyHome); }, [&](int) { return d.DragThumb(kCalcList, 50); });
    Window* w = nullptr;
    for (Window* open : WindowSystem::Get().OpenWindows())
      if (&open->layout() == &brims029()) w = open;
    res.page = w ? static_cast<int>(w->control(kCalcList).rows.size()) : 0;
    d.Press(kCalcListClose);
    d.Settle();
  }
  ShutDown();
  res.plain = Plain("kalk.tps", res.page, 20);
  if (chdir(cwd.c_str()) != 0) Die("chdir back");
  return res;
}

void Print(const Result& r) {
  std::printf("%d records, page of %d rows\n", r.records, r.page);
  auto line = [](const char* what, const Measure& m, double plain) {
    if (plain > 0)
      std::printf("  %-18s %8.3f ms  %6.1f records read   plain SQLite %7.3f ms (%.2fx)\n", what,
                  m.ms, m.records, plain, m.ms / plain);
    else
      std::printf("  %-18s %8.3f ms  %6.1f records read\n", what, m.ms, m.records);
  };
  line("open list", r.open, r.plain.top_ms);
  line("page down", r.page_down, r.plain.next_ms);
  line("bottom (End)", r.bottom, r.plain.bottom_ms);
  line("top (Home)", r.top, r.plain.top_ms);
  line("locator jump", r.locator, r.plain.next_ms);
  line("thumb to 50 %", r.thumb, r.plain.next_ms);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string dir = argc > 1 ? argv[1] : "list_bench_data";
  const int small = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int large = argc > 3 ? std::atoi(argv[3]) : 1000000;
  const std::string small_dir = dir + "/" + std::to_string(small);
  const std::string large_dir = dir + "/" + std::to_string(large);
  Build(small_dir, small);
  Build(large_dir, large);
  Result a = Run(small_dir, small);
  Result b = Run(large_dir, large);
  Print(a);
  Print(b);
  auto ratio = [](const char* what, const Measure& x, const Measure& y) {
    std::printf("  %-18s large/small %.2fx\n", what, y.ms / x.ms);
  };
  std::printf("time at %d records against %d:\n", large, small);
  ratio("open list", a.open, b.open);
  ratio("page down", a.page_down, b.page_down);
  ratio("bottom (End)", a.bottom, b.bottom);
  ratio("top (Home)", a.top, b.top);
  ratio("locator jump", a.locator, b.locator);
  ratio("thumb to 50 %", a.thumb, b.thumb);
  return 0;
}
