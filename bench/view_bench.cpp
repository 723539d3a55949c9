// Views beside plain prepared SQLite statements doing the same work, on an `akalk` file of
// 1,000,000 positions spread over 100,000 orders (ten each, far apart in the file; built once in
// the working directory and kept):
//   - the positions of one order through the view manager's parent range, as the order form's
//     list reads them (range filter "UPPER(AKA:AUFID) = UPPER('...')" in AKA:Keyauf order);
//   - a filtered view in record order, equality on a text field without key
//     ("AKA:ETBEZ = '...'", one record in 200), read page by page.
// CPU time per page of up to 25 records. Usage: view_bench [directory] [orders] [range-only]
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/dictionary.h"
#include "bench/bench_support.h"
#include "framework/data/file_manager.h"
#include "framework/data/view_manager.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/view.h"

using namespace razazo;

namespace {

constexpr int kRecords = 1000000;
constexpr int kOrders = 100000;
constexpr int kShapes = 200;
constexpr int kPage = 25;

using bench::Clock;
using bench::Ms;
double CpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void Die(const char* what) { bench::DieWithFileError("view_bench", what); }

const RecordLayout& L() { return AkalkLayout(); }
int F(const char* name) { return L().FieldIndex(name); }

std::string OrderId(int order) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "AI%013d", order);
  return buf;
}
std::string Shape(int shape) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Rund %d cm durchm", shape);
  return buf;
}

void FillPosition(RecordBuffer& r, int i) {
  r.Clear();
  char buf[32];
  std::snprintf(buf, sizeof buf, "AK%013d", i);
  r.SetText(F("KALKID"), buf);
  r.SetText(F("AUFID"), OrderId(i % kOrders));
  r.SetText(F("ETBEZ"), Shape((i / 7) % kShapes));
  r.SetReal(F("EST"), 100 + i % 900);
  r.SetReal(F("ETK"), 5);
  r.SetReal(F("EFL"), 19.63495625);
  r.SetReal(F("DOMH"), 1.4);
  r.SetReal(F("KGESP"), 123.45);
}

// Plain statements decode into a record image the way the driver does, so both sides do the
// same work.
void Decode(sqlite3_stmt* s, std::vector<uint8_t>& image) {
  int col = 2;
  for (const Field& f : L().fields()) {
    uint8_t* p = image.data() + f.offset;
    switch (f.type) {
      case FieldType::kString: {
        int n = std::min(sqlite3_column_bytes(s, col), f.bytes);
        const unsigned char* t = sqlite3_column_text(s, col);
        if (t) std::memcpy(p, t, n);
        std::memset(p + n, ' ', f.bytes - n);
        break;
      }
      case FieldType::kReal: {
        double d = sqlite3_column_double(s, col);
        std::memcpy(p, &d, 8);
        break;
      }
      case FieldType::kSReal: {
        float d = static_cast<float>(sqlite3_column_double(s, col));
        std::memcpy(p, &d, 4);
        break;
      }
      case FieldType::kDecimal: {
        std::memset(p, 0, f.bytes);
        int64_t v = std::llround(std::fabs(sqlite3_column_double(s, col)) * 100);
        for (int i = f.bytes * 2 - 1; i >= 1 && v > 0; --i, v /= 10)
          p[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? (v % 10) << 4 : v % 10);
        break;
      }
      default: {
        int32_t v = static_cast<int32_t>(sqlite3_column_int64(s, col));
        std::memcpy(p, &v, 4);
      }
    }
    ++col;
  }
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  return bench::PrepareOrDie("view_bench", db, sql);
}

void Report(const char* what, double view_ms, double plain_ms) {
  std::printf("%-58s view %8.4f ms   plain %8.4f ms   ratio %.2f\n", what, view_ms, plain_ms,
              view_ms / plain_ms);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? argv[1] : "view_bench_data";
  int orders = argc > 2 ? std::atoi(argv[2]) : 2000;
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  // Build the positions once with the driver directly.
  {
    RecordBuffer r(L());
    DataFile file(L(), r);
    if (file.Open() == kErrFileNotFound) {
      if (file.Create() || file.Open()) Die("create");
    } else if (ERRCODE()) {
      Die("open");
    }
    if (file.Records() < kRecords) {
      std::printf("building %d positions ...\n", kRecords);
      auto t0 = Clock::now();
      for (int i = static_cast<int>(file.Records()); i < kRecords;) {
        if (Logout(10, {&file})) Die("logout");
        for (int n = 0; n < 50000 && i < kRecords; ++n, ++i) {
          FillPosition(r, i);
          if (file.Add()) Die("add");
        }
        if (Commit()) Die("commit");
      }
      std::printf("built in %.1f s\n", Ms(Clock::now() - t0) / 1000);
    }
    file.Close();
  }

  GlobalErrors().Initialize();
  SetUpDataFiles();
  RelationManager& auf = RelationOf(AuftragLayout());
  RelationManager& aka = RelationOf(AkalkLayout());
  if (auf.Open() != SeverityNone) Die("open auftrag");
  if (AkalkAccess().EnsureOpen() != SeverityNone) Die("open akalk");

  sqlite3* plain = nullptr;
  if (sqlite3_open_v2("akalk.tps", &plain, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    Die("plain open");
  std::string cols = AkalkAccess().DATAFILE->RowSelectList();
  std::vector<uint8_t> image(L().size());
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(0, kOrders - 1);
  std::vector<std::string> ids;
  for (int i = 0; i < orders; ++i) ids.push_back(OrderId(pick(rng)));
  std::printf("%d positions, %d orders read, SQLite %s\n", kRecords, orders, sqlite3_libversion());

  // Each side runs once to warm the caches, then once timed.
  // Timed in CPU time of the process (user and system, page reads from the OS included), so
  // that other programs busy on the machine do not blur the comparison.
  auto measure = [](auto&& run) {
    run();
    double t0 = CpuMs();
    int got = run();
    return std::make_pair(CpuMs() - t0, got);
  };

  // --- Positions of one order through a parent range --------------------------------------------
  {
    View view(*AkalkAccess().DATAFILE);
    ViewManager vm;
    vm.Initialize(view, aka);
    vm.PAGESIZE = kPage;
    vm.AddOrder(L().KeyIndex("Keyauf"));
    vm.AddParentRange(aka, auf);
    AuftragRecord().SetText("AUFID", ids[0]);
    vm.Open();
    auto [view_ms, got] = measure([&] {
      int n_read = 0;
      for (const std::string& id : ids) {
        AuftragRecord().SetText("AUFID", id);
        vm.RefreshRangeIfChanged();
        vm.RestartAtTop();
        for (int n = 0; n < kPage && vm.Next() == SeverityNone; ++n) ++n_read;
      }
      return n_read;
    });
    vm.Close();
    vm.Shutdown();

    sqlite3_stmt* s = Prepare(plain, "SELECT " + cols +
                                         " FROM records WHERE U_AUFID = ?1 ORDER BY U_AUFID, recno"
                                         " LIMIT 25");
    auto [plain_ms, plain_got] = measure([&] {
      int n_read = 0;
      for (const std::string& id : ids) {
        std::string key = Cp1252Upper(id);
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) {
          Decode(s, image);
          ++n_read;
        }
        sqlite3_reset(s);
      }
      return n_read;
    });
    sqlite3_finalize(s);
    if (got != plain_got) std::printf("  (records read differ: %d / %d)\n", got, plain_got);
    Report("positions of one order (parent range, 10 records)", view_ms / orders,
           plain_ms / orders);
  }

  // --- A filtered view, page by page ------------------------------------------------------------
  if (argc <= 3) {
    const int pages = std::max(1, orders / 50);
    const std::string shape = Shape(42);
    View view(*AkalkAccess().DATAFILE);
    if (view.Open()) Die("view open");
    view.SetBuffer(kPage);
    if (view.SetFilter("AKA:ETBEZ = " + QuoteText(shape))) Die("filter");
    auto [view_ms, got] = measure([&] {
      int n_read = 0;
      view.Set(0);
      for (int p = 0; p < pages; ++p)
        for (int n = 0; n < kPage && view.Next() == kErrNone; ++n) ++n_read;
      return n_read;
    });
    view.Close();

    // The same pages by record number, each a fresh statement step from the last one read.
    sqlite3_stmt* s = Prepare(plain, "SELECT " + cols +
                                         " FROM records WHERE ETBEZ = ?1 AND recno > ?2"
                                         " ORDER BY recno LIMIT 25");
    auto [plain_ms, plain_got] = measure([&] {
      int n_read = 0;
      int64_t last = 0;
      for (int p = 0; p < pages; ++p) {
        sqlite3_bind_text(s, 1, shape.data(), static_cast<int>(shape.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, last);
        while (sqlite3_step(s) == SQLITE_ROW) {
          last = sqlite3_column_int64(s, 0);
          Decode(s, image);
          ++n_read;
        }
        sqlite3_reset(s);
      }
      return n_read;
    });
    sqlite3_finalize(s);
    if (got != plain_got) std::printf("  (records read differ: %d / %d)\n", got, plain_got);
    Report("filtered view, text equality without key (page of 25)", view_ms / pages,
           plain_ms / pages);
  }

  sqlite3_close(plain);
  auf.Close();
  ShutDownDataFiles();
  GlobalErrors().Shutdown();
  return 0;
}
