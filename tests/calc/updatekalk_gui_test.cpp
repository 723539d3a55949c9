// The calculation form on screen (offscreen): a new calculation typed in and calculated, kept as
// a screenshot in test-artifacts/ so that a person can check that it reads well.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <functional>

#include "app/gui.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "calc/updatekalk.h"
#include "framework/window/procedure.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_backend.h"
#include "platform/threads.h"
#include "tests/support/qt_wait.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

TEST(UpdatekalkGuiTest, ACalculatedFormIsKeptAsAScreenshot) {
  ScratchWorkDir scratch;
  // argc and argv are static because a Qt application built from them must be able to use them for
  // as long as it lives, and the screen outlives this statement.
  static int argc = 1;
  static char name[] = "razazo";
  static char* argv[] = {name, nullptr};
  ProgramScreen screen(argc, argv);
  QtBackend* backend = &screen.backend();
  screen.StartProgram();
  // The main frame exists only once the program has started, so the test polls for it instead of
  // reading it right away.
  ASSERT_TRUE(WaitFor([&] { return backend->frame() != nullptr; }));
  QMainWindow& frame = *backend->frame();
  frame.resize(1400, 1000);  // room for the whole form
  // The form is started by its procedure name with InsertRecord, the same request that opens a
  // blank new calculation.
  Start([] { CallProcedure("Updatekalk", InsertRecord); }, 0, "Updatekalk");
  QWidget* form = nullptr;
  // The form is found by its object name from brims031(), and the test also waits for it to become
  // visible, because being created is not the same as being shown.
  ASSERT_TRUE(WaitFor([&] {
    form = frame.findChild<QWidget*>(QString::fromStdString(brims031().name));
    return form != nullptr && form->isVisible();
  }));

  struct Field {
    int control;
    const char* typed;
  };
  const Field fields[] = {{kKalkEtl, "5"},    {kKalkEtb, "4"},      {kKalkEst, "1000"},
                          {kKalkDomh, "1,4"}, {kKalkFlsur, "1000"}, {kKalkMlsur, "1000"},
                          {kKalkCmsur, "1"},  {kKalkSurp, "50"},    {kKalkLohn, "15"},
                          {kKalkBfk, "3,5"},  {kKalkAdz, "2"},      {kKalkEdr, "0,05"},
                          {kKalkGew, "20"}};
  for (const Field& f : fields) {
    // Each control's object name is "c" followed by its control number, so kKalkEtl is found as
    // "c" plus that constant's value.
    auto* edit = form->findChild<QLineEdit*>(QStringLiteral("c%1").arg(f.control));
    ASSERT_NE(edit, nullptr) << f.control;
    // Focusing, selecting all and then inserting replaces whatever the field held, as a user's
    // typing would. Values like "1,4" keep the decimal comma the form expects.
    edit->setFocus();
    edit->selectAll();
    edit->insert(QString::fromUtf8(f.typed));
    // Processing events after each field lets the edit's signals reach the form before the next
    // field is typed.
    QCoreApplication::processEvents();
  }
  auto* calculate = form->findChild<QPushButton*>(QStringLiteral("c%1").arg(kKalkCalculate));
  ASSERT_NE(calculate, nullptr);
  calculate->click();
  // A positive KGESP in the shared kalk record is the sign that the engine has finished.
  ASSERT_TRUE(WaitFor([&] { return KalkRecord().GetReal("KGESP") > 0; }));
  // The predicate is never true, so this only lets events run until the 200 limit. The result is
  // ignored on purpose.
  WaitFor([] { return false; }, 200);
  // An open message box would mean the calculation stopped to ask something, and the screenshot
  // would be misleading.
  EXPECT_TRUE(frame.findChildren<QMessageBox*>().isEmpty());
  QDir().mkpath(QStringLiteral(RAZAZO_ARTIFACTS));
  QWidget* shown = form;
  // The grab climbs to the enclosing MDI subwindow so its frame and title appear in the image. If
  // there is no subwindow, it stops at the top-level widget.
  while (shown->parentWidget() && !qobject_cast<QMdiSubWindow*>(shown))
    shown = shown->parentWidget();
  EXPECT_TRUE(shown->grab().save(QStringLiteral(RAZAZO_ARTIFACTS "/calculation_form.png")));

  auto* cancel = form->findChild<QPushButton*>(QStringLiteral("c%1").arg(kKalkCancel));
  ASSERT_NE(cancel, nullptr);
  // The test waits until the form is gone, so it ends with no form left open.
  cancel->click();
  ASSERT_TRUE(WaitFor([&] {
    return frame.findChild<QWidget*>(QString::fromStdString(brims031().name)) == nullptr;
  }));
}

}  // namespace
}  // namespace razazo
