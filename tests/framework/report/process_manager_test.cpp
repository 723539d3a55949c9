// The process and report managers on the framework tests' own schema: progress by records and by
// bytes, an empty file, cancel in the middle, a whole run to the preview.
#include <gtest/gtest.h>

#include <optional>

#include "framework/report/report_manager.h"
#include "platform/headless.h"
#include "platform/runtime_thread.h"
#include "platform/view.h"
#include "tests/framework/support/test_files.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("report_manager_test_");
    SetCurrentThread(1);
    files_.emplace();
  }
  void TearDown() override {
    files_.reset();
    scratch_.reset();
  }
  // Inserts rates R0001..R000n between an open and a close of the relation, so the file is closed
  // afterwards; with n = 0 only the open and close run.
  void SeedRates(int n) {
    ASSERT_EQ(files_->rates.Relation().Open(), SeverityNone);
    for (int i = 1; i <= n; ++i) {
      RecordBuffer& r = files_->rates.Record();
      r.Clear();
      char id[16];
      std::snprintf(id, sizeof id, "R%04d", i);
      r.SetText("RATEID", id);
      r.SetText("KIND", "Lohnart");
      ASSERT_EQ(files_->rates.Access().Insert(), SeverityNone);
    }
    ASSERT_EQ(files_->rates.Relation().Close(), SeverityNone);
  }
  std::optional<ScratchWorkDir> scratch_;
  std::optional<TestFiles> files_;
};

// Reads every record and returns the percentages shown after each.
std::vector<int> Percentages(ProcessManager& pm, View& view, RelationManager& rel) {
  // The manager writes its progress into this byte through the pointer passed to Initialize; no
  // window and no text control are passed.
  uint8_t percent = 0;
  pm.Initialize(view, rel, nullptr, 0, &percent);
  pm.AddOrder(0);
  pm.RestartAtTop();
  std::vector<int> out;
  while (pm.Next() == SeverityNone) out.push_back(percent);
  pm.Shutdown();
  return out;
}

TEST_F(ReportTest, ProgressByRecordsNeverPassesAHundred) {
  SeedRates(3);
  ASSERT_EQ(files_->rates.Relation().Open(), SeverityNone);
  View view(files_->rates.File());
  ProcessManager pm;
  // With 3 records the percentage after record i is i * 100 / 3 in whole numbers: 33, 66, 100.
  EXPECT_EQ(Percentages(pm, view, files_->rates.Relation()), (std::vector<int>{33, 66, 100}));
  EXPECT_EQ(ProgressText(42), "42% Fertig");
  files_->rates.Relation().Close();
}

// A driver that cannot count the file's records: progress by bytes read.
struct UncountedProcess : ProcessManager {
  // A count of 0 makes progress follow the bytes read, and the size is set to four records' worth.
  // Five records then give 25, 50, 75, 100 and a capped 100.
  int64_t CountRecords() override { return 0; }
  int64_t FileBytes() override { return RecordBytes() * 4; }
};

TEST_F(ReportTest, ProgressByBytesWhereRecordsCannotBeCounted) {
  SeedRates(5);  // more records than the size says: capped at 100
  ASSERT_EQ(files_->rates.Relation().Open(), SeverityNone);
  View view(files_->rates.File());
  UncountedProcess pm;
  EXPECT_EQ(Percentages(pm, view, files_->rates.Relation()),
            (std::vector<int>{25, 50, 75, 100, 100}));
  EXPECT_GT(pm.FILESIZE, 0);
  files_->rates.Relation().Close();
}

// A report over the rates: one detail line per rate.
std::string g_rate_id;
// A header of height 60 with the title and a footer of height 50 with the page number, plus one
// detail band of height 40 that prints RAT:RATEID.
ReportLayout RatesLayoutForReport() {
  ReportLayout l;
  l.name = "test$rates";
  l.title = "Rates";
  l.header = {"header", 60, {ReportText("Rates").At({0, 0, 400, 40})}};
  l.footer = {"footer", 50, {ReportPageNumber().At({1400, 0, 400, 40})}};
  l.bands = {{"detail", 40, {ReportField("RAT:RATEID", "s15").At({0, 0, 400, 40})}}};
  return l;
}

class RatesReport : public ReportManager {
 public:
  RatesReport(TestFiles& f, const ReportLayout& layout)
      : files_(f), layout_(layout), view_(f.rates.File()) {}
  struct Process : ProcessManager {
    RatesReport* owner = nullptr;
    // Prints one detail band for each record the process reads.
    Severity ProcessRecord() override {
      owner->report()->PrintDetail();
      return SeverityNone;
    }
  };
  // The base setup runs first, and its result is returned only after ERRORS is pointed at the test
  // files' error list. The rates file is then opened, the progress window shown and the process
  // wired to it, with the owner set before any record can be processed. The Cancel button closes
  // with RequestCancelled.
  Severity Setup() override {
    Severity s = ReportManager::Setup();
    ERRORS = &files_.errors;
    if (s != SeverityNone || (s = OpenFile(files_.rates.Relation())) != SeverityNone) return s;
    Window& w = OpenWindow(ProgressWindowLayout());
    process_.owner = this;
    process_.Initialize(view_, files_.rates.Relation(), &w, kProgressText, &percent_);
    process_.AddOrder(0);
    AddCloseButton(kProgressCancel, RequestCancelled);
    Initialize(process_, layout_, &preview_);
    return SeverityNone;
  }
  PrintPreview preview_;
  uint8_t percent_ = 0;

 private:
  TestFiles& files_;
  const ReportLayout& layout_;
  View view_;
  Process process_;
};

struct CountingView : PreviewView {
  int shown = 0;
  size_t pages = 0;
  // Counts the previews and the pages of the last document, without any user interaction.
  uint8_t Run(PrintPreview&, const ReportDocument& doc) override {
    ++shown;
    pages = doc.pages.size();
    return 1;
  }
};

struct Outcome {
  uint8_t response = 0;
  bool printed = false;
  size_t lines = 0;
};

TEST_F(ReportTest, EmptyFileSaysSoAndShowsNoPreview) {
  SeedRates(0);
  RegisterUseName("RAT:RATEID", UseField(files_->rates.Record(), "RATEID"));
  ReportLayout layout = RatesLayoutForReport();
  CountingView view;
  SetPreviewView(&view);
  Outcome out;
  {
    HeadlessDriver driver;
    driver.Start([&] {
      RatesReport r(*files_, layout);
      out.response = r.Execute();
      out.printed = r.PRINTED;
    });
    // An empty file produces only this one message and opens no window; the report ends as
    // cancelled without printing.
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0].request.text, "Keine Datensaetze fuer die Aktion vorhanden.");
    EXPECT_EQ(driver.Answer("OK"), "");
    EXPECT_TRUE(driver.Titles().empty());
  }
  SetPreviewView(nullptr);
  EXPECT_EQ(out.response, RequestCancelled);
  EXPECT_FALSE(out.printed);
  EXPECT_EQ(view.shown, 0);
}

TEST_F(ReportTest, CancelInTheMiddleStopsWithoutPreview) {
  SeedRates(50);
  RegisterUseName("RAT:RATEID", UseField(files_->rates.Record(), "RATEID"));
  ReportLayout layout = RatesLayoutForReport();
  CountingView view;
  SetPreviewView(&view);
  Outcome out;
  int64_t now = 0;
  std::string progress_text;
  {
    HeadlessDriver driver;
    driver.Start([&] {
      RatesReport r(*files_, layout);
      // Each clock reading is 60 further on, so every batch seems to take 0.6 s, which controls
      // how the batch size grows.
      r.PUMP.CLOCK = [&] { return now += 60; };  // every batch takes 0.6 s
      out.response = r.Execute();
      out.printed = r.PRINTED;
    });
    ASSERT_EQ(driver.Titles(), (std::vector<std::string>{"Progress..."}));
    EXPECT_EQ(driver.FireTimer(), "");  // 1 record, then doubled
    EXPECT_EQ(driver.FireTimer(), "");  // 2 more
    Window* w = driver.FindWindow("Progress...");
    ASSERT_NE(w, nullptr);
    progress_text = w->GetProperty(kProgressText, kPropText).AsText();
    EXPECT_EQ(driver.Press(kProgressCancel), "");
    EXPECT_TRUE(driver.Titles().empty());
  }
  SetPreviewView(nullptr);
  // 4 of 50 records read gives 4 * 100 / 50 = 8%.
  EXPECT_EQ(progress_text, "8% Fertig");  // 4 of 50 read (the first at the start)
  EXPECT_EQ(out.response, RequestCancelled);
  EXPECT_FALSE(out.printed);
  EXPECT_EQ(view.shown, 0);
}

TEST_F(ReportTest, WholeRunEndsInThePreview) {
  SeedRates(150);
  RegisterUseName("RAT:RATEID", UseField(files_->rates.Record(), "RATEID"));
  ReportLayout layout = RatesLayoutForReport();
  CountingView view;
  SetPreviewView(&view);
  Outcome out;
  {
    HeadlessDriver driver;
    driver.Start([&] {
      RatesReport r(*files_, layout);
      out.response = r.Execute();
      out.printed = r.PRINTED;
      // Each page's draws minus two, taken here as the header and footer, leaves that page's
      // detail lines.
      for (const ReportPage& p : r.PAGES.pages) out.lines += p.draws.size() - 2;
    });
    // Fires the timer until the progress window closes, at most 100 times.
    for (int i = 0; i < 100 && !driver.Titles().empty(); ++i) EXPECT_EQ(driver.FireTimer(), "");
    EXPECT_TRUE(driver.Titles().empty());
  }
  SetPreviewView(nullptr);
  EXPECT_EQ(out.response, RequestCompleted);
  EXPECT_TRUE(out.printed);
  EXPECT_EQ(view.shown, 1);
  // 150 lines at 65 a page fill 65, 65 and 20 lines, three pages.
  EXPECT_EQ(view.pages, 3u);  // 150 lines, 65 a page
  EXPECT_EQ(out.lines, 150u);
}

}  // namespace
}  // namespace razazo
