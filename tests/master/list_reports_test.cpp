// The thirteen list reports on a small fixture, printed to PDF and read back with pdftotext; the
// menu's orders-by-identifier list with each order's own positions; `razazo print`.
#include "master/list_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dictionary/data_files.h"
#include "framework/report/print_preview.h"
#include "framework/report/report_manager.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/report_painter.h"
#include "tests/support/program_fixture.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

// Runs a shell command and returns all it writes to standard output; status, when given, gets the
// exit code, or -1 if the command did not exit normally. If popen fails the result is empty and
// status is left unchanged.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  int rc = pclose(f);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// Fixture for printing list reports to PDF; each test gets its own Qt application.
class ListReportTest : public ProgramTest {
 protected:
  // Qt (for fonts and PDFs) for one test, taken down after it.
  void SetUp() override {
    // argc and argv are static so they stay valid for as long as qt_ exists.
    static int argc = 1;
    static char name[] = "list_reports_tests";
    static char* argv[] = {name, nullptr};
    // Qt comes up before the program fixture and goes down after it in TearDown, so the whole
    // program run has it available.
    qt_ = std::make_unique<QtApplication>(argc, argv);
    ProgramTest::SetUp();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    qt_.reset();
  }
  std::unique_ptr<QtApplication> qt_;

  void SeedAll() {
    // One kalk record linked to FR1, LO1, FI1 and AI1; wages and orders are seeded in reverse key
    // order so the reports' order must come from the keys. Values such as 1234.5 check the
    // thousands point in the printed pictures.
    Seed(KalkLayout(), {{{"FRID", "FR1"},
                         {"LOID", "LO1"},
                         {"FIID", "FI1"},
                         {"AUFID", "AI1"},
                         {"EST", "100"},
                         {"DOMH", "1.4"},
                         {"HZ3", "1234.5"}}});
    Seed(FremdLayout(), {{{"FRID", "FR1"},
                          {"KBEZ", "Druck"},
                          {"FBEZ", "Müller GmbH"},
                          {"KOST", "12.5"},
                          {"EINH", "m²"}}});
    Seed(LohnLayout(), {{{"LOID", "LO2"}, {"LBEZ", "Aushilfe"}, {"LOHN", "12"}},
                        {{"LOID", "LO1"}, {"LBEZ", "Facharbeiter"}, {"LOHN", "1234.5"}}});
    Seed(FixbeLayout(), {{{"FIID", "FI1"}, {"MIE", "1500"}, {"ZUSATZ", "Werkstatt Süd"}}});
    Seed(AuftragLayout(), {{{"AUFID", "AI2"},
                            {"STATID", "Rechnung"},
                            {"KUND1", "Schäfer KG"},
                            {"ORT", "Köln"},
                            {"GEPR", "99.9"}},
                           {{"AUFID", "AI1"},
                            {"STATID", "Angebot"},
                            {"KUND1", "Müller GmbH"},
                            {"ORT", "Aachen"},
                            {"GEPR", "150"}}});
    // AK1 belongs to AI1 and AK2 to AI2, so each order has exactly one position of its own.
    Seed(AkalkLayout(), {{{"KALKID", "AK1"},
                          {"AUFID", "AI1"},
                          {"ETBEZ", "Rund 5cm durchm"},
                          {"KSTP", "1.5"},
                          {"KGESP", "150"}},
                         {{"KALKID", "AK2"},
                          {"AUFID", "AI2"},
                          {"ETBEZ", "Recht. 4 x 6 cm"},
                          {"KSTP", "0.999"},
                          {"KGESP", "99.9"}}});
  }

  // The report as pdftotext reads its PDF.
  std::string PrintToText(const ListReportDecl& decl, std::string* fonts = nullptr) {
    // EXPECT rather than ASSERT lets the helper still return the text after a failure; every call
    // overwrites the same PDF path.
    ReportDocument doc;
    EXPECT_EQ(RunListReport(decl, doc), ListReportResult::kPrinted) << decl.procedure;
    fs::path pdf = scratch.path() / "liste.pdf";
    EXPECT_EQ(WriteReportPdf(doc, pdf.string()), "");
    // The font table is read only when a caller asks for it.
    if (fonts) *fonts = Shell("pdffonts '" + pdf.string() + "'");
    // -layout keeps the columns on their lines, and - sends the text to standard output for Shell
    // to collect.
    return Shell("pdftotext -layout '" + pdf.string() + "' -");
  }
};

// pdffonts' table: true when it lists a font and every font is embedded (the fifth column from
// the end, "emb", says "yes").
bool AllFontsEmbedded(const std::string& table) {
  // Example row "ABCDEF+LiberationSans CID TrueType Identity-H yes yes yes 5 0" splits into nine
  // words, and w[9 - 5] is the emb column; counting from the end keeps the index right when the
  // type holds spaces.
  std::istringstream lines(table);
  std::string line;
  int fonts = 0;
  while (std::getline(lines, line)) {
    // The header line, its dashes and blank lines are not fonts.
    if (line.rfind("name", 0) == 0 || line.rfind("---", 0) == 0 || line.empty()) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    // A row too short to have the emb column counts as not embedded.
    if (w.size() < 6 || w[w.size() - 5] != "yes") return false;
    ++fonts;
  }
  // An empty table gives false, so a PDF without fonts does not pass.
  return fonts > 0;
}

bool Has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

TEST_F(ListReportTest, EveryMemberPrintsTitleHeadingsValuesAndPageNumber) {
  SeedAll();
  struct Case {
    const char* procedure;
    const char* title;
    std::vector<std::string> shown;  // headings and values in their pictures
  };
  // Headings appear as pdftotext shows them, field names in lower case with digits set apart ("hz
  // 3"); values in their pictures, e.g. HZ3 1234.5 → "1.234,50", EST 100 → "100,0000", DOMH 1.4 →
  // "1,40".
  const Case cases[] = {
      {"PrintKAL:Keyfrid",
       "Print the kalk File by KAL:Keyfrid",
       {"kalkid", "flsur", "hz 3", "1.234,50", "100,0000", "1,40", "FR1"}},
      {"PrintKAL:Keyloid", "Print the kalk File by KAL:Keyloid", {"loid", "hz 1", "LO1"}},
      {"PrintKAL:Keyfiid", "Print the kalk File by KAL:Keyfiid", {"fiid", "kgesp", "FI1"}},
      {"PrintKAL:Keyauf", "Print the kalk File by KAL:Keyauf", {"aufid", "efrk 3", "AI1"}},
      {"PrintFRE:Keyfrid",
       "Print the fremd File by FRE:Keyfrid",
       {"kbez", "zusatz", "Müller GmbH", "12,50", "m²"}},
      {"PrintLOH:Keyloid",
       "Print the lohn File by LOH:Keyloid",
       {"loid", "lbez", "lohn", "1.234,50", "Facharbeiter"}},
      {"PrintLOH:Keylbez", "Print the lohn File by LOH:Keylbez", {"12,00", "Aushilfe"}},
      {"PrintFIX:Keyfiid",
       "Print the fixbe File by FIX:Keyfiid",
       {"mie", "lea 1 t", "hiz 1", "miet", "1.500,00", "Werkstatt Süd"}},
      {"PrintAUF:Keystatid",
       "Print the auftrag File by AUF:Keystatid",
       {"kund 1", "utxt 5", "ztxt 3", "Schäfer KG", "99,90"}},
      {"PrintAUF:Keyaufid",
       "Print the auftrag File by AUF:Keyaufid",
       {"kund 1", "etbez", "kstp", "kgesp", "Rund 5cm durchm", "150,0000"}},
      {"PrintAUF:KeyKund", "Print the auftrag File by AUF:KeyKund", {"kund 2", "Müller GmbH"}},
      {"PrintAUF:Keystr", "Print the auftrag File by AUF:Keystr", {"str", "bild"}},
      {"PrintAUF:Keyort", "Print the auftrag File by AUF:Keyort", {"ort", "Köln", "Aachen"}},
  };
  // The count check means every declared report needs a case here.
  ASSERT_EQ(ListReportDecls().size(), std::size(cases));
  for (const Case& c : cases) {
    const ListReportDecl* decl = FindListReport(c.procedure);
    ASSERT_NE(decl, nullptr) << c.procedure;
    std::string fonts;
    std::string text = PrintToText(*decl, &fonts);
    EXPECT_TRUE(Has(text, c.title)) << c.procedure << "\n" << text;
    for (const std::string& s : c.shown)
      EXPECT_TRUE(Has(text, s)) << c.procedure << ": " << s << "\n" << text;
    EXPECT_TRUE(Has(text, "Page 1")) << c.procedure;
    // Each report must use LiberationSans and embed every font it uses.
    EXPECT_TRUE(Has(fonts, "LiberationSans")) << fonts;
    EXPECT_TRUE(AllFontsEmbedded(fonts)) << fonts;
  }
}

TEST_F(ListReportTest, KeyOrderDecidesTheLines) {
  SeedAll();
  std::string by_id = PrintToText(*FindListReport("PrintLOH:Keyloid"));
  std::string by_name = PrintToText(*FindListReport("PrintLOH:Keylbez"));
  // By LOID, LO1 Facharbeiter comes first; by LBEZ, Aushilfe sorts first.
  EXPECT_LT(by_id.find("Facharbeiter"), by_id.find("Aushilfe"));  // LO1 before LO2
  EXPECT_LT(by_name.find("Aushilfe"), by_name.find("Facharbeiter"));
}

// Started from the menu, the list once printed every order with the positions of whatever order
// was in the buffer. Each order is followed by its own positions.
TEST_F(ListReportTest, OrdersByIdentifierEachWithItsOwnPositions) {
  SeedAll();
  // The buffer is set to AI2 to show the report does not take positions from it.
  AuftragRecord().SetText("AUFID", "AI2");  // left in the buffer by some window
  std::string text = PrintToText(*FindListReport("PrintAUF:Keyaufid"));
  size_t ai1 = text.find("Müller GmbH"), round = text.find("Rund 5cm durchm");
  size_t ai2 = text.find("Schäfer KG"), rect = text.find("Recht. 4 x 6 cm");
  ASSERT_NE(ai1, std::string::npos);
  ASSERT_NE(round, std::string::npos);
  ASSERT_NE(ai2, std::string::npos);
  ASSERT_NE(rect, std::string::npos);
  // Each order is followed by its own position before the next order begins.
  EXPECT_LT(ai1, round);
  EXPECT_LT(round, ai2);
  EXPECT_LT(ai2, rect);
  // Neither position is printed a second time after its first place.
  EXPECT_EQ(text.find("Rund 5cm durchm", round + 1), std::string::npos);
  EXPECT_EQ(text.find("Recht. 4 x 6 cm", rect + 1), std::string::npos);
}

TEST_F(ListReportTest, EmptyFilePrintsNothing) {
  Seed(LohnLayout(), {});
  ReportDocument doc;
  // An empty file gives kEmpty and a document without pages.
  EXPECT_EQ(RunListReport(*FindListReport("PrintLOH:Keyloid"), doc), ListReportResult::kEmpty);
  EXPECT_TRUE(doc.pages.empty());
}

TEST_F(ListReportTest, MenuStartsTheReportAndAnEmptyFileSaysSo) {
  Seed(LohnLayout(), {});
  // An empty string means the procedure started.
  ASSERT_EQ(StartProcedure("PrintLOH:Keyloid"), "");
  ASSERT_FALSE(driver().Messages().empty());
  EXPECT_EQ(driver().Messages().back().request.text,
            "Keine Datensaetze fuer die Aktion vorhanden.");
  EXPECT_EQ(driver().Answer("OK"), "");
  // Once the hint is answered no progress window stays open.
  EXPECT_EQ(CountWindows(ProgressWindowLayout()), 0);
}

// From the menu: the progress window reads in timed batches, then the preview shows the pages;
// each order is followed by its own positions there too.
TEST_F(ListReportTest, MenuRunsTheListThroughProgressAndPreview) {
  SeedAll();
  // Replaces the preview view: counts its runs, keeps ALLOWUSERZOOM and collects every drawn text
  // page by page in drawing order.
  struct Seen : PreviewView {
    int runs = 0;
    std::vector<std::string> texts;
    uint8_t Run(PrintPreview& p, const ReportDocument& doc) override {
      ++runs;
      allow_zoom = p.ALLOWUSERZOOM;
      for (const ReportPage& page : doc.pages)
        for (const ReportDraw& d : page.draws) texts.push_back(d.text);
      return 0;
    }
    uint8_t allow_zoom = 0;
  } seen;
  // It must be unset again before seen goes out of scope, which happens after the timer loop.
  SetPreviewView(&seen);
  AuftragRecord().SetText("AUFID", "AI2");
  ASSERT_EQ(StartProcedure("PrintAUF:Keyaufid"), "");
  EXPECT_EQ(CountWindows(ProgressWindowLayout()), 1);
  // Each timer tick lets the progress window read a batch; at most 50 ticks, stopping once the
  // window has closed.
  for (int i = 0; i < 50 && CountWindows(ProgressWindowLayout()) > 0; ++i)
    EXPECT_EQ(driver().FireTimer(), "");
  SetPreviewView(nullptr);
  EXPECT_EQ(CountWindows(ProgressWindowLayout()), 0);
  EXPECT_EQ(seen.runs, 1);
  EXPECT_EQ(seen.allow_zoom, 1);
  // Index of a text among the drawn texts, or the number of texts when absent, so a missing text
  // fails the comparisons.
  auto at = [&](const std::string& t) {
    return std::find(seen.texts.begin(), seen.texts.end(), t) - seen.texts.begin();
  };
  EXPECT_LT(at("Müller GmbH"), at("Rund 5cm durchm"));
  EXPECT_LT(at("Rund 5cm durchm"), at("Schäfer KG"));
  EXPECT_LT(at("Schäfer KG"), at("Recht. 4 x 6 cm"));
  // The last position was drawn at all; with the chain above this shows all four texts were found.
  EXPECT_LT(at("Recht. 4 x 6 cm"), static_cast<long>(seen.texts.size()));
}

}  // namespace
}  // namespace razazo
