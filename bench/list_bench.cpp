// The calculation list ("ÜBERSICHT  KALKULATIONEN ") on a small and a large `kalk` file, driven
// headless as a person would: opening it from nothing, Page Down, End, Home, a locator jump (a
// typed letter) and a thumb drag to 50 %. For each: the records the list read from its view
// (the page plus a constant, whatever the file holds) and the wall time per operation. Beside
// them the pages the list reads (first, next, last, from a key value on) through its view and
// through plain prepared SQLite statements over the same index, in the same run. Files are
// built once in the directory and kept.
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

// The pages a list reads, through the view the list reads them with and through plain
// statements over the same index (keyset paging, every column decoded): the first page, the
// next one, the last one, and the page from a key value on (a locator jump or a thumb drag).
struct Pages {
  double top_ms = 0, next_ms = 0, bottom_ms = 0, seek_ms = 0;
};

Pages PlainPages(const std::string& path, int page, int n) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "list_bench: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  const std::string limit = " LIMIT " + std::to_string(page);
  auto prepare = [&](const std::string& sql) { return bench::PrepareOrDie("list_bench", db, sql); };
  sqlite3_stmt* top = prepare("SELECT * FROM records ORDER BY U_FRID, recno" + limit);
  sqlite3_stmt* next = prepare(
      "SELECT * FROM records WHERE (U_FRID, recno) > (?1, ?2) ORDER BY U_FRID, recno" + limit);
  sqlite3_stmt* bottom = prepare("SELECT * FROM records ORDER BY U_FRID DESC, recno DESC" + limit);
  sqlite3_stmt* seek =
      prepare("SELECT * FROM records WHERE U_FRID >= ?1 ORDER BY U_FRID, recno" + limit);
  int key_column = -1;
  for (int c = 0; c < sqlite3_column_count(top); ++c)
    if (std::string(sqlite3_column_name(top, c)) == "U_FRID") key_column = c;
  std::string last_key;
  int64_t last_recno = 0;
  auto run = [&](sqlite3_stmt* s) {
    std::vector<std::string> texts;
    while (sqlite3_step(s) == SQLITE_ROW) {
      last_recno = sqlite3_column_int64(s, 0);
      for (int c = 1; c < sqlite3_column_count(s); ++c) {
        if (sqlite3_column_type(s, c) == SQLITE_TEXT)
          texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
        else
          (void)sqlite3_column_double(s, c);
      }
      last_key = reinterpret_cast<const char*>(sqlite3_column_text(s, key_column));
    }
    sqlite3_reset(s);
  };
  Pages out;
  static const char kLetters[] = "MSZKBUWH";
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
    t0 = Clock::now();
    const std::string letter(1, kLetters[i % 8]);
    sqlite3_bind_text(seek, 1, letter.data(), 1, SQLITE_TRANSIENT);
    run(seek);
    out.seek_ms += Ms(Clock::now() - t0);
  }
  for (sqlite3_stmt* s : {top, next, bottom, seek}) sqlite3_finalize(s);
  sqlite3_close(db);
  out.top_ms /= n;
  out.next_ms /= n;
  out.bottom_ms /= n;
  out.seek_ms /= n;
  return out;
}

Pages ViewPages(const std::string& path, int page, int n) {
  const RecordLayout& l = KalkLayout();
  RecordBuffer r(l);
  DataFile f(l, r, path);
  if (f.Open(kAccessReadOnly | kDenyNone) != kErrNone) Die("open for the view");
  View v(f);
  if (v.Open() != kErrNone || v.SetOrder("+UPPER(KAL:FRID)") != kErrNone) Die("view");
  v.SetBuffer(page);
  auto read = [&](bool forward) {
    for (int k = 0; k < page; ++k)
      if ((forward ? v.Next() : v.Previous()) != kErrNone) break;
  };
  Pages out;
  static const char kLetters[] = "MSZKBUWH";
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    r.Clear();
    v.Set(0);
    read(true);
    out.top_ms += Ms(Clock::now() - t0);
    t0 = Clock::now();
    read(true);
    out.next_ms += Ms(Clock::now() - t0);
    t0 = Clock::now();
    r.Clear();
    v.Set(0);
    read(false);
    out.bottom_ms += Ms(Clock::now() - t0);
    t0 = Clock::now();
    r.Clear();
    r.SetText(l.FieldIndex("FRID"), std::string(1, kLetters[i % 8]));
    v.Set(1);
    read(true);
    out.seek_ms += Ms(Clock::now() - t0);
  }
  v.Close();
  f.Close();
  out.top_ms /= n;
  out.next_ms /= n;
  out.bottom_ms /= n;
  out.seek_ms /= n;
  return out;
}

struct Result {
  int records = 0;
  int page = 0;
  Measure open, page_down, bottom, top, locator, thumb;
  Pages plain, view;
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
    auto scroll = [&](int event) { return d.Scroll(kCalcList, event); };
    res.page_down = Time(
        d, kRuns,
        [&](int i) {
          if (i == 0) scroll(kEventScrollTop);
        },
        [&](int) { return scroll(kEventPageDown); });
    res.bottom = Time(
        d, kRuns, [&](int) { scroll(kEventScrollTop); },
        [&](int) { return scroll(kEventScrollBottom); });
    res.top = Time(
        d, kRuns, [&](int) { scroll(kEventScrollBottom); },
        [&](int) { return scroll(kEventScrollTop); });
    // A typed letter: the key code of the capital without Shift is the small letter.
    static const char kLetters[] = "MSZKBUWH";
    res.locator = Time(
        d, kRuns, [&](int) { scroll(kEventScrollTop); },
        [&](int i) { return d.Key(kLetters[i % 8], kCalcList); });
    res.thumb = Time(
        d, kRuns, [&](int) { scroll(kEventScrollTop); },
        [&](int) { return d.DragThumb(kCalcList, 50); });
    Window* w = nullptr;
    for (Window* open : WindowSystem::Get().OpenWindows())
      if (&open->layout() == &brims029()) w = open;
    res.page = w ? static_cast<int>(w->control(kCalcList).rows.size()) : 0;
    d.Press(kCalcListClose);
    d.Settle();
  }
  ShutDown();
  res.plain = PlainPages("kalk.tps", res.page, 50);
  res.view = ViewPages("kalk.tps", res.page, 50);
  if (chdir(cwd.c_str()) != 0) Die("chdir back");
  return res;
}

void Print(const Result& r) {
  std::printf("%d records, page of %d rows\n", r.records, r.page);
  std::printf("  the list, headless, per operation:\n");
  auto line = [](const char* what, const Measure& m) {
    std::printf("    %-16s %8.3f ms  %6.1f records read from its view\n", what, m.ms, m.records);
  };
  line("open list", r.open);
  line("page down", r.page_down);
  line("bottom (End)", r.bottom);
  line("top (Home)", r.top);
  line("locator jump", r.locator);
  line("thumb to 50 %", r.thumb);
  std::printf("  one page through the list's view against plain SQLite:\n");
  auto page = [](const char* what, double view, double plain) {
    std::printf("    %-16s %8.4f ms against %8.4f ms (%.2fx)\n", what, view, plain, view / plain);
  };
  page("first page", r.view.top_ms, r.plain.top_ms);
  page("next page", r.view.next_ms, r.plain.next_ms);
  page("last page", r.view.bottom_ms, r.plain.bottom_ms);
  page("from a key on", r.view.seek_ms, r.plain.seek_ms);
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
