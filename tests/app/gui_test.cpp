// The real program on screen (offscreen): start it, choose "Vitrana EK /Werksangaben" through
// the menu, type the five factory values into the form's fields, press " ENDE" and find the
// values in kalk.tps; open the calculation list and page through it. Screenshots of the frame
// with the splash, of the form and of the list are kept as test artifacts.
#include "app/gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QThread>
#include <QTreeView>
#include <functional>

#include "app/dictionary/dictionary.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "calc/browsekalk.h"
#include "calc/upkalkeinzeln.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_backend.h"
#include "platform/threads.h"
#include "tests/support/qt_wait.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

// Returns the first action below the menu bar whose text matches exactly, including any & and
// trailing blanks, or nullptr. findChildren searches all descendants, not only the bar's direct
// actions.
QAction* MenuAction(QMainWindow& frame, const QString& text) {
  for (QAction* a : frame.menuBar()->findChildren<QAction*>()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

// Content widgets are looked up by object name, which the tests take from the window layout's
// name. nullptr means the window is not open, or not open yet, which is why callers wrap this in
// WaitFor.
QWidget* FindContent(QMainWindow& frame, const char* layout) {
  return frame.findChild<QWidget*>(QString::fromUtf8(layout));
}

// Writes a PNG of the widget into the RAZAZO_ARTIFACTS directory and creates that directory first.
// A failed save marks the test failed but lets it go on.
void SaveArtifact(QWidget& w, const char* name) {
  QDir().mkpath(QStringLiteral(RAZAZO_ARTIFACTS));
  EXPECT_TRUE(w.grab().save(QStringLiteral(RAZAZO_ARTIFACTS "/") + QLatin1String(name)));
}

// Each test gets its own ScratchWorkDir and a fresh ProgramScreen. The screen is reset in
// TearDown, before the fixture's members (scratch among them) are destroyed.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static so that argc and argv outlive every ProgramScreen built from them, as a Qt
    // application object expects of its arguments.
    static int argc = 1;
    static char name[] = "razazo";
    static char* argv[] = {name, nullptr};
    screen = std::make_unique<ProgramScreen>(argc, argv);
    // A raw pointer into the screen; it is valid only until TearDown resets screen.
    backend = &screen->backend();
  }
  void TearDown() override { screen.reset(); }
  // The program starts asynchronously. The wait ensures frame() is non-null before any test
  // dereferences it.
  void StartProgram() {
    screen->StartProgram();
    ASSERT_TRUE(WaitFor([this] { return backend->frame() != nullptr; }));
  }
  // Ends the program as a user would, through the ENDE item. Its text has three trailing blanks
  // and must match exactly. The exit code is read only after the screen reports that the program
  // has ended.
  void EndProgram() {
    QMainWindow* frame = backend->frame();
    ASSERT_NE(frame, nullptr);
    QAction* ende = MenuAction(*frame, QStringLiteral("ENDE   "));
    ASSERT_NE(ende, nullptr);
    ende->trigger();
    ASSERT_TRUE(WaitFor([this] { return screen->ended(); }));
    EXPECT_EQ(screen->exit_code(), 0);
  }

  ScratchWorkDir scratch;
  std::unique_ptr<ProgramScreen> screen;
  QtBackend* backend = nullptr;
};

// The whole path from menu to data file. The splash is up, the menu choice closes it and opens the
// form, and ENDE stores the five typed values. After the program has ended, the test opens kalk
// itself.
TEST_F(GuiTest, FactoryValuesTypedThroughTheMenuLandInKalk) {
  StartProgram();
  QMainWindow& frame = *backend->frame();
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("Razazo - Kalkulation QOR"));
  // The splash appears asynchronously, so the test waits first for it to exist and then for it to
  // be visible.
  ASSERT_TRUE(WaitFor([&] { return FindContent(frame, brims002().name.c_str()) != nullptr; }));
  QWidget* splash = FindContent(frame, brims002().name.c_str());
  ASSERT_TRUE(WaitFor([&] { return splash->isVisible(); }));
  bool texts_shown = false;
  // The label must match to the trailing blank.
  for (QLabel* l : splash->findChildren<QLabel*>())
    if (l->text() == QStringLiteral("Razazo - Kalkulation für Vitrana 4450 (R) "))
      texts_shown = true;
  EXPECT_TRUE(texts_shown);
  SaveArtifact(frame, "frame_with_splash.png");

  QAction* item = MenuAction(frame, QStringLiteral("Vitrana EK /Werksangaben"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  // A window not built yet is in the menu, greyed out.
  QAction* orders = MenuAction(frame, QStringLiteral("Aufträge (Angeb./Liefers./Rechng. )"));
  ASSERT_NE(orders, nullptr);
  // The expected state follows FindProcedure instead of a fixed value, so the check holds whether
  // or not Nbrowauf is registered.
  EXPECT_EQ(orders->isEnabled(), static_cast<bool>(FindProcedure("Nbrowauf")));
  item->trigger();
  ASSERT_TRUE(WaitFor([&] { return FindContent(frame, brims030().name.c_str()) != nullptr; }));
  // The form must exist before the splash is checked gone. The streamed text explains a failure.
  ASSERT_TRUE(WaitFor([&] { return FindContent(frame, brims002().name.c_str()) == nullptr; }))
      << "the menu choice closes the splash";
  QWidget* form = FindContent(frame, brims030().name.c_str());

  struct Field {
    int control;
    const char* typed;
  };
  // Typed with decimal commas. The stored reals are compared below in dot form, so "1234,5" must
  // arrive as 1234.5 and "89,90" as 89.9.
  const Field fields[] = {{kFactoryFlsur, "1234,5"},
                          {kFactoryMlsur, "250"},
                          {kFactoryCmsur, "12,75"},
                          {kFactorySurp, "89,90"},
                          {kFactorySurkg, "2,5"}};
  for (const Field& f : fields) {
    // Controls are named "c" followed by their control number.
    auto* edit = form->findChild<QLineEdit*>(QStringLiteral("c%1").arg(f.control));
    ASSERT_NE(edit, nullptr) << f.control;
    // selectAll then insert replaces any prefilled text. processEvents lets the form handle each
    // edit before the next field takes focus.
    edit->setFocus();
    edit->selectAll();
    edit->insert(QString::fromUtf8(f.typed));
    QCoreApplication::processEvents();
  }
  SaveArtifact(*form->window(), "factory_values_form.png");
  SaveArtifact(frame, "frame_with_factory_values_form.png");
  // ENDE is a push button whose text has a leading blank and which carries an icon.
  auto* ende = form->findChild<QPushButton*>(QStringLiteral("c%1").arg(kFactoryOk));
  ASSERT_NE(ende, nullptr);
  EXPECT_EQ(ende->text(), QStringLiteral(" ENDE"));
  EXPECT_FALSE(ende->icon().isNull());
  ende->click();
  // The form must close, and no QMessageBox may be left in the frame.
  ASSERT_TRUE(WaitFor([&] { return FindContent(frame, brims030().name.c_str()) == nullptr; }));
  EXPECT_TRUE(frame.findChildren<QMessageBox*>().isEmpty());
  // The program is ended before kalk is opened here, so the file is read only after the program is
  // done with it.
  EndProgram();

  // A separate buffer and DataFile read kalk in record order. The first record must hold the five
  // values.
  RecordBuffer buffer(KalkLayout());
  DataFile kalk(KalkLayout(), buffer);
  ASSERT_EQ(kalk.Open(), 0);
  ASSERT_EQ(kalk.SetRecordOrder(), 0);
  ASSERT_EQ(kalk.Next(), 0);
  EXPECT_DOUBLE_EQ(buffer.GetReal("FLSUR"), 1234.5);
  EXPECT_DOUBLE_EQ(buffer.GetReal("MLSUR"), 250);
  EXPECT_DOUBLE_EQ(buffer.GetReal("CMSUR"), 12.75);
  EXPECT_DOUBLE_EQ(buffer.GetReal("SURP"), 89.9);
  // SURKG only has to come back within a millionth of 2.5.
  EXPECT_NEAR(buffer.GetReal("SURKG"), 2.5, 1e-6);
  // A non-zero Next means there is no second record.
  EXPECT_NE(kalk.Next(), 0) << "only the factory-values record was written";
  kalk.Close();
}

// The frame's size is kept from one run to the next. The test resizes, ends, starts again and
// compares width and height within 4 pixels. The position set by move is not checked.
TEST_F(GuiTest, FramePlacementIsKeptBetweenRuns) {
  StartProgram();
  backend->frame()->move(40, 30);
  backend->frame()->resize(900, 650);
  // The size is read back after resize instead of assuming 900x650, because the window may not
  // take exactly the size it was asked for.
  QSize size = backend->frame()->size();
  EndProgram();
  StartProgram();
  // Stored in layout units: back within a unit (a few pixels).
  EXPECT_NEAR(backend->frame()->width(), size.width(), 4);
  EXPECT_NEAR(backend->frame()->height(), size.height(), 4);
  EndProgram();
}

// Checks one status tip and two actions the frame handles itself: the print set-up dialog and the
// help window. Each is found by object name and waited for until visible.
TEST_F(GuiTest, MenuShowsStatusTextsAndRunsTheFramesOwnActions) {
  StartProgram();
  QMainWindow& frame = *backend->frame();
  QAction* tile = MenuAction(frame, QStringLiteral("T&ile"));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->statusTip(), QStringLiteral("Make all open windows visible"));

  // Printer set-up: Qt's print dialog, which leaves the rest of the program usable.
  QAction* setup = MenuAction(frame, QStringLiteral("Einstellungen"));
  ASSERT_NE(setup, nullptr);
  setup->trigger();
  QWidget* dialog = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    dialog = frame.findChild<QWidget*>(QStringLiteral("printsetup"));
    return dialog != nullptr && dialog->isVisible();
  }));
  // Non-modal, so the other windows stay usable while it is open.
  EXPECT_FALSE(dialog->isModal());
  dialog->close();

  // Help: our own short help.
  QAction* contents = MenuAction(frame, QStringLiteral("&Contents"));
  ASSERT_NE(contents, nullptr);
  contents->trigger();
  QWidget* help = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    help = frame.findChild<QWidget*>(QStringLiteral("help"));
    return help != nullptr && help->isVisible();
  }));
  EXPECT_EQ(help->windowTitle(), QStringLiteral("Hilfe - Razazo - Kalkulation"));
  help->close();
  EndProgram();
}

// Fills kalk with 40 records before start-up. Then checks that the list shows one page that
// exactly fills its view, with the right headers, number formats and alignment. Finally checks
// that its vertical bar pages through the file and jumps to the last record.
TEST_F(GuiTest, CalculationListShowsAPageWithItsColumnsAndScrollsByItsOwnBar) {
  {
    RecordBuffer buffer(KalkLayout());
    DataFile kalk(KalkLayout(), buffer);
    // Create, then Open: the file is made fresh in the scratch directory before records are added.
    ASSERT_EQ(kalk.Create(), 0);
    ASSERT_EQ(kalk.Open(), 0);
    // Each record's numbers scale with i, so rows can be told apart. Record 1 has KGESP 1234.5 and
    // KSTP 0.456, which the list must show as "1.234,50" and "0,456".
    for (int i = 1; i <= 40; ++i) {
      buffer.Clear();
      // Stored as CP-1252; the list must show it back as UTF-8 with the umlauts intact.
      buffer.SetText("KALKBEZ", Utf8ToCp1252("Schild Größe " + std::to_string(i)));
      buffer.SetReal("EST", 100 * i);
      buffer.SetReal("EFL", 12.5 + i);
      buffer.SetReal("KSTP", 0.456 * i);
      buffer.SetReal("KGESP", 1234.5 * i);
      buffer.SetReal("SURP", 50);
      buffer.SetReal("ASKG", 0.125 * i);
      ASSERT_EQ(kalk.Add(), 0);
    }
    kalk.Close();
  }
  StartProgram();
  QMainWindow& frame = *backend->frame();
  QAction* item = MenuAction(frame, QStringLiteral("Kalkulation ohne Auftrag  "));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  QWidget* content = nullptr;
  // The assignment inside the condition keeps the content widget once it is found.
  ASSERT_TRUE(WaitFor([&] { return (content = FindContent(frame, brims029().name.c_str())); }));
  auto* list = content->findChild<QTreeView*>(QStringLiteral("c%1").arg(kCalcList));
  ASSERT_NE(list, nullptr);
  QAbstractItemModel* rows = list->model();
  // These lambdas read the model afresh on each call, since its rows and cells change as the list
  // pages.
  auto count = [&] { return rows->rowCount(); };
  auto cell = [&](int row, int column) { return rows->index(row, column).data().toString(); };
  // Rows arrive after the list is shown, so both conditions are waited for.
  ASSERT_TRUE(WaitFor([&] { return list->isVisible() && count() > 0; }));
  // The list reads as many rows as it shows, at the next event at the latest.
  // The page fills the list: its last row is visible and no further row would fit.
  auto page_fills = [&] {
    int n = count();
    if (n == 0) return false;
    QRect last = list->visualRect(rows->index(n - 1, 0));
    return last.bottom() <= list->viewport()->height() &&
           last.bottom() + last.height() > list->viewport()->height();
  };
  QWidget* sub = content->parentWidget();
  // If the page does not fill, the subwindow is made one pixel taller and the list gets a resize
  // to recompute its page. This is tried at most three times, with up to a second's wait each.
  for (int i = 0; i < 3 && !WaitFor(page_fills, 1000); ++i) sub->resize(sub->size() + QSize(0, 1));
  ASSERT_TRUE(page_fills());

  QStringList headers;
  for (int i = 0; i < rows->columnCount(); ++i)
    headers << rows->headerData(i, Qt::Horizontal).toString();
  // Seven columns in this order; only the header texts are compared.
  EXPECT_EQ(headers, (QStringList{"Beschreibung", "Etikett.-Stck", "E.-Fläche / Stck",
                                  "Angebotspreis / Stck (EUR)", "Angebotspreis (EUR)",
                                  "Preis Vitrana / EUR", "benötigte Menge in kg"}));
  EXPECT_EQ(cell(0, 0), QStringLiteral("Schild Größe 1"));
  // Numbers show a dot for thousands and a comma for decimals. The total price shows two decimals,
  // the price per piece in column 3 shows three.
  EXPECT_EQ(cell(0, 4), QStringLiteral("1.234,50"));
  EXPECT_EQ(cell(0, 3), QStringLiteral("0,456"));
  // Money right-aligned (its decimal commas line up), the description left.
  EXPECT_EQ(rows->index(0, 4).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
            Qt::AlignRight);
  EXPECT_EQ(rows->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
            Qt::AlignLeft);
  // Each header fits its column.
  for (int i = 0; i + 1 < rows->columnCount(); ++i)
    EXPECT_GE(list->columnWidth(i), list->header()->sectionSizeHint(i)) << i;
  // One screenful, never the whole file; every row it holds is visible.
  const int page = count();
  // Fewer than 40 rows shows that the list loaded a page, not the whole file.
  EXPECT_LT(page, 40);

  // The scroll bar is the list's own: a page click asks the program for the next page.
  QScrollBar* bar = nullptr;
  // Picks the visible vertical bar whose maximum is 100. The list's own bar runs over a fixed 0 to
  // 100 range, not over row positions, which tells it apart from any other bar.
  for (QScrollBar* b : list->findChildren<QScrollBar*>())
    if (b->orientation() == Qt::Vertical && b->isVisible() && b->maximum() == 100) bar = b;
  ASSERT_NE(bar, nullptr);
  SaveArtifact(*sub, "calculation_list.png");
  // A page step must make the program load the next page. The first row changes while the row
  // count stays one page.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  ASSERT_TRUE(
      WaitFor([&] { return count() > 0 && cell(0, 0) != QStringLiteral("Schild Größe 1"); }));
  EXPECT_EQ(count(), page);
  // Jumping to the maximum must make the last record, number 40, the current row and leave the bar
  // at 100.
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  ASSERT_TRUE(WaitFor([&] {
    return list->currentIndex().isValid() &&
           list->currentIndex().data().toString() == QStringLiteral("Schild Größe 40");
  }));
  EXPECT_EQ(bar->value(), 100);
  SaveArtifact(*sub, "calculation_list_at_the_end.png");

  // Closes the list through its own close button and waits for the window to go before ending the
  // program.
  auto* ende = content->findChild<QPushButton*>(QStringLiteral("c%1").arg(kCalcListClose));
  ASSERT_NE(ende, nullptr);
  ende->click();
  ASSERT_TRUE(WaitFor([&] { return FindContent(frame, brims029().name.c_str()) == nullptr; }));
  EndProgram();
}

}  // namespace
}  // namespace razazo
