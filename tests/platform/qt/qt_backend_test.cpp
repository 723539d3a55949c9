// The Qt renderer with real widgets (offscreen): what a user sees and does reaches the window
// model and its thread as the runtime's events.
#include "platform/qt/qt_backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QThread>
#include <QTreeView>
#include <functional>

#include "platform/encoding.h"
#include "platform/qt/qt_application.h"
#include "platform/runtime_thread.h"
#include "platform/threads.h"
#include "tests/support/qt_wait.h"

namespace razazo {
namespace {

// 1 prompt, 2 entry, 3 prompt, 4 entry (number), 5 list, 6 OK (default), 7 Abbruch.
const WindowLayout& FormLayout() {
  // Built once by the immediately invoked lambda and returned by reference from then on, so every
  // FormThread opens the same declaration and it outlives each test's windows.
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$qtform";
    l.title = "Prüfung Öl & Größe";
    l.at = {0, 0, 220, 140};
    // Controls are addressed by their position in this list, counted from 1; entry 2's status text
    // is what the frame test expects in the status bar, and entry 4 is the field the typing test
    // fills with 1234,5.
    l.controls = {
        Control(kControlPrompt, "&Fläche in cm²").At({8, 8, 60, 10}),
        Control(kControlEntry).Picture("s20").At({80, 6, 100, 12}).Status("Die Fläche"),
        Control(kControlPrompt, "&Menge").At({8, 24, 60, 10}),
        Control(kControlEntry).Picture("n10.`2").At({80, 22, 100, 12}),
        Control(kControlList).Format("80L~Bezeichnung~|40R~Preis~").At({8, 40, 200, 60}),
        Control(kControlButton, " ENDE").At({8, 110, 60, 16}).Icon("TINEXITS.ICO").Default(),
        Control(kControlButton, "Abbruch").At({80, 110, 60, 16}).Icon("cancel_haa.ico"),
    };
    return l;
  }();
  return layout;
}

// One event as the window's loop reported it: the code from Event() and the control from Field(),
// which is 0 for a window-level event such as closing.
struct Seen {
  int event;
  int control;
};

// Runs a window on its own runtime thread and records the events its loop sees.
struct FormThread {
  // Written only by the runtime thread inside Run; the test's own thread reads it through Saw
  // while polling with WaitFor.
  std::vector<Seen> seen;
  // Bound to entry 2 with UseText, so the window stores the typed text here; the typing test reads
  // it back through Clip and Cp1252ToUtf8.
  std::string area;
  // Bound to entry 4 with UseReal; typing "1234,5" there ends up as 1234.5.
  double amount = 0;
  // Set by Run right after Open and nullptr before that; StartForm waits on it before any widget
  // is looked up.
  Window* window = nullptr;
  // -1 means ShowMessage has not returned; otherwise it holds the pressed button, e.g. kButtonNo.
  int message_answer = -1;
  // When set, accepting control 6 asks a question instead of only recording the event.
  bool ask_on_ok = false;
  // Turns true only after WaitEvent has returned false and the loop is left.
  bool done = false;
  // The runtime thread's id from CurrentThread, which the ended-thread test hands to
  // Scheduler::EndThread.
  int thread = 0;

  // Bindings and rows are set before the first WaitEvent, so by the time StartForm sees the first
  // recorded event the widgets already show them.
  void Run() {
    thread = CurrentThread();
    Window& w = Window::Open(FormLayout());
    window = &w;
    w.Bind(2, UseText(area));
    w.Bind(4, UseReal(amount));
    w.SetRows(5, {{"Kleber", "1,50"}, {"Folie", "2,75"}});
    // Every event is recorded before it is acted on, so even the accept that ends the loop appears
    // in seen.
    while (w.WaitEvent()) {
      seen.push_back({w.Event(), w.Field()});
      // ShowMessage returns only once the box is answered, so this thread stays inside it while
      // other windows keep running; No is passed as the default button.
      if (w.Accepted() == 6 && ask_on_ok) {
        message_answer = ShowMessage("Speichern?|Wirklich?", "FRAGE", MessageIcon::kQuestion,
                                     kButtonYes | kButtonNo, kButtonNo);
      } else if (w.Accepted() == 7) {
        // After EndLoop the next WaitEvent returns false, Run sets done, and the thread finishes.
        w.EndLoop();
      }
    }
    done = true;
  }
  // A linear scan over everything seen so far; a pair counts no matter where or how often it
  // occurred.
  bool Saw(int event, int control) const {
    for (const Seen& s : seen)
      if (s.event == event && s.control == control) return true;
    return false;
  }
};

// One control of every kind that has a widget, with the state a procedure gives it.
const WindowLayout& KindsLayout() {
  // Same build-once pattern as FormLayout; the trailing numbers give each control's position,
  // which the tests use as its id.
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$qtkinds";
    l.title = "Alle Felder";
    l.at = {0, 0, 300, 240};
    // Parent ties 7 and 8 to the option group 6, tabs 12 and 13 to sheet 11, and string 14 to tab
    // 12, so 14 is shown only while the Kopf tab is chosen.
    l.controls = {
        Control(kControlString, "Betrag").At({8, 4, 60, 10}),                            // 1
        Control(kControlPrompt, "&Name").At({8, 16, 40, 10}),                            // 2
        Control(kControlEntry).Picture("s20").At({50, 14, 80, 12}),                      // 3
        Control(kControlText).At({140, 4, 150, 30}),                                     // 4
        Control(kControlCheck, "Mit MwSt").At({8, 30, 60, 10}),                          // 5
        Control(kControlOption, "Versand").At({8, 42, 120, 36}),                         // 6
        Control(kControlRadio, "Post").At({12, 52, 50, 10}).Parent(6).Gives("P"),        // 7
        Control(kControlRadio, "Abholung").At({12, 64, 50, 10}).Parent(6).Gives("A"),    // 8
        Control(kControlDropList).At({140, 40, 80, 12}),                                 // 9
        Control(kControlCombo).At({140, 56, 80, 12}).Items({"rot", "blau"}),             // 10
        Control(kControlSheet).At({8, 82, 200, 60}),                                     // 11
        Control(kControlTab, "Kopf").Parent(11),                                         // 12
        Control(kControlTab, "Positionen").Parent(11),                                   // 13
        Control(kControlString, "Auf der Karte Kopf").At({16, 100, 80, 10}).Parent(12),  // 14
        Control(kControlProgress).At({8, 146, 100, 10}),                                 // 15
        Control(kControlGroup, "Gruppe").At({220, 82, 70, 40}),                          // 16
        Control(kControlSpin).At({226, 96, 50, 12}),                                     // 17
        Control(kControlList).Format("80L~Artikel~").At({8, 160, 120, 40}),              // 18
        Control(kControlButton, "&Speichern").At({140, 180, 60, 16}),                    // 19
        Control(kControlBox).At({220, 130, 70, 20}),                                     // 20
        Control(kControlLine).At({8, 206, 280, 0}),                                      // 21
    };
    return l;
  }();
  return layout;
}

// The kinds window on its own thread: the procedure's state set once, then every event noted.
struct KindsThread {
  std::vector<Seen> seen;
  Window* window = nullptr;
  bool done = false;

  // SetChoice counts from 1: SetChoice(6, 2) picks Abholung, SetChoice(11, 2) the Positionen tab,
  // which hides control 14; for the progress bar 15 the value 40 is its position.
  void Run() {
    Window& w = Window::Open(KindsLayout());
    window = &w;
    w.SetText(3, "Kunde");
    w.SetText(4, "Erste Zeile\nZweite Zeile");
    w.SetChoice(5, 1);
    w.SetChoice(6, 2);
    // Rows go in before SetChoice(9, 2), so there is a second row, Meter, to choose.
    w.SetRows(9, {{"Stück"}, {"Meter"}});
    w.SetChoice(9, 2);
    w.SetChoice(11, 2);
    w.SetChoice(15, 40);
    w.SetText(17, "3");
    // With two rows and the second chosen, the list starts on its last row; the input test relies
    // on that when Down scrolls instead of moving.
    w.SetRows(18, {{"Kleber"}, {"Folie"}});
    w.SetChoice(18, 2);
    while (w.WaitEvent()) seen.push_back({w.Event(), w.Field()});
    done = true;
  }
  bool Saw(int event, int control) const {
    for (const Seen& s : seen)
      if (s.event == event && s.control == control) return true;
    return false;
  }
};

// Each test gets a fresh QtApplication and QtBackend; the threads it starts are owned here, so the
// structs their lambdas point to live until TearDown.
class QtBackendTest : public ::testing::Test {
 protected:
  // argc and argv are static because QApplication keeps referring to them for its whole lifetime;
  // the application comes first, then the backend, then the presenter is installed.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "qt_backend_test";
    static char* argv[] = {name, nullptr};
    qt = std::make_unique<QtApplication>(argc, argv);
    backend = std::make_unique<QtBackend>();
    WindowSystem::Get().InstallPresenter();
  }
  // Runtime threads are ended before the backend and application they present through are
  // destroyed, in the reverse of SetUp's order.
  void TearDown() override {
    Scheduler::Get().EndAll();
    backend.reset();
    qt.reset();
  }
  // Each FormThread sits behind a unique_ptr, so the pointer the lambda captures stays valid when
  // the vector grows for a second form.
  FormThread& StartForm() {
    forms.push_back(std::make_unique<FormThread>());
    FormThread* f = forms.back().get();
    Start([f] { f->Run(); });
    // Waiting for a first event as well as the window means the loop is running and the widgets
    // exist before the test touches them.
    EXPECT_TRUE(WaitFor([f] { return f->window != nullptr && !f->seen.empty(); }));
    return *f;
  }
  KindsThread& StartKinds() {
    kinds.push_back(std::make_unique<KindsThread>());
    KindsThread* k = kinds.back().get();
    Start([k] { k->Run(); });
    EXPECT_TRUE(WaitFor([k] { return k->window != nullptr && !k->seen.empty(); }));
    return *k;
  }
  // qobject_cast yields nullptr when the control has no widget or its widget is not a T, which is
  // why tests ASSERT_NE before using the result.
  template <class T, class Thread>
  T* Widget(Thread& f, int control) {
    return qobject_cast<T*>(backend->ControlWidget(*f.window, control));
  }

  std::unique_ptr<QtApplication> qt;
  std::unique_ptr<QtBackend> backend;
  std::vector<std::unique_ptr<FormThread>> forms;
  std::vector<std::unique_ptr<KindsThread>> kinds;
};

TEST_F(QtBackendTest, ControlsStandAtScaledLayoutPositionsWithGermanTexts) {
  FormThread& f = StartForm();
  EXPECT_EQ(backend->TopWidget(*f.window)->windowTitle(), QStringLiteral("Prüfung Öl & Größe"));
  auto* entry = Widget<QLineEdit>(f, 4);
  ASSERT_NE(entry, nullptr);
  // Layout units become pixels through ToPixels, so entry 4's declared place (80, 22) and size
  // (100, 12) are checked after scaling.
  EXPECT_EQ(entry->pos(), QtBackend::ToPixels(80, 22));
  EXPECT_EQ(entry->size(), QtBackend::ToPixels(QSize(100, 12)));
  EXPECT_TRUE(entry->alignment() & Qt::AlignRight) << "numbers stand right";
  auto* prompt = Widget<QLabel>(f, 1);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text(), QStringLiteral("&Fläche in cm²"));
  // A QLabel's buddy receives focus when its mnemonic, here the F of &Fläche, is pressed.
  EXPECT_EQ(prompt->buddy(), Widget<QLineEdit>(f, 2)) << "the mnemonic moves to its field";
  // Tab order is declaration order.
  QWidget* next = Widget<QLineEdit>(f, 2)->nextInFocusChain();
  while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
  // Prompt 3 lies between entries 2 and 4 in the declaration; skipping NoFocus widgets shows the
  // label takes no part in the chain and 4 follows 2.
  EXPECT_EQ(next, entry);
  auto* list = Widget<QTreeView>(f, 5);
  ASSERT_NE(list, nullptr);
  QAbstractItemModel* rows = list->model();
  // The column title comes from the text between the tildes in the list's Format.
  EXPECT_EQ(rows->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Bezeichnung"));
  ASSERT_EQ(rows->rowCount(), 2);
  // Row 1 counted from 0 is the second row Run gave through SetRows.
  EXPECT_EQ(rows->index(1, 0).data().toString(), QStringLiteral("Folie"));
  auto* ok = Widget<QPushButton>(f, 6);
  ASSERT_NE(ok, nullptr);
  // Default() in the layout makes this the dialog's default button, which the Return key in the
  // typing test triggers.
  EXPECT_TRUE(ok->isDefault());
  EXPECT_FALSE(ok->icon().isNull());
}

// insert changes the text without key events; moving focus from 2 to 4 takes 2 over, and Return on
// 4 takes 4 over and then presses default button 6.
TEST_F(QtBackendTest, TypingLeavingAndEnterBecomeEventsOfTheWindowsThread) {
  FormThread& f = StartForm();
  auto* area = Widget<QLineEdit>(f, 2);
  auto* amount = Widget<QLineEdit>(f, 4);
  area->setFocus();
  area->insert(QStringLiteral("Übergröße"));
  amount->setFocus();  // leaving the first field takes it over
  amount->selectAll();
  amount->insert(QStringLiteral("1234,5"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(amount, &enter);
  // The wait is for 6 because it is the last of the three accepts; 2 and 4 must already be
  // recorded by then.
  ASSERT_TRUE(WaitFor([&] { return f.Saw(kEventAccepted, 6); }));
  EXPECT_TRUE(f.Saw(kEventAccepted, 2));
  EXPECT_TRUE(f.Saw(kEventAccepted, 4));
  EXPECT_EQ(Cp1252ToUtf8(Clip(f.area)), "Übergröße");
  // The comma is the decimal separator, so "1234,5" reaches the bound double as 1234.5.
  EXPECT_DOUBLE_EQ(f.amount, 1234.5);
  // The field shows the value as its picture formats it.
  EXPECT_TRUE(WaitFor([&] { return amount->text() == QStringLiteral("1.234,50"); }));
}

// Picking model row 1 gives Choice 2 because choices count from 1; clicking 7 ends the loop, so
// done proves the button reached Run.
TEST_F(QtBackendTest, ListRowsAndButtonsReachTheThread) {
  FormThread& f = StartForm();
  auto* list = Widget<QTreeView>(f, 5);
  list->setCurrentIndex(list->model()->index(1, 0));
  ASSERT_TRUE(WaitFor([&] { return f.Saw(kEventNewSelection, 5); }));
  EXPECT_EQ(f.window->Choice(5), 2);
  Widget<QPushButton>(f, 7)->click();
  ASSERT_TRUE(WaitFor([&] { return f.done; }));
}

// What a user reads off a widget: its caption, its text or, for choices, the chosen one.
QString Shown(QWidget* w) {
  // Checked in this order; a check box or radio button falls into the QAbstractButton branch and
  // gets " [x]" only while checked, e.g. "Mit MwSt [x]".
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    return b->text() + (b->isCheckable() && b->isChecked() ? QStringLiteral(" [x]") : QString());
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  // A combo box shows all items joined by '/' and then its current text, e.g. "Stück/Meter =
  // Meter"; with nothing chosen it ends in " = ".
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    QStringList items;
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    return items.join(QLatin1Char('/')) + QStringLiteral(" = ") + c->currentText();
  }
  if (auto* p = qobject_cast<QProgressBar*>(w)) return QString::number(p->value());
  if (auto* t = qobject_cast<QTreeView*>(w)) return t->currentIndex().data().toString();
  // A sheet's widget matches none of the classes above, so it is read through its child QTabBar;
  // anything else, such as a box or a line, yields an empty string.
  if (auto* bar = w ? w->findChild<QTabBar*>() : nullptr) {
    QStringList tabs;
    for (int i = 0; i < bar->count(); ++i) tabs << bar->tabText(i);
    return tabs.join(QLatin1Char('/')) + QStringLiteral(" = ") + bar->tabText(bar->currentIndex());
  }
  return QString();
}

// Checks each control's widget class and, through Shown, the state KindsThread::Run gave it.
TEST_F(QtBackendTest, EveryControlKindShowsItsStateInItsOwnWidget) {
  KindsThread& k = StartKinds();
  struct Case {
    int control;
    const char* widget;  // class of the widget a user sees
    const char* shown;
  };
  // Tabs 12 and 13 have no widget of their own, and 14 is hidden, so they are checked after the
  // loop rather than listed here.
  const Case cases[] = {
      {1, "QLabel", "Betrag"},
      {2, "QLabel", "&Name"},
      {3, "QLineEdit", "Kunde"},
      {4, "QPlainTextEdit", "Erste Zeile\nZweite Zeile"},
      {5, "QCheckBox", "Mit MwSt [x]"},
      {6, "QGroupBox", "Versand"},
      {7, "QRadioButton", "Post"},
      {8, "QRadioButton", "Abholung [x]"},
      {9, "QComboBox", "Stück/Meter = Meter"},
      {10, "QComboBox", "rot/blau = "},
      {11, "QFrame", "Kopf/Positionen = Positionen"},
      {15, "QProgressBar", "40"},
      {16, "QGroupBox", "Gruppe"},
      {17, "QLineEdit", "3"},
      {18, "QTreeView", "Folie"},
      {19, "QPushButton", "&Speichern"},
      {20, "QFrame", ""},
      {21, "QFrame", ""},
  };
  // WaitFor is needed because Run's state reaches the widgets from another thread, possibly after
  // StartKinds returns.
  for (const Case& c : cases) {
    QWidget* w = backend->ControlWidget(*k.window, c.control);
    ASSERT_NE(w, nullptr) << c.control;
    EXPECT_STREQ(w->metaObject()->className(), c.widget) << c.control;
    EXPECT_TRUE(WaitFor([&] { return Shown(w) == QString::fromUtf8(c.shown); }))
        << c.control << ": " << Shown(w).toStdString();
  }
  EXPECT_EQ(backend->ControlWidget(*k.window, 12), nullptr) << "tabs live in their sheet's bar";
  EXPECT_EQ(Widget<QLabel>(k, 2)->buddy(), Widget<QLineEdit>(k, 3));
  EXPECT_TRUE(Widget<QLabel>(k, 14)->isHidden()) << "its tab is not the chosen one";
  // The line is declared with height 0, yet its widget must be at least 2 pixels high.
  EXPECT_GE(backend->ControlWidget(*k.window, 21)->height(), 2) << "a line stays visible";
  // For the eye: every kind in one window.
  QDir().mkpath(QStringLiteral(RAZAZO_ARTIFACTS));
  EXPECT_TRUE(backend->TopWidget(*k.window)->grab().save(
      QStringLiteral(RAZAZO_ARTIFACTS "/control_kinds.png")));
}

// Each kind of input must come back as the right event and, where it applies, as the new choice.
TEST_F(QtBackendTest, EachKindsInputReachesTheThreadAsItsEvent) {
  KindsThread& k = StartKinds();
  // The box starts checked through SetChoice(5, 1), so one click unchecks it.
  Widget<QCheckBox>(k, 5)->click();
  ASSERT_TRUE(WaitFor([&] { return k.Saw(kEventAccepted, 5); }));
  EXPECT_TRUE(WaitFor([&] { return !Widget<QCheckBox>(k, 5)->isChecked(); }));

  // A radio button's click is reported for its option group 6, and Choice(6) becomes 1 for the
  // first radio, Post.
  Widget<QRadioButton>(k, 7)->click();
  ASSERT_TRUE(WaitFor([&] { return k.Saw(kEventAccepted, 6); }));
  EXPECT_TRUE(WaitFor([&] { return k.window->Choice(6) == 1; }));
  EXPECT_TRUE(Widget<QRadioButton>(k, 7)->isChecked());
  EXPECT_FALSE(Widget<QRadioButton>(k, 8)->isChecked());

  auto* drop = Widget<QComboBox>(k, 9);
  // Up on the drop list moves from Meter, row 2, to Stück, row 1, reported both as accepted and as
  // a new selection.
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(drop, &up);
  ASSERT_TRUE(WaitFor([&] { return k.Saw(kEventAccepted, 9); }));
  EXPECT_TRUE(k.Saw(kEventNewSelection, 9));
  EXPECT_EQ(k.window->Choice(9), 1);

  // Tab index 0 is Kopf; choosing it reports a new selection for sheet 11 and shows control 14,
  // which lives on that tab.
  auto* bar = backend->ControlWidget(*k.window, 11)->findChild<QTabBar*>();
  ASSERT_NE(bar, nullptr);
  bar->setCurrentIndex(0);
  ASSERT_TRUE(WaitFor([&] { return k.Saw(kEventNewSelection, 11); }));
  EXPECT_TRUE(WaitFor([&] { return !Widget<QLabel>(k, 14)->isHidden(); }))
      << "the chosen tab shows its controls";

  // appendPlainText alone is not reported; only moving focus to control 3 takes the text over as
  // accepted.
  auto* text = Widget<QPlainTextEdit>(k, 4);
  text->setFocus();
  text->appendPlainText(QStringLiteral("Dritte"));
  Widget<QLineEdit>(k, 3)->setFocus();
  ASSERT_TRUE(WaitFor([&] { return k.Saw(kEventAccepted, 4); })) << "leaving takes the text over";

  // The list's last row is current: further down scrolls, as does the wheel.
  auto* list = Widget<QTreeView>(k, 18);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(list, &down);
  ASSERT_TRUE(WaitFor([&] { return k.Saw(kEventScrollDown, 18); }));
  // A positive vertical angle delta of 120 is one wheel notch away from the user, which the list
  // reports as scrolling up.
  QWheelEvent wheel(QPointF(5, 5), list->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &wheel);
  ASSERT_TRUE(WaitFor([&] { return k.Saw(kEventScrollUp, 18); }));

  Widget<QPushButton>(k, 19)->click();
  ASSERT_TRUE(WaitFor([&] { return k.Saw(kEventAccepted, 19); }));
}

// The list's own vertical scroll bar, or nullptr while it is hidden.
QScrollBar* ListBar(QTreeView* list) {
  for (QScrollBar* b : list->findChildren<QScrollBar*>())
    if (b->orientation() == Qt::Vertical && b->maximum() == 100 && !b->isHidden()) return b;
  return nullptr;
}

TEST_F(QtBackendTest, ListScrollBarRightClickAndUmlautsReachTheProgram) {
  KindsThread& k = StartKinds();
  auto* list = Widget<QTreeView>(k, 18);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ListBar(list), nullptr) << "hidden until the program shows it";
  // The position is set before the bar is shown, and the shown bar starts at that value, 30.
  k.window->SetProperty(18, kPropVScrollPos, Value::Long(30));
  k.window->SetProperty(18, kPropVScroll, Value::Long(1));
  QScrollBar* bar = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (bar = ListBar(list)) != nullptr; }));
  EXPECT_EQ(bar->value(), 30);

  // Clicks on the bar are the program's scroll events; the thumb waits for the program.
  struct Click {
    QAbstractSlider::SliderAction action;
    int event;
  } clicks[] = {{QAbstractSlider::SliderPageStepAdd, kEventPageDown},
                {QAbstractSlider::SliderPageStepSub, kEventPageUp},
                {QAbstractSlider::SliderSingleStepAdd, kEventScrollDown},
                {QAbstractSlider::SliderSingleStepSub, kEventScrollUp}};
  for (const Click& c : clicks) {
    bar->triggerAction(c.action);
    EXPECT_TRUE(WaitFor([&] { return k.Saw(c.event, 18); })) << c.event;
    // The value staying at 30 after each action shows the backend does not move the thumb by
    // itself.
    EXPECT_EQ(bar->value(), 30) << c.event;
  }
  // A drag tells where the thumb was let go.
  bar->setSliderDown(true);
  bar->setSliderPosition(70);
  bar->setSliderDown(false);
  ASSERT_TRUE(WaitFor([&] { return k.Saw(kEventScrollDrag, 18); }));
  EXPECT_EQ(k.window->GetProperty(18, kPropVScrollPos).AsLong(), 70);

  // A right click names the row under the mouse and reports the released button.
  k.window->Alert(18, kKeyMouseRightUp);
  k.window->Alert(18, kKeyAe + kKeyShift);
  // The centre of the second row's rectangle; the reported mouse-down row is 2 because rows count
  // from 1.
  QPoint second = list->visualRect(list->model()->index(1, 0)).center();
  QMouseEvent press(QEvent::MouseButtonPress, second, list->viewport()->mapToGlobal(second),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, second, list->viewport()->mapToGlobal(second),
                      Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &release);
  ASSERT_TRUE(WaitFor([&] { return k.Saw(kEventAlertKey, 18); }));
  EXPECT_EQ(k.window->GetProperty(18, kPropMouseDownRow).AsLong(), 2);

  // An umlaut typed on the list reaches the program as its key.
  k.seen.clear();
  list->setFocus();
  QKeyEvent ae(QEvent::KeyPress, Qt::Key_Adiaeresis, Qt::ShiftModifier, QStringLiteral("Ä"));
  QApplication::sendEvent(list, &ae);
  EXPECT_TRUE(WaitFor([&] { return k.Saw(kEventAlertKey, 18); }));
}

// Two forms run on separate threads; only the one whose thread waits in ShowMessage may be
// blocked.
TEST_F(QtBackendTest, MessageBoxBlocksOnlyItsOwnWindow) {
  FormThread& asking = StartForm();
  FormThread& other = StartForm();
  asking.ask_on_ok = true;
  Widget<QPushButton>(asking, 6)->click();
  QMessageBox* box = nullptr;
  // The box appears asynchronously, so top-level widgets are polled until a visible QMessageBox
  // shows up.
  ASSERT_TRUE(WaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    return box != nullptr;
  }));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("FRAGE"));
  // The '|' in ShowMessage's text becomes a line break in the box.
  EXPECT_EQ(box->text(), QStringLiteral("Speichern?\nWirklich?"));
  // The box is not modal; instead the asking window's controls are disabled while its thread
  // waits, as the next checks show.
  EXPECT_FALSE(box->isModal());
  // The asking window waits; the other one goes on working.
  EXPECT_FALSE(backend->ControlWidget(*asking.window, 2)->isEnabled());
  EXPECT_TRUE(backend->ControlWidget(*other.window, 2)->isEnabled());
  Widget<QPushButton>(other, 7)->click();
  ASSERT_TRUE(WaitFor([&] { return other.done; }));
  // Qt's own buttons speak German.
  QAbstractButton* no = box->button(QMessageBox::No);
  ASSERT_NE(no, nullptr);
  EXPECT_EQ(no->text().remove(QLatin1Char('&')), QStringLiteral("Nein"));
  // kButtonNo as ShowMessage's last argument makes No the box's default button.
  EXPECT_EQ(box->defaultButton(), no);
  no->click();
  ASSERT_TRUE(WaitFor([&] { return asking.message_answer != -1; }));
  EXPECT_EQ(asking.message_answer, kButtonNo);
  // Once ShowMessage has returned, the asking window's controls are enabled again.
  EXPECT_TRUE(WaitFor([&] { return backend->ControlWidget(*asking.window, 2)->isEnabled(); }));
}

// A box whose thread is ended before it is answered must vanish, and ShowMessage must not return
// an answer.
TEST_F(QtBackendTest, MessageBoxOfAnEndedThreadLeavesTheScreen) {
  // Under a frame, as in the program: the box belongs to the frame, not to the form.
  static const WindowLayout frame_layout = [] {
    WindowLayout l;
    l.name = "test$boxframe";
    l.title = "Rahmen";
    l.kind = WindowKind::kFrame;
    l.at = {0, 0, 400, 300};
    return l;
  }();
  // The frame's loop never ends by itself; TearDown's EndAll ends it.
  Start([&] {
    Window& w = Window::Open(frame_layout);
    while (w.WaitEvent()) {
    }
  });
  ASSERT_TRUE(WaitFor([&] { return backend->frame() != nullptr; }));
  FormThread& asking = StartForm();
  asking.ask_on_ok = true;
  Widget<QPushButton>(asking, 6)->click();
  // QPointer turns null if the box is deleted, so the later wait accepts the box being either
  // deleted or merely hidden.
  QPointer<QMessageBox> box;
  ASSERT_TRUE(WaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    return !box.isNull();
  }));
  // The id comes from CurrentThread in FormThread::Run, so only the asking form's thread is ended,
  // not the frame's.
  Scheduler::Get().EndThread(asking.thread);
  EXPECT_TRUE(WaitFor([&] { return box.isNull() || !box->isVisible(); }))
      << "nobody waits for the answer any more";
  // ShowMessage never returned to Run, so the answer keeps its initial -1.
  EXPECT_EQ(asking.message_answer, -1);
}

// Run has no branch for closing, so done turning true shows WaitEvent returns false after the
// close event; the window's widgets are deleted as well.
TEST_F(QtBackendTest, ClosingTheWindowAsksItsThread) {
  FormThread& f = StartForm();
  QPointer<QWidget> top = backend->TopWidget(*f.window);
  ASSERT_FALSE(top.isNull());
  top->close();
  ASSERT_TRUE(WaitFor([&] { return f.Saw(kEventCloseWindow, 0); }));
  ASSERT_TRUE(WaitFor([&] { return f.done; }));
  EXPECT_TRUE(top.isNull()) << "the window's widgets go with it";
}

// Opens a frame with one menu item; forms opened afterwards become its MDI children, and the
// status text of a focused field or menu item appears in the frame.
TEST_F(QtBackendTest, FrameStatusBarShowsTheFocusedFieldsStatusText) {
  static const WindowLayout frame_layout = [] {
    WindowLayout l;
    l.name = "test$frame";
    l.title = "Rahmen";
    l.kind = WindowKind::kFrame;
    l.at = {0, 0, 400, 300};
    MenuDecl end;
    end.text = "ENDE";
    end.status = "Programm beenden";
    l.menu = {end};
    return l;
  }();
  bool frame_done = false;
  Start([&] {
    Window& w = Window::Open(frame_layout);
    while (w.WaitEvent()) {
      // Menu items are accepted with negative numbers: triggering the first item, found by its
      // object name menu1, makes Accepted() return -1 and ends the frame's loop.
      if (w.Accepted() == -1) w.EndLoop();
    }
    frame_done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return backend->frame() != nullptr; }));
  QMainWindow* frame = backend->frame();
  FormThread& f = StartForm();
  EXPECT_EQ(backend->TopWidget(*f.window)->parentWidget() != nullptr, true) << "an MDI child";
  // Focusing 4 first makes the move to 2 a real focus change, after which 2's status text must
  // show in the frame's status bar.
  Widget<QLineEdit>(f, 4)->setFocus();
  Widget<QLineEdit>(f, 2)->setFocus();
  ASSERT_TRUE(WaitFor(
      [&] { return frame->statusBar()->currentMessage() == QStringLiteral("Die Fläche"); }));
  QAction* end = frame->findChild<QAction*>(QStringLiteral("menu1"));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->statusTip(), QStringLiteral("Programm beenden"));
  end->trigger();
  ASSERT_TRUE(WaitFor([&] { return frame_done; }));
}

}  // namespace
}  // namespace razazo
