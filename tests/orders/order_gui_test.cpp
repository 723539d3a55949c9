// The order windows on screen (offscreen): the list with two orders, an order opened from it,
// the form of a new position and the preview of the order's quote, each kept as a screenshot in
// test-artifacts/ so that a person can check that they read well.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <string>
#include <utility>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "app/gui.h"
#include "app/startup.h"
#include "calc/upkalkauftg.h"
#include "framework/report/qt/preview_window.h"
#include "framework/window/procedure.h"
#include "orders/nbrowauf.h"
#include "orders/nupdauf.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_backend.h"
#include "platform/threads.h"
#include "tests/support/program_fixture.h"
#include "tests/support/qt_wait.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

// Climbs from the widget through its parents and stops at the first QMdiSubWindow or at a widget
// without a parent. The screenshot then holds the sub-window's frame and title bar, not just its
// inner content.
QWidget* Shown(QWidget* w) {
  while (w->parentWidget() && !qobject_cast<QMdiSubWindow*>(w)) w = w->parentWidget();
  return w;
}

// Creates the artifacts directory before every save, so each screenshot can be taken on its own. A
// failed save marks the test failed but lets it go on to the next window.
void Keep(QWidget* w, const char* file) {
  QDir().mkpath(QStringLiteral(RAZAZO_ARTIFACTS));
  EXPECT_TRUE(Shown(w)->grab().save(QStringLiteral(RAZAZO_ARTIFACTS "/") + file));
}

// Returns the first visible top-level PreviewWindow. A closed preview that still exists but is
// hidden is skipped, so the loop over the copies does not see it again.
PreviewWindow* FindPreview() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = dynamic_cast<PreviewWindow*>(w); p && p->isVisible()) return p;
  return nullptr;
}

// Searches all widgets, not only top-level ones, so a message box that has a parent window is
// found too. Hidden boxes are ignored, and nullptr means that no question is on screen.
QMessageBox* FindMessageBox() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible()) return m;
  return nullptr;
}

// Controls are named "c" followed by their number, so control 12 is looked up as "c12". The result
// is nullptr when the window has no push button of that name.
QPushButton* Button(QWidget* w, int control) {
  return w->findChild<QPushButton*>(QStringLiteral("c%1").arg(control));
}

// The data files are seeded before the program starts, so the list, the form and the preview read
// them as the real start-up would.
TEST(OrderGuiTest, TheListAnOrderAndANewPositionAreKeptAsScreenshots) {
  ScratchWorkDir scratch;
  SeedDataFile(
      KalkLayout(),
      {{{"FLSUR", "1000"}, {"MLSUR", "1000"}, {"CMSUR", "1"}, {"SURP", "50"}, {"SURKG", "1"}}});
  SeedDataFile(MwstLayout(), {{{"MWST", "19"}, {"STEUNR", "12/345/67890"}}});
  // AI1's totals match its two positions: a net of 358.5 + 100 = 458.5, a resin weight of 1 + 0.25
  // = 1.25 kg, and 19 % VAT of 87.115, which shows as 87.12 and gives a gross of 545.62.
  SeedDataFile(AuftragLayout(), {{{"AUFID", "AI1"},
                                  {"ANNR", "2026-014"},
                                  {"STATID", "Angebot"},
                                  {"KUND1", "Schilderwerk Müller"},
                                  {"KUND2", "z. Hd. Frau Weiß"},
                                  {"STR", "Hauptstraße 12"},
                                  {"PLZ", "50667"},
                                  {"ORT", "Köln"},
                                  {"ANGE", "NEIN"},
                                  {"LIEF", "NEIN"},
                                  {"RECHN", "NEIN"},
                                  {"ADAT", "80000"},
                                  {"MWST", "19"},
                                  {"GEPR", "458.5"},
                                  {"GMENGE", "1.25"},
                                  {"GEBRUTTO", "545.62"},
                                  {"GEMWST", "87.12"},
                                  {"ETXT1", "Sehr geehrte Frau Weiß,"},
                                  {"ETXT2", "wir bieten Ihnen an wie besprochen:"},
                                  {"ZTXT1", "Zahlbar innerhalb 14 Tagen ohne Abzug."}},
                                 {{"AUFID", "AI2"},
                                  {"ANNR", "2026-015"},
                                  {"STATID", "Rechnung"},
                                  {"KUND1", "Autohaus Becker"},
                                  {"STR", "Am Ring 3"},
                                  {"PLZ", "80331"},
                                  {"ORT", "München"},
                                  {"ADAT", "80002"},
                                  {"MWST", "19"}}});
  SeedDataFile(AkalkLayout(), {{{"KALKID", "AK1"},
                                {"AUFID", "AI1"},
                                {"ETBEZ", "Rund 5cm durchm"},
                                {"EST", "1000"},
                                {"KSTP", "0.3585"},
                                {"KGESP", "358.5"},
                                {"ASKG", "1"}},
                               {{"KALKID", "AK2"},
                                {"AUFID", "AI1"},
                                {"ETBEZ", "Recht. 4 x 6 cm"},
                                {"EST", "250"},
                                {"KSTP", "0.4"},
                                {"KGESP", "100"},
                                {"ASKG", "0.25"}}});
  SeedDataFile(TextLayout(), {{{"TXTID", "TI1"},
                               {"TXTBEZ", "Anrede"},
                               {"TXTKAT", "Einleitung"},
                               {"TXT1", "Sehr geehrte Damen und Herren,"}}});

  // QApplication keeps references to argc and argv for its whole life, so they are static rather
  // than locals that could go out of scope.
  static int argc = 1;
  static char name[] = "razazo";
  static char* argv[] = {name, nullptr};
  ProgramScreen screen(argc, argv);
  QtBackend* backend = &screen.backend();
  screen.StartProgram();
  // The main frame exists only after start-up has run, so the test polls for it before touching
  // any window.
  ASSERT_TRUE(WaitFor([&] { return backend->frame() != nullptr; }));
  QMainWindow& frame = *backend->frame();
  // A fixed frame size keeps the screenshots the same from run to run.
  frame.resize(1500, 1100);
  // Looks up a window by its layout's name as the Qt object name. It yields nullptr once that
  // window is destroyed, which the later waits for closing rely on.
  auto find = [&](const LayoutDeclaration& layout) {
    return frame.findChild<QWidget*>(QString::fromStdString(layout().name));
  };

  // Calls the list procedure by name with no request, instead of going through the frame's menu.
  Start([] { CallProcedure("Nbrowauf", RequestNone); }, 0, "Nbrowauf");
  QWidget* list = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (list = find(brims026)) && list->isVisible(); }));
  // A wait whose condition is never true only lets 200 ms pass, so the window is painted before it
  // is grabbed.
  WaitFor([] { return false; }, 200);
  Keep(list, "order_list.png");

  Button(list, kOrderListChange)->click();
  QWidget* form = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (form = find(brims028)) && form->isVisible(); }));
  WaitFor([] { return false; }, 200);
  Keep(form, "order_form.png");

  Button(form, kOrderPositionInsert)->click();
  QWidget* position = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (position = find(brims027)) && position->isVisible(); }));
  WaitFor([] { return false; }, 200);
  Keep(position, "order_position_form.png");

  // The new position is cancelled and the test waits until its form is gone, so that printing
  // starts from the order form alone.
  Button(position, kPosCancel)->click();
  ASSERT_TRUE(WaitFor([&] { return find(brims027) == nullptr; }));

  // "Druck" with "Druck 2 x": the quote in the preview twice, then the form's question.
  Button(form, kOrderPrint)->click();
  // "Druck 2 x" is ticked when the form opens, so printing shows the quote in two previews one
  // after the other. Each wait allows 20 s for the report to be built.
  for (int copy = 1; copy <= 2; ++copy) {
    PreviewWindow* preview = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (preview = FindPreview()) != nullptr; }, 20000)) << copy;
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Druck Vorschau"));
    if (copy == 1) {
      // Only the first copy is resized and kept as a screenshot; the second is checked only for
      // its title.
      preview->resize(900, 1000);
      WaitFor([] { return false; }, 200);
      QDir().mkpath(QStringLiteral(RAZAZO_ARTIFACTS));
      EXPECT_TRUE(
          preview->grab().save(QStringLiteral(RAZAZO_ARTIFACTS "/order_quote_preview.png")));
    }
    preview->close();
    // Waits until the closed preview is no longer the one found. Without this, the next pass of
    // the loop could pick up the same preview again.
    ASSERT_TRUE(WaitFor([&] { return FindPreview() != preview; }));
  }
  QMessageBox* question = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (question = FindMessageBox()) != nullptr; }, 20000));
  EXPECT_NE(question->text().indexOf(QStringLiteral("Wurde das Angebot korrekt ausgedruckt?")), -1)
      << question->text().toStdString();
  // The form's own answers, not a lone "OK" that would always mean yes.
  QAbstractButton* yes = nullptr;
  QStringList answers;
  // Collects the texts of all buttons and remembers "&JA". Sorting the texts makes the check
  // independent of the order the buttons come in.
  for (QAbstractButton* b : question->buttons()) {
    answers << b->text();
    if (b->text() == QStringLiteral("&JA")) yes = b;
  }
  answers.sort();
  EXPECT_EQ(answers, QStringList({QStringLiteral("&JA"), QStringLiteral("&NEIN")}))
      << answers.join(QLatin1Char(' ')).toStdString();
  ASSERT_NE(yes, nullptr);
  yes->click();
  ASSERT_TRUE(WaitFor([] { return FindMessageBox() == nullptr; }));
  // The form marks the quote printed.
  auto* printed = form->findChild<QLabel*>(QStringLiteral("c%1").arg(kOrderQuotePrinted));
  ASSERT_NE(printed, nullptr);
  // Trimmed, because the label's text may carry padding around the "JA".
  EXPECT_TRUE(WaitFor([&] { return printed->text().trimmed() == QStringLiteral("JA"); }))
      << printed->text().toStdString();
  // Cancelling closes the order form, and the wait makes sure it is gone before the test ends.
  Button(form, kOrderCancel)->click();
  ASSERT_TRUE(WaitFor([&] { return find(brims028) == nullptr; }));
}

}  // namespace
}  // namespace razazo
