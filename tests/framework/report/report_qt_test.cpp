// Report pages drawn with Qt, offscreen: the PDF's text and fonts, the preview window acting as a
// user would, and pictures of a preview and a printed page kept as test artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/report/qt/preview_window.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/report_painter.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

// Qt for one test, brought up as the program does (font, German texts) and taken down after.
class QtTest : public ::testing::Test {
 protected:
  // The arguments have static storage so they stay valid after SetUp returns, for as long as the
  // QtApplication built from them lives, and every test reuses them.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "report_qt_tests";
    static char* argv[] = {name, nullptr};
    qt = std::make_unique<QtApplication>(argc, argv);
  }
  // Each test gets a fresh application: it is destroyed here and the next SetUp builds a new one.
  void TearDown() override { qt.reset(); }
  std::unique_ptr<QtApplication> qt;
};

// A document of `n` pages, each with a heading, umlauts, the euro sign, a rule and a box.
ReportDocument Document(int n) {
  // Draw rectangles are in tenths of a millimetre on the page (see PrintedPageAsAPicture): the
  // rule at {150, 190, 1800, 0} runs at 19 mm from the top, from 15 mm to 15 + 180 = 195 mm.
  ReportDocument d;
  d.title = "Testliste";
  d.fonts = {ReportFont{"Arial", 10, false}, ReportFont{"Arial", 14, true}};
  // Pages are numbered from 1, so the headings read "Seite 1" to "Seite n", the words the PDF test
  // looks for to tell which pages were written.
  for (int i = 1; i <= n; ++i) {
    ReportPage p;
    p.draws.push_back({ReportDraw::kText,
                       ReportAlign::kLeft,
                       1,
                       0,
                       {150, 120, 1800, 60},
                       "Größenliste Seite " + std::to_string(i)});
    p.draws.push_back({ReportDraw::kLine, ReportAlign::kLeft, 0, 4, {150, 190, 1800, 0}, ""});
    p.draws.push_back(
        {ReportDraw::kText, ReportAlign::kLeft, 0, 0, {150, 220, 800, 40}, "Maß Ärger Öl Übel ß"});
    p.draws.push_back(
        {ReportDraw::kText, ReportAlign::kRight, 0, 0, {1000, 220, 600, 40}, "1.234,50 €"});
    // The box, from x 140 to 1960 and y 210 to 270, is drawn last, around the row of texts at y
    // 220 to 260.
    p.draws.push_back({ReportDraw::kBox, ReportAlign::kLeft, 0, 2, {140, 210, 1820, 60}, ""});
    d.pages.push_back(std::move(p));
  }
  return d;
}

// pdffonts' table: true when it lists a font and every font is embedded (the fifth column from
// the end, "emb", says "yes").
bool AllFontsEmbedded(const std::string& table) {
  // The word count is taken from the end of each line because the type column can be one word or
  // several; an empty table, such as when pdffonts could not run, gives false.
  std::istringstream lines(table);
  std::string line;
  int fonts = 0;
  while (std::getline(lines, line)) {
    // The header line starting with "name", the dashed separator and empty lines are skipped; any
    // other short line, or one whose emb column is not "yes", fails the whole check.
    if (line.rfind("name", 0) == 0 || line.rfind("---", 0) == 0 || line.empty()) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.size() < 6 || w[w.size() - 5] != "yes") return false;
    ++fonts;
  }
  return fonts > 0;
}

// Runs the command through the shell and returns only its standard output; if popen fails, or the
// tool is missing, the result is empty, so the later find checks fail instead of crashing.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // The exit status is ignored; only the captured text is checked.
  pclose(f);
  return out;
}

TEST_F(QtTest, PdfHasTextFontsTitleAndOnlyTheChosenPages) {
  ScratchWorkDir dir("report_pdf_");
  ReportDocument doc = Document(4);
  fs::path pdf = dir.path() / "liste.pdf";
  // Only pages 2 and 4 of four are written; an empty string means success, any other text is the
  // reason for failure.
  ASSERT_EQ(WriteReportPdf(doc, pdf.string(), {2, 4}), "");
  // "-layout" keeps each line's words together and "-" sends the text to standard output.
  std::string text = Shell("pdftotext -layout '" + pdf.string() + "' -");
  EXPECT_NE(text.find("Größenliste Seite 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Größenliste Seite 4"), std::string::npos);
  EXPECT_EQ(text.find("Größenliste Seite 1"), std::string::npos);
  EXPECT_NE(text.find("Maß Ärger Öl Übel ß"), std::string::npos);
  EXPECT_NE(text.find("1.234,50 €"), std::string::npos);
  std::string fonts = Shell("pdffonts '" + pdf.string() + "'");
  // The document asks for Arial, and the embedded font is expected to be LiberationSans.
  EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
  EXPECT_TRUE(AllFontsEmbedded(fonts)) << fonts;
  std::string info = Shell("pdfinfo '" + pdf.string() + "'");
  EXPECT_NE(info.find("Testliste"), std::string::npos) << info;
  EXPECT_NE(info.find("Razazo - Kalkulation"), std::string::npos);
  size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos);
  // Skipping the six characters of "Pages:" leaves the count; stoi skips the spaces before it. Two
  // pages of the chosen {2, 4}.
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2);
  EXPECT_NE(info.find("pts (A4)"), std::string::npos) << info;
}

TEST_F(QtTest, UnwritablePdfLeavesNoFile) {
  ScratchWorkDir dir("report_pdf_fail_");
  fs::create_directory(dir.path() / "zu");
  // Read and execute only: the directory can be listed but no file can be created in it.
  fs::permissions(dir.path() / "zu", fs::perms::owner_read | fs::perms::owner_exec);
  fs::path pdf = dir.path() / "zu" / "liste.pdf";
  std::string why = WriteReportPdf(Document(1), pdf.string());
  // Only checked when the test is not run as root, because root ignores these permission bits.
  if (geteuid() != 0) {
    EXPECT_NE(why, "");
    EXPECT_FALSE(fs::exists(pdf));
  }
  // A missing parent directory must make the write fail rather than be created.
  EXPECT_NE(WriteReportPdf(Document(1), (dir.path() / "fehlt" / "x.pdf").string()), "");
  EXPECT_FALSE(fs::exists(dir.path() / "fehlt"));
  fs::permissions(dir.path() / "zu", fs::perms::owner_all);
}

void KeepArtifact(const QImage& image, const char* name) {
  // RAZAZO_ARTIFACTS is a string literal, so it joins "/" at compile time; mkpath creates the
  // folder if it is missing, and save takes the format from the ".png" name.
  QDir().mkpath(QStringLiteral(RAZAZO_ARTIFACTS));
  EXPECT_TRUE(image.save(QStringLiteral(RAZAZO_ARTIFACTS "/") + QLatin1String(name)));
}

TEST_F(QtTest, PreviewActsAsTheUserAndPrintsOnlyTheChosenPages) {
  ReportDocument doc = Document(9);
  PrintPreview state;
  state.ALLOWUSERZOOM = 1;
  // Zoom 0 is the whole page; the block is 2 across by 2 down, so four of the nine pages show and
  // Previous is off on the first block.
  state.ShowPreview(doc, 0, 1, 2, 2);  // no view installed: only the state is prepared
  PreviewWindow w(state, doc);
  w.resize(1000, 800);
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.windowTitle(), "Druck Vorschau");
  EXPECT_EQ(w.pages_status(), "Seite 1-4 of 9");
  EXPECT_EQ(w.zoom_status(), "Zoom: Seite (ges.)");
  EXPECT_FALSE(w.previous_action()->isEnabled());
  EXPECT_TRUE(w.change_display_action()->isEnabled());
  KeepArtifact(w.grab().toImage(), "report_preview_whole_pages.png");

  // Page 7 lies outside the block 1 to 4, so the block starts there and is moved back to end at
  // page 9: first page 9 - 4 + 1 = 6.
  w.page_spin()->setValue(7);
  EXPECT_EQ(w.pages_status(), "Seite 6-9 of 9");
  EXPECT_FALSE(w.next_action()->isEnabled() && state.CURRENTPAGE == 9);
  // The minus sign is dropped and 150 % is taken; emitting returnPressed acts as the Enter key.
  w.zoom_list()->setEditText(QStringLiteral("-150"));
  emit w.zoom_list()->lineEdit()->returnPressed();
  EXPECT_EQ(w.zoom_status(), "Zoom: 150%");
  // At a percent zoom only one page shows, so the across spin is off and the status names just the
  // selected page 7.
  EXPECT_FALSE(w.across_spin()->isEnabled());
  EXPECT_EQ(w.pages_status(), "Seite 7 of 9");
  // Calling the signal as a function emits it, as if the user had picked the second entry of the
  // list.
  w.zoom_list()->activated(1);  // "Seite (breit)"
  EXPECT_EQ(w.zoom_status(), "Zoom: Seite (breit)");
  KeepArtifact(w.grab().toImage(), "report_preview_page_width.png");

  std::vector<int> printed;
  // Stands in for the printer: it records the pages chosen and reports success through done(true).
  w.print_pages = [&](const ReportDocument&, const std::vector<int>& chosen,
                      std::function<void(bool)> done) {
    printed = chosen;
    done(true);
  };
  // "1-3,5" gives pages 1, 2, 3 and 5, as PagesOfChoice reads it.
  state.PAGESTOPRINT = "1-3,5";
  w.Print();
  EXPECT_EQ(printed, (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(state.PRINTOK, 1);
  EXPECT_FALSE(w.isVisible());
}

// The open dialog of that title among the preview's children; nullptr when none is open.
QDialog* OpenDialog(QWidget& parent, const char* title) {
  // findChildren searches all descendants; only a visible dialog whose title matches exactly
  // counts, and the first one found is returned.
  for (QDialog* d : parent.findChildren<QDialog*>())
    if (d->isVisible() && d->windowTitle() == QString::fromUtf8(title)) return d;
  return nullptr;
}

QPushButton* Button(QDialog& d, const char* text) {
  // The text is compared with its "&" mnemonic marker, so callers pass "&Ok" and the like.
  for (QPushButton* b : d.findChildren<QPushButton*>())
    if (b->text() == QString::fromUtf8(text)) return b;
  return nullptr;
}

TEST_F(QtTest, PreviewAsksForThePagesAndRefusesTooManyPagesShown) {
  ReportDocument doc = Document(9);
  PrintPreview state;
  // With CONFIRMPAGES set, Print opens the page dialog instead of printing at once.
  state.CONFIRMPAGES = 1;
  state.ShowPreview(doc, 0);
  PreviewWindow w(state, doc);
  w.show();
  std::vector<int> printed;
  int prints = 0;
  w.print_pages = [&](const ReportDocument&, const std::vector<int>& chosen,
                      std::function<void(bool)> done) {
    ++prints;
    printed = chosen;
    done(true);
  };
  // "&Abbrechen" keeps the choice the window opened with and prints nothing.
  w.Print();
  QDialog* ask = OpenDialog(w, "Seitenauswahl für Druck");
  ASSERT_NE(ask, nullptr);
  ask->findChild<QLineEdit*>()->setText(QStringLiteral("2"));
  Button(*ask, "&Abbrechen")->click();
  QApplication::processEvents();
  EXPECT_EQ(prints, 0);
  // The page choice starts as every page of the nine, and Abbrechen keeps it.
  EXPECT_EQ(state.PAGESTOPRINT, "1-9");
  // "&Zurücksetzen" puts back every page; "&Ok" prints the choice.
  w.Print();
  ask = OpenDialog(w, "Seitenauswahl für Druck");
  ASSERT_NE(ask, nullptr);
  QLineEdit* entry = ask->findChild<QLineEdit*>();
  entry->setText(QStringLiteral("x"));
  Button(*ask, "&Zurücksetzen")->click();
  EXPECT_EQ(entry->text(), QStringLiteral("1-9"));
  entry->setText(QStringLiteral("1-3,5"));
  Button(*ask, "&Ok")->click();
  QApplication::processEvents();
  EXPECT_EQ(printed, (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(state.PRINTOK, 1);

  // The display dialog refuses 3 x 4 pages of 9 and takes 3 x 3.
  PrintPreview other;
  other.ShowPreview(doc, 0);
  PreviewWindow v(other, doc);
  v.show();
  v.change_display_action()->trigger();
  QDialog* display = OpenDialog(v, "Change the Report Display");
  ASSERT_NE(display, nullptr);
  QList<QSpinBox*> spins = display->findChildren<QSpinBox*>();
  ASSERT_EQ(spins.size(), 2);
  // Three across by four down makes twelve cells for nine pages, so OK is refused and the dialog
  // stays open; three by three fits and closes it.
  spins[0]->setValue(3);
  spins[1]->setValue(4);
  Button(*display, "OK")->click();
  EXPECT_TRUE(display->isVisible());
  spins[1]->setValue(3);
  Button(*display, "OK")->click();
  QApplication::processEvents();
  EXPECT_EQ(OpenDialog(v, "Change the Report Display"), nullptr);
  // After 3 x 3 is taken, all nine pages are shown at once.
  EXPECT_EQ(v.pages_status(), QStringLiteral("Seite 1-9 of 9"));
}

TEST_F(QtTest, PreviewOfOnePageDisablesSpinsAndJump) {
  ReportDocument doc = Document(1);
  PrintPreview state;
  state.ShowPreview(doc, 0);
  PreviewWindow w(state, doc);
  // Checked right after construction, without show(): one page leaves nothing to page through.
  EXPECT_FALSE(w.page_spin()->isEnabled());
  EXPECT_FALSE(w.across_spin()->isEnabled());
  EXPECT_FALSE(w.down_spin()->isEnabled());
  EXPECT_FALSE(w.jump_action()->isEnabled());
  EXPECT_FALSE(w.zoom_list()->isVisible());
}

TEST_F(QtTest, PrintedPageAsAPicture) {
  // A page as the printer gets it, at 150 dpi: white paper, black text where the draws say.
  ReportDocument doc = Document(1);
  // 1240 x 1754 pixels is A4 (210 x 297 mm) at 150 dpi, and 5906 dots per metre is that same 150
  // dpi.
  QImage page(1240, 1754, QImage::Format_RGB32);
  page.setDotsPerMeterX(5906);
  page.setDotsPerMeterY(5906);
  {
    // The painter lives in its own block so painting ends before the image is saved.
    QPainter p(&page);
    PaintReportPage(p, doc, doc.pages[0], QRectF(0, 0, page.width(), page.height()));
  }
  KeepArtifact(page, "report_printed_page.png");
  // Pixel (10, 10) lies outside every draw, which start at 15 mm, about 89 pixels, so it must be
  // bare paper.
  EXPECT_EQ(page.pixelColor(10, 10), QColor(Qt::white));
  // The rule at 19 mm from the top, from 15 mm to 195 mm: black in its middle.
  int y = int(19.0 / 297 * page.height() + 0.5);
  bool dark = false;
  // Five rows around that row at the page's middle column are tried, so rounding of the rule's
  // place and thickness still finds it; a brightness value under 100 counts as dark.
  for (int dy = -2; dy <= 2; ++dy) dark |= page.pixelColor(page.width() / 2, y + dy).value() < 100;
  EXPECT_TRUE(dark);
}

}  // namespace
}  // namespace razazo
