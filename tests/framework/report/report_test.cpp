// The report engine without a screen: bands into pages, the timed batches, the preview's rules.
#include "platform/report.h"

#include <gtest/gtest.h>

#include <deque>

#include "framework/report/print_preview.h"
#include "framework/report/report_manager.h"
#include "platform/window.h"

namespace razazo {
namespace {

// ---- bands into pages ------------------------------------------------------------------------

std::string g_name;
double g_amount = 0;

ReportLayout ListLayout() {
  ReportLayout l;
  l.name = "test$list";
  l.title = "Liste";
  l.header = {"header",
              100,
              {ReportText("Kopf Größe").At({0, 0, 500, 40}), ReportRule().At({0, 60, 1800, 0})}};
  l.footer = {"footer", 50, {ReportPageNumber().At({1400, 0, 400, 40}).Align(ReportAlign::kRight)}};
  l.bands = {{"detail",
              40,
              {ReportField("TEST:NAME", "s20").At({0, 0, 600, 40}),
               ReportField("TEST:AMOUNT", "N11.`2").At({700, 0, 300, 40})}}};
  return l;
}

std::vector<std::string> Texts(const ReportPage& page) {
  std::vector<std::string> out;
  for (const ReportDraw& d : page.draws)
    if (d.kind == ReportDraw::kText) out.push_back(d.text);
  return out;
}

TEST(ReportWriter, BreaksPagesWithHeaderAndFooterOnEach) {
  RegisterUseName("TEST:NAME", UseText(g_name));
  RegisterUseName("TEST:AMOUNT", UseReal(g_amount));
  ReportLayout layout = ListLayout();
  ReportWriter writer(layout);
  // Body: 2970 - 120 - 50 - (120 + 100) = 2580 units, 64 lines of 40.
  for (int i = 1; i <= 130; ++i) {
    g_name = "Ma\xDF \xC4rger";  // Windows-1252 in the buffer
    g_amount = 1234.5 * i;
    writer.PrintDetail();
  }
  ReportDocument doc = writer.TakeDocument();
  ASSERT_EQ(doc.pages.size(), 3u);
  for (size_t p = 0; p < doc.pages.size(); ++p) {
    std::vector<std::string> t = Texts(doc.pages[p]);
    EXPECT_EQ(t.front(), "Kopf Größe");
    EXPECT_EQ(t.back(), "Page " + std::to_string(p + 1));
  }
  std::vector<std::string> first = Texts(doc.pages[0]);
  EXPECT_EQ(first.size(), 2u + 64 * 2);
  EXPECT_EQ(first[1], "Maß Ärger");
  EXPECT_EQ(first[2], "1.234,50");  // the picture's digits, without its padding
  const ReportDraw& amount = doc.pages[0].draws[3];
  EXPECT_EQ(amount.align, ReportAlign::kRight);
  EXPECT_EQ(amount.at.x, layout.margin_left + 700);
  EXPECT_EQ(amount.at.y, layout.margin_top + 100);
}

TEST(ReportWriter, PageNumberFollowsTheWord) {
  const std::pair<int, const char*> cases[] = {{1, "Page 1"}, {12, "Page 12"}, {1234, "Page 1234"}};
  for (auto [page, text] : cases) EXPECT_EQ(PageNumberText(page, "pPage <<<#p"), text);
}

// ---- timed batches ---------------------------------------------------------------------------

struct BatchCase {
  int64_t cycle_before;
  std::vector<int64_t> batch_times;  // hundredths each batch takes
  int64_t records_in_event;
  int64_t cycle_after;
};

TEST(BatchPump, DoublesUnderFourFifthsAndHalvesOverOneAndAHalfSlices) {
  const BatchCase cases[] = {
      // Fast batches double and run again until half the slice is used.
      {1, {10, 10, 10, 30}, 8, 16},  // 1,+1,+2,+4 records; 10,20,30 < 80 double; 60 >= 50 stops
      {4, {79}, 4, 8},               // 79 < 80: doubles, but the event is over half the slice
      {4, {80}, 4, 4},               // exactly 80 %: neither
      {4, {150}, 4, 4},              // exactly 150 %: kept
      {4, {151}, 4, 2},              // over 150 %: halved
      {1, {400}, 1, 1},              // never below one
      {3, {200}, 3, 1},              // halved and cut to a whole number
  };
  for (const BatchCase& c : cases) {
    BatchPump pump;
    pump.RECORDSPERCYCLE = c.cycle_before;
    int64_t now = 0;
    std::deque<int64_t> times(c.batch_times.begin(), c.batch_times.end());
    int64_t records = 0, batch_records = 0;
    // The clock moves by each batch's time when the batch ends (read after each batch).
    bool started = false;
    pump.CLOCK = [&] {
      if (!started) {
        started = true;
        return now;
      }
      if (!times.empty()) {
        now += times.front();
        times.pop_front();
      }
      return now;
    };
    auto outcome = pump.RunEvent(
        [&] {
          ++records;
          ++batch_records;
          return SeverityNone;
        },
        [] { return SeverityNone; });
    EXPECT_EQ(outcome, BatchPump::Outcome::kGoOn);
    EXPECT_EQ(records, c.records_in_event) << "cycle " << c.cycle_before;
    EXPECT_EQ(pump.RECORDSPERCYCLE, c.cycle_after) << "cycle " << c.cycle_before;
  }
}

TEST(BatchPump, EndOfDataAndAFailedRecordStopTheEvent) {
  BatchPump pump;
  pump.RECORDSPERCYCLE = 100;
  pump.CLOCK = [] { return 0; };
  int left = 3, printed = 0;
  auto outcome = pump.RunEvent([&] { return ++printed, SeverityNone; },
                               [&] { return --left > 0 ? SeverityNone : SeverityNotice; });
  EXPECT_EQ(outcome, BatchPump::Outcome::kEnded);
  EXPECT_EQ(printed, 3);
  outcome = pump.RunEvent([] { return SeverityFatal; }, [] { return SeverityNone; });
  EXPECT_EQ(outcome, BatchPump::Outcome::kStopped);
}

// ---- the preview's rules ---------------------------------------------------------------------

ReportDocument Pages(int n) {
  ReportDocument d;
  d.pages.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    d.pages[static_cast<size_t>(i)].draws.push_back(
        {ReportDraw::kText, ReportAlign::kLeft, 0, 0, {}, std::to_string(i + 1)});
  return d;
}

struct ScriptedView : PreviewView {
  std::function<uint8_t(PrintPreview&)> act;
  uint8_t Run(PrintPreview& p, const ReportDocument&) override { return act(p); }
};

TEST(PrintPreview, PageChoiceSelectsAsTyped) {
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"1-3,5", {1, 2, 3, 5}}, {"3-1", {}}, {"", {}}, {"2", {2}}, {"4-99", {4, 5, 6}}, {"x,6", {6}},
      {" 1 - 2 ", {1, 2}},     {"0-2", {}},
  };
  for (const auto& [text, pages] : cases) EXPECT_EQ(PagesOfChoice(text, 6), pages) << text;
}

TEST(PrintPreview, PrintKeepsOnlyTheChosenPages) {
  ScriptedView view;
  view.act = [](PrintPreview& p) {
    p.PAGESTOPRINT = "1-3,5";
    return uint8_t{1};
  };
  SetPreviewView(&view);
  ReportDocument doc = Pages(6);
  PrintPreview preview;
  EXPECT_EQ(preview.ShowPreview(doc, 0), 1);
  std::vector<std::string> kept;
  for (const ReportPage& p : doc.pages) kept.push_back(p.draws[0].text);
  EXPECT_EQ(kept, (std::vector<std::string>{"1", "2", "3", "5"}));
  // Leaving the preview prints nothing and keeps the pages.
  view.act = [](PrintPreview&) { return uint8_t{0}; };
  ReportDocument all = Pages(6);
  EXPECT_EQ(preview.ShowPreview(all, 0), 0);
  EXPECT_EQ(all.pages.size(), 6u);
  SetPreviewView(nullptr);
}

TEST(PrintPreview, OnePageDisablesSpinsAndJump) {
  ScriptedView view;
  PrintPreview seen;
  view.act = [&](PrintPreview& p) {
    seen = p;
    return uint8_t{0};
  };
  SetPreviewView(&view);
  ReportDocument doc = Pages(1);
  PrintPreview preview;
  preview.ShowPreview(doc, 0);
  SetPreviewView(nullptr);
  EXPECT_FALSE(seen.PageSpinEnabled());
  EXPECT_FALSE(seen.LayoutSpinsEnabled());
  EXPECT_FALSE(seen.JumpEnabled());
  EXPECT_FALSE(seen.NextEnabled());
  EXPECT_FALSE(seen.PreviousEnabled());
  EXPECT_EQ(seen.PagesStatus(), "Seite 1 of 1");
  EXPECT_EQ(seen.ZoomStatus(), "Zoom: Seite (ges.)");
}

TEST(PrintPreview, ZoomFromTheListOrTyped) {
  ReportDocument doc = Pages(9);
  PrintPreview p;
  p.ShowPreview(doc, 75);  // no view: ends at once, the state stays
  EXPECT_EQ(p.ZOOMINDEX, 4);
  EXPECT_EQ(p.ZoomStatus(), "Zoom: 75%");
  p.TypeZoom("-150");
  EXPECT_EQ(p.Percent(), 150);
  EXPECT_EQ(p.ZOOMINDEX, 0);
  EXPECT_EQ(p.ZoomStatus(), "Zoom: 150%");
  EXPECT_EQ(p.ZoomListText(), "150% Zoom");
  p.TypeZoom("Seite (breit)");
  EXPECT_EQ(p.Percent(), -1);
  p.ShowPreview(doc, 120);  // a zoom not in the table is a typed one
  EXPECT_EQ(p.ZOOMINDEX, 0);
  EXPECT_EQ(p.Percent(), 120);
}

TEST(PrintPreview, WholePageBlockCellsAndStatus) {
  ReportDocument doc = Pages(9);
  PrintPreview p;
  p.ShowPreview(doc, 0, 1, 2, 2);
  EXPECT_EQ(p.ShownPages(), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(p.PagesStatus(), "Seite 1-4 of 9");
  EXPECT_TRUE(p.ChangeDisplayEnabled());
  p.SetPage(3);  // inside the block: only selected
  EXPECT_EQ(p.FIRSTPAGE, 1);
  p.SetPage(8);  // outside: the block starts there, moved back to end at the last page
  EXPECT_EQ(p.FIRSTPAGE, 6);
  EXPECT_EQ(p.ShownPages(), (std::vector<int32_t>{6, 7, 8, 9}));
  // Cells: (width - (3 * across + 3)) / across, gaps of 3.
  Rect c = p.Cell(3, 609, 409);
  EXPECT_EQ(c.width, 300);
  EXPECT_EQ(c.height, 200);
  EXPECT_EQ(c.x, 306);
  EXPECT_EQ(c.y, 206);
  // 3 x 4 pages of 9 are refused by the display dialog; 3 x 3 taken.
  EXPECT_FALSE(p.AcceptLayout(3, 4));
  EXPECT_TRUE(p.AcceptLayout(3, 3));
  EXPECT_EQ(p.ShownPages().size(), 9u);
  // A spin that makes the block run past the last page is reduced and the display stays.
  p.SetPage(4);
  int16_t across = 4, down = 3;
  EXPECT_FALSE(p.SetLayout(across, down, true));
  EXPECT_EQ(p.PAGESACROSS, 3);
  EXPECT_LT(across * down + p.FIRSTPAGE - 1, 13);
}

}  // namespace
}  // namespace razazo
