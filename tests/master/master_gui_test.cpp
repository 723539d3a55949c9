// The master-data lists and forms on screen (offscreen), each with a few records, kept as
// screenshots in test-artifacts/ so that a person can check that they read well.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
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
#include "framework/window/procedure.h"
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

// Writes records into five data files before the program starts, so each list has rows and its
// change button opens a filled form.
void SeedAll() {
  SeedDataFile(LohnLayout(), {{{"LOID", "LI1"}, {"LBEZ", "Facharbeiter"}, {"LOHN", "18.5"}},
                              {{"LOID", "LI2"}, {"LBEZ", "Aushilfe"}, {"LOHN", "12"}}});
  SeedDataFile(FixbeLayout(), {{{"FIID", "FI1"},
                                {"FBETR", "Stammhaus"},
                                {"MIE", "1000"},
                                {"GAS", "200"},
                                {"STRO", "150"},
                                {"WAS", "50"},
                                {"LEA1", "320"},
                                {"L1TXT", "Dosieranlage"},
                                {"FSUM", "1720"},
                                {"FSUMT", "86"},
                                {"FSUMSTD", "10.75"},
                                {"SUMIN", "0.1791666"},
                                {"TAGE", "5"},
                                {"STUND", "8"},
                                {"ZUSATZ", "Werkstatt und Büro"}}});
  SeedDataFile(FremdLayout(), {{{"FRID", "FR1"},
                                {"KBEZ", "Digitaldruck"},
                                {"FBEZ", "Druckerei Meier"},
                                {"STR", "Hauptstraße 5"},
                                {"PLZ", "50667"},
                                {"ORT", "Köln"},
                                {"TEL", "0221 123456"},
                                {"EMAIL", "info@meier-druck.de"},
                                {"ANSP", "Frau Meier"},
                                {"KOST", "24.5"},
                                {"EINH", "m²"}},
                               {{"FRID", "FR2"},
                                {"KBEZ", "Folie"},
                                {"FBEZ", "Folien GmbH"},
                                {"ORT", "Hamburg"},
                                {"KOST", "7.9"},
                                {"EINH", "m²"}}});
  // The Unterschrift record leaves TXT2 unset, matching the hidden second line that form shows for
  // that category.
  SeedDataFile(TextLayout(), {{{"TXTID", "TI1"},
                               {"TXTBEZ", "Einleitung 1"},
                               {"TXTKAT", "Einleitung"},
                               {"TXT1", "Vielen Dank für Ihre Anfrage."},
                               {"TXT2", "Gern bieten wir Ihnen an:"}},
                              {{"TXTID", "TI2"},
                               {"TXTBEZ", "Gruß"},
                               {"TXTKAT", "Unterschrift"},
                               {"TXT1", "Mit freundlichen Grüßen"},
                               {"TXT3", "Ihr Werkstatt-Team"}}});
  // One mwst record, because that list offers change but no insert.
  SeedDataFile(MwstLayout(), {{{"MWST", "19"}, {"STEUNR", "12/345/67890"}}});
}

// Finds a widget by the layout's object name and returns it only while visible, so the waits below
// can detect both a window opening and a window closing.
QWidget* Shown(QMainWindow& frame, const std::string& layout) {
  QWidget* w = frame.findChild<QWidget*>(QString::fromStdString(layout));
  return w && w->isVisible() ? w : nullptr;
}

// Climbs to the enclosing QMdiSubWindow, or to the top widget if there is none, so the picture
// includes the window's frame and title. mkpath creates the artifact directory first; the EXPECT
// fails if the image could not be saved.
void Screenshot(QWidget* w, const char* file) {
  QDir().mkpath(QStringLiteral(RAZAZO_ARTIFACTS));
  while (w->parentWidget() && !qobject_cast<QMdiSubWindow*>(w)) w = w->parentWidget();
  EXPECT_TRUE(w->grab().save(QStringLiteral(RAZAZO_ARTIFACTS "/") + QString::fromUtf8(file)));
}

// Buttons are found by the object name "c" plus the control number, so control 3 is "c3".
void Click(QWidget* window, int control) {
  auto* b = window->findChild<QPushButton*>(QStringLiteral("c%1").arg(control));
  ASSERT_NE(b, nullptr) << control;
  b->click();
}

TEST(MasterGuiTest, EveryListAndFormIsKeptAsAScreenshot) {
  ScratchWorkDir scratch;
  SeedAll();
  // Static, so the argument storage stays valid for the whole test, whatever keeps a pointer to
  // it.
  static int argc = 1;
  static char name[] = "razazo";
  static char* argv[] = {name, nullptr};
  ProgramScreen screen(argc, argv);
  QtBackend* backend = &screen.backend();
  screen.StartProgram();
  ASSERT_TRUE(WaitFor([&] { return backend->frame() != nullptr; }));
  QMainWindow& frame = *backend->frame();
  // A large frame, so every list and form fits into its screenshot.
  frame.resize(1400, 1000);

  // The object names are the layout names, and change, close and cancel are button control numbers
  // for each list and its form; cancel differs from form to form.
  struct Pair {
    const char* list;
    const char* list_layout;
    const char* form_layout;
    int change, close, cancel;
    const char* list_png;
    const char* form_png;
  };
  const Pair pairs[] = {
      {"Browselohn", "brimsel_qor$brims009", "brimsel_qor$brims022", 3, 7, 8, "wage_list.png",
       "wage_form.png"},
      {"Browsefixbe", "brimsel_qor$brims012", "brimsel_qor$brims023", 3, 7, 62,
       "fixed_cost_list.png", "fixed_cost_form.png"},
      {"Browsefremd", "brimsel_qor$brims007", "brimsel_qor$brims021", 3, 7, 34, "service_list.png",
       "service_form.png"},
      {"updtexte", "brimsel_qor$brims032", "brimsel_qor$brims033", 3, 7, 24, "text_list.png",
       "text_form.png"},
      {"UpdMwSt", "brimsel_qor$brims038", "brimsel_qor$brims039", 3, 7, 8, "vat_list.png",
       "vat_form.png"},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.list);
    // Runs the list procedure through Start, so this thread stays free to poll the screen.
    Start([name = std::string(p.list)] { CallProcedure(name, RequestNone); }, 0, p.list);
    QWidget* list = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (list = Shown(frame, p.list_layout)) != nullptr; }));
    // A condition that never holds just waits out the 200 timeout, giving the window time to
    // finish drawing before it is grabbed.
    WaitFor([] { return false; }, 200);
    Screenshot(list, p.list_png);
    Click(list, p.change);
    QWidget* form = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (form = Shown(frame, p.form_layout)) != nullptr; }));
    WaitFor([] { return false; }, 200);
    // Opening the form must not have raised any message box.
    EXPECT_TRUE(frame.findChildren<QMessageBox*>().isEmpty());
    Screenshot(form, p.form_png);
    // The form, then the list, must be gone before the next pair starts, so each pair begins with
    // no master window open.
    Click(form, p.cancel);
    ASSERT_TRUE(WaitFor([&] { return Shown(frame, p.form_layout) == nullptr; }));
    Click(list, p.close);
    ASSERT_TRUE(WaitFor([&] { return Shown(frame, p.list_layout) == nullptr; }));
  }
}

}  // namespace
}  // namespace razazo
