// A list report of wage rates (PrintLOH:Keyloid) to PDF beside a bare loop that writes the same
// lines with QPdfWriter, and the preview of that report: peak memory and the time to turn to a
// page. Usage: report_bench [records]   (default 100000)
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSpinBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "app/startup.h"
#include "bench/bench_support.h"
#include "framework/report/qt/preview_window.h"
#include "master/list_reports.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/picture.h"
#include "platform/qt/report_painter.h"

using namespace razazo;
namespace fs = std::filesystem;

namespace {

// Returns the seconds elapsed since `since` as a fraction, measured on the same steady clock that
// the callers use for their start points.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// On Linux `ru_maxrss` is the peak resident size in kilobytes, so dividing by 1024 gives MB.
// Because it is a peak and never falls, a later reading always includes the memory counted by an
// earlier one.
long MaxRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// Gives record `i` the id "LI" plus seven digits (i = 42 gives "LI0000042"), a name that repeats
// every 977 records and a wage that cycles through 0 to 4999.
void Fill(RecordBuffer& rec, int i) {
  rec.Clear();
  char id[16];
  std::snprintf(id, sizeof id, "LI%07d", i);
  rec.SetText("LOID", id);
  rec.SetText("LBEZ", "Lohnart " + std::to_string(i % 977) + " M\xFCller");
  rec.Set("LOHN", Value::Dec(Decimal(i % 5000)));
}

// The same lines as the report (title, headings, three columns, page number), read with the
// bare driver and drawn straight with QPdfWriter.
int BarePdf(const std::string& path) {
  RecordBuffer rec(LohnLayout());
  DataFile file(LohnLayout(), rec);
  if (file.Open() != kErrNone) bench::DieWithFileError("report_bench", "open");
  QPdfWriter writer(QString::fromStdString(path));
  writer.setResolution(1200);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p(&writer);
  // A4 is 210 mm wide and the margins are zero, so the page width spans 2100 units and each unit
  // is one tenth of a millimetre in device pixels.
  double unit = writer.width() / 2100.0;  // tenths of a millimetre
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSizeF(8);
  QFont bold = font;
  bold.setBold(true);
  auto r = [&](int x, int y, int w, int h) {
    return QRectF(x * unit, y * unit, w * unit, h * unit);
  };
  // Draws everything a page carries besides its rows: the bold title, the rule, the three column
  // headings, and the page number near the foot at 280.5 mm.
  auto head = [&](int page) {
    p.setFont(bold);
    p.drawText(r(150, 120, 1800, 60), Qt::AlignVCenter,
               QStringLiteral("Print the lohn File by LOH:Keyloid"));
    p.drawLine(r(150, 190, 1800, 0).topLeft(), r(150, 190, 1800, 0).topRight());
    p.drawText(r(150, 205, 225, 40), Qt::AlignVCenter, QStringLiteral("loid"));
    p.drawText(r(415, 205, 750, 40), Qt::AlignVCenter, QStringLiteral("lbez"));
    p.drawText(r(1205, 205, 135, 40), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("lohn"));
    p.setFont(font);
    p.drawText(r(1550, 2805, 400, 40), Qt::AlignVCenter | Qt::AlignRight,
               QStringLiteral("Page ") + QString::number(page));
  };
  Picture money = *Picture::Parse("N9.`2");
  file.Set(0);
  int lines = 0, page = 1, y = 0;
  head(page);
  while (file.Next() == kErrNone) {
    // Rows start at 270 and step by 40, so row 62 spans 2750 to 2790, just above the page number
    // at 2805; 63 rows fill a page. A new page is begun only when another record arrives, so no
    // empty trailing page is written.
    if (y == 63) {
      writer.newPage();
      head(++page);
      y = 0;
    }
    int top = 270 + y * 40;
    p.drawText(r(150, top, 225, 40), Qt::AlignVCenter,
               QString::fromStdString(Cp1252ToUtf8(Clip(rec.GetText("LOID")))));
    p.drawText(r(415, top, 750, 40), Qt::AlignVCenter,
               QString::fromStdString(Cp1252ToUtf8(Clip(rec.GetText("LBEZ")))));
    p.drawText(r(1205, top, 135, 40), Qt::AlignVCenter | Qt::AlignRight,
               QString::fromStdString(std::string(Trim(money.Format(rec.Get("LOHN"))))));
    ++y;
    ++lines;
  }
  // The painter is ended before returning so that the PDF is complete on disk, and `bench.pdf`'s
  // size can be read in main.
  p.end();
  file.Close();
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  // Each process gets its own directory, keyed by pid, so parallel runs do not share files; the
  // directory is removed at the end.
  fs::path dir = fs::temp_directory_path() / ("razazo-report-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "config");
  fs::current_path(dir);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  // The platform is chosen when QApplication is constructed, so this must be set before that
  // point.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  {
    RecordBuffer rec(LohnLayout());
    DataFile file(LohnLayout(), rec);
    file.Create();
    file.Open();
    for (int i = 0; i < n; ++i) {
      // Records are written in batches of 1000 between Logout and Commit; `i == n - 1` commits the
      // last partial batch (for n = 2500 the commits fall at 999, 1999 and 2499).
      if (i % 1000 == 0) Logout(5, {&file});
      Fill(rec, i);
      file.Add();
      if (i % 1000 == 999 || i == n - 1) Commit();
    }
    file.Close();
  }
  QApplication qt(argc, argv);
  if (!StartUp()) return 1;
  std::printf("%d wage rates, PrintLOH:Keyloid\n", n);

  auto t = std::chrono::steady_clock::now();
  // The bare time covers reading the records and drawing them in one pass, whereas the report time
  // further down is split into layout and drawing.
  int bare_lines = BarePdf("bare.pdf");
  double bare = Seconds(t);

  t = std::chrono::steady_clock::now();
  ReportDocument doc;
  if (RunListReport(*FindListReport("PrintLOH:Keyloid"), doc) != ListReportResult::kPrinted)
    return 1;
  double laid_out = Seconds(t);
  size_t pages = doc.pages.size();
  // This peak is taken before the preview opens, so the later reading shows what the preview adds
  // on top.
  long rss_pages = MaxRssMb();

  // The preview of the report: pages drawn when shown.
  PrintPreview state;
  state.ALLOWUSERZOOM = 1;
  state.ShowPreview(doc, -1);
  std::vector<double> turns;
  {
    PreviewWindow w(state, doc);
    w.resize(1000, 800);
    w.show();
    QApplication::processEvents();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(1, static_cast<int>(pages));
    // Each page turn is timed through the forced repaint and the following event processing, so
    // the drawing of the shown page is included.
    for (int i = 0; i < 200; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      w.page_spin()->setValue(any(rng));
      w.repaint();
      QApplication::processEvents();
      turns.push_back(Seconds(t0) * 1000);
    }
  }
  long rss_preview = MaxRssMb();

  t = std::chrono::steady_clock::now();
  std::string why = WriteReportPdf(doc, "report.pdf");
  if (!why.empty()) {
    std::fprintf(stderr, "report_bench: %s\n", why.c_str());
    return 1;
  }
  double pdf = Seconds(t);
  ShutDown();

  std::sort(turns.begin(), turns.end());
  // Layout and drawing are added together so that they can be compared with the bare loop, which
  // does both.
  double report = laid_out + pdf;
  std::printf("bare QPdfWriter loop:        %7.2f s  %9.0f lines/s  (%d lines)\n", bare,
              bare_lines / bare, bare_lines);
  std::printf(
      "report to PDF:               %7.2f s  %9.0f lines/s  (%.2f s read and laid out, "
      "%.2f s drawn, %zu pages)\n",
      report, n / report, laid_out, pdf, pages);
  std::printf("report / bare:               %7.2f\n", report / bare);
  std::printf("max RSS, pages laid out:     %7ld MB\n", rss_pages);
  std::printf("max RSS, preview open:       %7ld MB\n", rss_preview);
  // With 200 turns the median is index 100 and the 95th percentile is index 190 of the sorted
  // times.
  std::printf("page turn (200 random):      median %.1f ms, 95%% %.1f ms, max %.1f ms\n",
              turns[turns.size() / 2], turns[turns.size() * 95 / 100], turns.back());
  std::printf("PDF sizes: report %.1f MB, bare %.1f MB\n", fs::file_size("report.pdf") / 1e6,
              fs::file_size("bare.pdf") / 1e6);
  // The process leaves the scratch directory before removing it, so it is not deleting its own
  // working directory.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
