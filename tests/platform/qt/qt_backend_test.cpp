// The Qt renderer with real widgets (offscreen): what a user sees and does reaches the window
// model and its thread as the runtime's events.
#include "platform/qt/qt_backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <functional>

#include "platform/encoding.h"
#include "platform/qt/qt_application.h"
#include "platform/runtime_thread.h"
#include "platform/threads.h"

namespace razazo {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// 1 prompt, 2 entry, 3 prompt, 4 entry (number), 5 list, 6 OK (default), 7 Abbruch.
const WindowLayout& FormLayout() {
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$qtform";
    l.title = "Prüfung Öl & Größe";
    l.at = {0, 0, 220, 140};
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

struct Seen {
  int event;
  int control;
};

// Runs a window on its own runtime thread and records the events its loop sees.
struct FormThread {
  std::vector<Seen> seen;
  std::string area;
  double amount = 0;
  Window* window = nullptr;
  int message_answer = -1;
  bool ask_on_ok = false;
  bool done = false;
  int thread = 0;

  void Run() {
    thread = CurrentThread();
    Window& w = Window::Open(FormLayout());
    window = &w;
    w.Bind(2, UseText(area));
    w.Bind(4, UseReal(amount));
    w.SetRows(5, {{"Kleber", "1,50"}, {"Folie", "2,75"}});
    while (w.WaitEvent()) {
      seen.push_back({w.Event(), w.Field()});
      if (w.Accepted() == 6 && ask_on_ok) {
        message_answer = ShowMessage("Speichern?|Wirklich?", "FRAGE", MessageIcon::kQuestion,
                                     kButtonYes | kButtonNo, kButtonNo);
      } else if (w.Accepted() == 7) {
        w.EndLoop();
      }
    }
    done = true;
  }
  bool Saw(int event, int control) const {
    for (const Seen& s : seen)
      if (s.event == event && s.control == control) return true;
    return false;
  }
};

class QtBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "qt_backend_test";
    static char* argv[] = {name, nullptr};
    qt = std::make_unique<QtApplication>(argc, argv);
    backend = std::make_unique<QtBackend>();
    WindowSystem::Get().InstallPresenter();
  }
  void TearDown() override {
    Scheduler::Get().EndAll();
    backend.reset();
    qt.reset();
  }
  FormThread& StartForm() {
    forms.push_back(std::make_unique<FormThread>());
    FormThread* f = forms.back().get();
    Start([f] { f->Run(); });
    EXPECT_TRUE(WaitFor([f] { return f->window != nullptr && !f->seen.empty(); }));
    return *f;
  }
  template <class T>
  T* Widget(FormThread& f, int control) {
    return qobject_cast<T*>(backend->ControlWidget(*f.window, control));
  }

  std::unique_ptr<QtApplication> qt;
  std::unique_ptr<QtBackend> backend;
  std::vector<std::unique_ptr<FormThread>> forms;
};

TEST_F(QtBackendTest, ControlsStandAtScaledLayoutPositionsWithGermanTexts) {
  FormThread& f = StartForm();
  EXPECT_EQ(backend->TopWidget(*f.window)->windowTitle(), QStringLiteral("Prüfung Öl & Größe"));
  auto* entry = Widget<QLineEdit>(f, 4);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->pos(), QtBackend::ToPixels(80, 22));
  EXPECT_EQ(entry->size(), QtBackend::ToPixels(QSize(100, 12)));
  EXPECT_TRUE(entry->alignment() & Qt::AlignRight) << "numbers stand right";
  auto* prompt = Widget<QLabel>(f, 1);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text(), QStringLiteral("&Fläche in cm²"));
  EXPECT_EQ(prompt->buddy(), Widget<QLineEdit>(f, 2)) << "the mnemonic moves to its field";
  // Tab order is declaration order.
  QWidget* next = Widget<QLineEdit>(f, 2)->nextInFocusChain();
  while (next && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
  EXPECT_EQ(next, entry);
  auto* list = Widget<QTreeWidget>(f, 5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Bezeichnung"));
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("Folie"));
  auto* ok = Widget<QPushButton>(f, 6);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_FALSE(ok->icon().isNull());
}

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
  ASSERT_TRUE(WaitFor([&] { return f.Saw(kEventAccepted, 6); }));
  EXPECT_TRUE(f.Saw(kEventAccepted, 2));
  EXPECT_TRUE(f.Saw(kEventAccepted, 4));
  EXPECT_EQ(Cp1252ToUtf8(Clip(f.area)), "Übergröße");
  EXPECT_DOUBLE_EQ(f.amount, 1234.5);
  // The field shows the value as its picture formats it.
  EXPECT_TRUE(WaitFor([&] { return amount->text() == QStringLiteral("1.234,50"); }));
}

TEST_F(QtBackendTest, ListRowsAndButtonsReachTheThread) {
  FormThread& f = StartForm();
  auto* list = Widget<QTreeWidget>(f, 5);
  list->setCurrentItem(list->topLevelItem(1));
  ASSERT_TRUE(WaitFor([&] { return f.Saw(kEventNewSelection, 5); }));
  EXPECT_EQ(f.window->Choice(5), 2);
  Widget<QPushButton>(f, 7)->click();
  ASSERT_TRUE(WaitFor([&] { return f.done; }));
}

TEST_F(QtBackendTest, MessageBoxBlocksOnlyItsOwnWindow) {
  FormThread& asking = StartForm();
  FormThread& other = StartForm();
  asking.ask_on_ok = true;
  Widget<QPushButton>(asking, 6)->click();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    return box != nullptr;
  }));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("FRAGE"));
  EXPECT_EQ(box->text(), QStringLiteral("Speichern?\nWirklich?"));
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
  EXPECT_EQ(box->defaultButton(), no);
  no->click();
  ASSERT_TRUE(WaitFor([&] { return asking.message_answer != -1; }));
  EXPECT_EQ(asking.message_answer, kButtonNo);
  EXPECT_TRUE(WaitFor([&] { return backend->ControlWidget(*asking.window, 2)->isEnabled(); }));
}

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
  Start([&] {
    Window& w = Window::Open(frame_layout);
    while (w.WaitEvent()) {
    }
  });
  ASSERT_TRUE(WaitFor([&] { return backend->frame() != nullptr; }));
  FormThread& asking = StartForm();
  asking.ask_on_ok = true;
  Widget<QPushButton>(asking, 6)->click();
  QPointer<QMessageBox> box;
  ASSERT_TRUE(WaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    return !box.isNull();
  }));
  Scheduler::Get().EndThread(asking.thread);
  EXPECT_TRUE(WaitFor([&] { return box.isNull() || !box->isVisible(); }))
      << "nobody waits for the answer any more";
  EXPECT_EQ(asking.message_answer, -1);
}

TEST_F(QtBackendTest, ClosingTheWindowAsksItsThread) {
  FormThread& f = StartForm();
  QPointer<QWidget> top = backend->TopWidget(*f.window);
  ASSERT_FALSE(top.isNull());
  top->close();
  ASSERT_TRUE(WaitFor([&] { return f.Saw(kEventCloseWindow, 0); }));
  ASSERT_TRUE(WaitFor([&] { return f.done; }));
  EXPECT_TRUE(top.isNull()) << "the window's widgets go with it";
}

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
      if (w.Accepted() == -1) w.EndLoop();
    }
    frame_done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return backend->frame() != nullptr; }));
  QMainWindow* frame = backend->frame();
  FormThread& f = StartForm();
  EXPECT_EQ(backend->TopWidget(*f.window)->parentWidget() != nullptr, true) << "an MDI child";
  Widget<QLineEdit>(f, 4)->setFocus();
  Widget<QLineEdit>(f, 2)->setFocus();
  ASSERT_TRUE(WaitFor([&] { return frame->statusBar()->currentMessage() == QStringLiteral("Die Fläche"); }));
  QAction* end = frame->findChild<QAction*>(QStringLiteral("menu1"));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->statusTip(), QStringLiteral("Programm beenden"));
  end->trigger();
  ASSERT_TRUE(WaitFor([&] { return frame_done; }));
}

}  // namespace
}  // namespace razazo
