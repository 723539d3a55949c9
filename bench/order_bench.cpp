// The order windows on a large data set, headless: an `auftrag` file of 100,000 orders and an
// `akalk` file of 1,000,000 positions (ten an order), plus one order of 1,000 positions that
// sorts first by number; built once in the directory and kept. Wall time, medians of the runs:
//   - opening the order list until its first screen shows;
//   - a page down in the list;
//   - switching the list to another sort order (tab);
//   - opening the order of 1,000 positions from the list until the form shows them;
//   - opening the form of a new position (its id is checked against every stored position);
//   - the invoice of the order of 1,000 positions: its pages (reading and laying out), then
//     writing them as a PDF.
// Usage: order_bench [directory] [runs]
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "app/startup.h"
#include "bench/bench_support.h"
#include "calc/upkalkauftg.h"
#include "orders/nbrowauf.h"
#include "orders/nupdauf.h"
#include "orders/order_documents.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/headless.h"
#include "platform/qt/report_painter.h"
#include "platform/window.h"

using namespace razazo;

namespace {

constexpr int kOrders = 100000;
constexpr int kPositionsEach = 10;
constexpr int kBigOrder = 1000;  // positions of the order that sorts first

using bench::Clock;
using bench::Ms;

void Die(const char* what) { bench::DieWithFileError("order_bench", what); }

std::string OrderId(int order) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "AI%013d", order);
  return buf;
}

void Build() {
  {
    RecordBuffer r(AuftragLayout());
    DataFile file(AuftragLayout(), r);
    if (file.Create() || file.Open()) Die("create auftrag");
    const char* towns[] = {"Köln", "München", "Berlin", "Hamburg", "Leipzig"};
    for (int i = 0; i <= kOrders; i += 10000) {
      if (Logout(10, {&file})) Die("logout");
      for (int k = i; k < std::min(i + 10000, kOrders + 1); ++k) {
        r.Clear();
        r.Set("AUFID", Value::Text(OrderId(k)));
        char number[32];
        std::snprintf(number, sizeof number, k == 0 ? "0000-GROSS" : "2026-%06d", k);
        r.Set("ANNR", Value::Text(number));
        r.Set("STATID", Value::Text(k % 3 == 0   ? "Angebot"
                                    : k % 3 == 1 ? "Lieferschein"
                                                 : "Rechnung"));
        r.Set("KUND1", Value::Text("Kunde " + std::to_string(k % 5000)));
        r.Set("STR", Value::Text("Strasse " + std::to_string(k % 977)));
        r.Set("PLZ", Value::Text(std::to_string(10000 + k % 89999)));
        r.Set("ORT", Value::Text(Utf8ToCp1252(towns[k % 5])));
        r.Set("ADAT", Value::Long(80000 + k % 365));
        r.Set("MWST", Value::Real(19));
        r.Set("GEPR", Value::Real(123.45 * kPositionsEach));
        for (const char* flag : {"ANGE", "LIEF", "RECHN"}) r.Set(flag, Value::Text("NEIN"));
        if (file.Add()) Die("add order");
      }
      if (Commit()) Die("commit");
    }
    file.Close();
  }
  RecordBuffer r(AkalkLayout());
  DataFile file(AkalkLayout(), r);
  if (file.Create() || file.Open()) Die("create akalk");
  const int total = kOrders * kPositionsEach + kBigOrder;
  for (int i = 0; i < total; i += 10000) {
    if (Logout(10, {&file})) Die("logout");
    for (int k = i; k < std::min(i + 10000, total); ++k) {
      r.Clear();
      char id[32];
      std::snprintf(id, sizeof id, "AK%013d", k);
      r.Set("KALKID", Value::Text(id));
      // Spread over the orders so that no order's positions lie together in the file.
      int order = k < kOrders * kPositionsEach ? 1 + k % kOrders : 0;
      r.Set("AUFID", Value::Text(OrderId(order)));
      r.Set("ETBEZ", Value::Text("Rund " + std::to_string(1 + k % 9) + "cm durchm"));
      r.Set("EST", Value::Real(100 + k % 900));
      r.Set("KSTP", Value::Real(0.45));
      r.Set("KGESP", Value::Real(123.45));
      r.Set("ASKG", Value::Real(0.125));
      if (file.Add()) Die("add position");
    }
    if (Commit()) Die("commit");
  }
  file.Close();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Check(const std::string& why, const char* what) {
  if (!why.empty()) {
    std::fprintf(stderr, "order_bench: %s: %s\n", what, why.c_str());
    std::exit(1);
  }
}

Window* Find(const WindowLayout& layout) {
  for (Window* w : WindowSystem::Get().OpenWindows())
    if (w->layout().name == layout.name) return w;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? argv[1] : "order_bench_data";
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  std::filesystem::create_directories(dir);
  if (chdir(dir.c_str()) != 0) {
    std::perror("order_bench");
    return 1;
  }
  if (!std::filesystem::exists("akalk.tps")) {
    std::printf("building %d orders and %d positions ...\n", kOrders,
                kOrders * kPositionsEach + kBigOrder);
    Clock::time_point t = Clock::now();
    Build();
    std::printf("built in %.1f s\n", Ms(Clock::now() - t) / 1000);
  }
  HeadlessDriver driver;
  if (!StartUp()) return 1;

  std::vector<double> open, page, tab, big, new_position, close_form;
  for (int run = 0; run < runs; ++run) {
    Clock::time_point t = Clock::now();
    Check(driver.StartNamed("Nbrowauf"), "Nbrowauf");
    Window* list = Find(brims026());
    if (!list || list->control(kOrderList).rows.empty()) Check("keine Zeilen", "list");
    open.push_back(Ms(Clock::now() - t));

    for (int i = 0; i < 20; ++i) {
      t = Clock::now();
      Check(list->UserScroll(kOrderList, kEventPageDown), "page down");
      driver.Settle();
      page.push_back(Ms(Clock::now() - t));
    }
    t = Clock::now();
    Check(list->UserChooseTab(kOrderListSheet, 1 + run % 4), "tab");
    driver.Settle();
    tab.push_back(Ms(Clock::now() - t));

    // The big order sorts first by number: back to the top in number order, then open it.
    Check(list->UserChooseTab(kOrderListSheet, 1), "tab 1");
    driver.Settle();
    Check(list->UserScroll(kOrderList, kEventScrollTop), "top");
    driver.Settle();
    Check(list->UserChooseRow(kOrderList, 1), "row");
    driver.Settle();
    t = Clock::now();
    Check(list->UserPress(kOrderListChange), "Details");
    driver.Settle();
    Window* form = Find(brims028());
    if (!form || form->control(kOrderPositions).rows.empty()) Check("keine Positionen", "form");
    big.push_back(Ms(Clock::now() - t));
    t = Clock::now();
    Check(form->UserPress(kOrderPositionInsert), "Neue Position");
    driver.Settle();
    Window* position = Find(brims027());
    if (!position) Check("keine Positionsmaske", "position");
    new_position.push_back(Ms(Clock::now() - t));
    Check(position->UserPress(kPosCancel), "Abbruch Position");
    driver.Settle();
    t = Clock::now();
    Check(form->UserPress(kOrderCancel), "Abbruch");
    driver.Settle();
    close_form.push_back(Ms(Clock::now() - t));
    Check(list->UserPress(kOrderListClose), "Ende");
    driver.Settle();
  }
  std::printf("order list opened, first screen      %8.2f ms\n", Median(open));
  std::printf("page down in the list                %8.2f ms\n", Median(page));
  std::printf("other sort order (tab)               %8.2f ms\n", Median(tab));
  std::printf("order of %d positions opened       %8.2f ms\n", kBigOrder, Median(big));
  std::printf("new position form (free id checked)  %8.2f ms\n", Median(new_position));
  std::printf("order form cancelled, list reloaded  %8.2f ms\n", Median(close_form));

  // The PDF needs Qt's fonts, never a screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qt_argc = 1;
  char qt_name[] = "order_bench";
  char* qt_argv[] = {qt_name, nullptr};
  QGuiApplication qt(qt_argc, qt_argv);
  std::vector<double> invoice, pdf;
  size_t pages = 0;
  for (int run = 0; run < runs; ++run) {
    if (LoadStoredOrder(OrderId(0)) != OrderLoad::kLoaded) Check("nicht gefunden", "Auftrag");
    ReportDocument doc;
    Clock::time_point t = Clock::now();
    if (RunOrderDocument(*FindOrderDocument("PrintAKArech"), doc) != OrderDocumentResult::kPrinted)
      Check("nicht gedruckt", "Rechnung");
    invoice.push_back(Ms(Clock::now() - t));
    pages = doc.pages.size();
    t = Clock::now();
    Check(WriteReportPdf(doc, "rechnung.pdf"), "PDF");
    pdf.push_back(Ms(Clock::now() - t));
  }
  std::printf("invoice of %d positions, %zu pages  %8.2f ms\n", kBigOrder, pages, Median(invoice));
  std::printf("  written as a PDF                   %8.2f ms\n", Median(pdf));
  ShutDown();
  return 0;
}
