// A list report in the real program on screen (offscreen): "Print by LOH:Keyloid key" from the
// menu, the progress window's timed batches, the preview "Druck Vorschau" with the pages; its
// picture is kept as a test artifact; "E&nde" leaves without printing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "app/dictionary/dictionary.h"
#include "app/gui.h"
#include "app/startup.h"
#include "framework/report/qt/preview_window.h"
#include "platform/file_driver.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_backend.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "tests/support/qt_wait.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

// findChildren is recursive, so actions in submenus are found too. The text must match exactly,
// including any ampersand or trailing spaces, and null comes back when nothing matches.
QAction* MenuAction(QMainWindow& frame, const QString& text) {
  for (QAction* a : frame.menuBar()->findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}

// Only a visible PreviewWindow counts, so a preview that has been closed but still exists reads as
// gone; the wait after close relies on that.
PreviewWindow* FindPreview() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = dynamic_cast<PreviewWindow*>(w); p && p->isVisible()) return p;
  return nullptr;
}

TEST(ReportGui, MenuListShowsThePreviewAndEndsWithoutPrinting) {
  ScratchWorkDir scratch;
  {
    RecordBuffer rec(LohnLayout());
    DataFile file(LohnLayout(), rec);
    ASSERT_EQ(file.Create(), kErrNone);
    ASSERT_EQ(file.Open(), kErrNone);
    // The 200 rows give the report enough lines for several pages; the check on the preview
    // expects the status to end in " of 4".
    for (int i = 1; i <= 200; ++i) {
      rec.Clear();
      // The IDs run from "LI1001" for i = 1 to "LI1200" for i = 200.
      rec.SetText("LOID", "LI" + std::to_string(1000 + i));
      rec.SetText("LBEZ",
                  "Facharbeiter Gr\xF6\xDF"
                  "e " +
                      std::to_string(i));
      // The wage rises by a quarter per row: i = 1 gives 20.25 and i = 200 gives 70.
      rec.Set("LOHN", Value::Real(20 + i / 4.0));
      ASSERT_EQ(file.Add(), kErrNone);
    }
    // The block closes the file and ends the buffer before the program starts, so the program
    // opens a file that is no longer held here.
    file.Close();
  }
  // Qt requires argc and argv to stay valid while the application object lives, hence the statics.
  static int argc = 1;
  static char name[] = "razazo";
  static char* argv[] = {name, nullptr};
  ProgramScreen screen(argc, argv);
  QtBackend* backend = &screen.backend();
  screen.StartProgram();
  // The frame appears only after the program has started, so the test waits for it instead of
  // reading it at once.
  ASSERT_TRUE(WaitFor([&] { return backend->frame() != nullptr; }));
  QMainWindow& frame = *backend->frame();
  QAction* item = MenuAction(frame, QStringLiteral("Print by LOH:Keyloid key"));
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  // This wait gets a larger limit than the others because the report builds its pages in batches
  // before the preview shows.
  ASSERT_TRUE(WaitFor([] { return FindPreview() != nullptr; }, 20000));
  PreviewWindow* preview = FindPreview();
  EXPECT_EQ(preview->windowTitle(), QStringLiteral("Druck Vorschau"));
  EXPECT_TRUE(preview->pages_status().endsWith(QStringLiteral(" of 4")))
      << preview->pages_status().toStdString();
  // The frame answers while the preview is open.
  EXPECT_TRUE(MenuAction(frame, QStringLiteral("Print by LOH:Keylbez key"))->isEnabled());
  // A fixed size gives the saved picture known dimensions, and processEvents lets the new layout
  // apply before grab().
  preview->resize(900, 700);
  QApplication::processEvents();
  // mkpath also creates any missing parent directories, and returns true when the directory
  // already exists.
  QDir().mkpath(QStringLiteral(RAZAZO_ARTIFACTS));
  EXPECT_TRUE(
      preview->grab().save(QStringLiteral(RAZAZO_ARTIFACTS "/report_preview_in_program.png")));
  preview->close();
  ASSERT_TRUE(WaitFor([] { return FindPreview() == nullptr; }));
  // The trailing spaces are part of the menu text and must be given.
  QAction* ende = MenuAction(frame, QStringLiteral("ENDE   "));
  ASSERT_NE(ende, nullptr);
  ende->trigger();
  ASSERT_TRUE(WaitFor([&] { return screen.ended(); }));
  // The preview's place is kept for the next time.
  std::string ini = ReadFileBytes(scratch.config_home() / "razazo" / "brimsel_qor.INI");
  EXPECT_NE(ini.find("[_PreviewWindow_]"), std::string::npos) << ini;
}

}  // namespace
}  // namespace razazo
