/*
 * Mirrors each model Window as Qt widgets. WindowOpened creates a QtWindow record keyed by window
 * id, and Build makes its widgets, controls, menu, timer and event filters. Changed, Focus and the
 * other WindowBackend calls look that record up and update its widgets, and WindowClosed saves the
 * placement and deletes them. The frame window becomes the QMainWindow whose MDI area later
 * windows join, and Impl shares that frame, the open message boxes and the busy-cursor count
 * across all calls. Positions and sizes pass between layout units and pixels through a unit
 * derived from the application font.
 */
#include "platform/qt/qt_backend.h"

// The window side of the backend: frame, MDI children and dialogs, their menus, placement and
// background. Controls are drawn by their kinds (control_kind.h), user input goes back through
// window_input.h, and message boxes, popups and help are qt_dialogs.h's.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>
#include <map>

#include "platform/qt/control_kind.h"
#include "platform/qt/icons.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/window_input.h"
#include "platform/threads.h"

namespace razazo {

struct QtBackend::Impl {
  // One record per drawn window, by model window id; erasing a record is what makes Of() stop
  // finding the window.
  std::map<int, std::unique_ptr<QtWindow>> wins;
  // QPointer fields become null by themselves once their widget is deleted.
  QPointer<QMainWindow> frame;
  QPointer<QMdiArea> mdi;
  std::map<int, QPointer<QWidget>> boxes;  // waiting message boxes and popups by request id
  QPointer<QDialog> help;
  // Made on the first print setup and kept, so the settings chosen there last for the run.
  std::unique_ptr<QPrinter> printer;
  bool run_queued = false;
  // How many wait cursors SetBusy has pushed and not yet popped.
  int busy = 0;
  std::function<QtBackend::Placement(const std::string&, const QtBackend::Placement&)> load;
  std::function<void(const std::string&, const QtBackend::Placement&)> save;
  std::function<void(Window&)> frame_shown;

  // Null for a window that has no widgets, either not opened here or already closed.
  QtWindow* Of(const Window& w) const {
    auto it = wins.find(w.id());
    return it == wins.end() ? nullptr : it->second.get();
  }
  void Build(Window& w, QtWindow& q);
  void BuildMenu(Window& w, QtWindow& q);
  void SyncWindow(Window& w, QtWindow& q);
  void SyncMenuItem(Window& w, QtWindow& q, int number);
  QtBackend::Placement Current(const Window& w, const QtWindow& q) const;
  void Restore(const Window& w, QtWindow& q);
};

namespace {

// Lays the layout's background picture behind the controls (or, in the frame, prepares it for
// the MDI area's paint events, see Backdrop).
void LayBackground(QtWindow& q) {
  const Window* w = ModelOf(q);
  if (!w || w->layout().background.empty()) return;
  // The frame paints onto its MDI viewport, any other window onto its content widget.
  QWidget* target = q.mdi ? q.mdi->viewport() : q.content.data();
  // A surface with no size yet gets its picture later, when Backdrop sees the resize.
  if (!target || target->size().isEmpty()) return;
  if (q.mdi) {
    // The frame's own picture is painted straight onto the area (see the paint event); another
    // picture is loaded once and scaled while painting.
    q.own_background = IsOwnPicture(w->layout().background);
    if (!q.own_background && q.background.isNull())
      q.background = PictureForName(w->layout().background, target->size());
    q.mdi->setBackground(Qt::NoBrush);
    target->update();
    return;
  }
  // A child window's picture becomes its palette's window brush, scaled once to the surface's
  // current size and laid again on every resize.
  QImage img = PictureForName(w->layout().background, target->size());
  if (img.isNull()) return;
  QPalette pal = target->palette();
  pal.setBrush(QPalette::Window, QBrush(img));
  target->setPalette(pal);
  target->setAutoFillBackground(true);
}

// Keeps a window's background picture fitting its surface: paints the frame's picture and lays
// it anew when the surface changes size. Owned by the window's top widget.
class Backdrop : public QObject {
 public:
  Backdrop(QtWindow& q, QObject* parent) : QObject(parent), q_(q) {}

  // Every branch returns false, so the surface still gets each event after this filter has seen
  // it.
  bool eventFilter(QObject* obj, QEvent* ev) override {
    // Closing windows and windows whose model has gone are left alone.
    if (q_.closing || !ModelOf(q_)) return false;
    QWidget* surface = q_.mdi ? q_.mdi->viewport() : q_.content.data();
    if (obj != surface) return false;
    // Runs before the viewport's own paint, so the picture lies under whatever the MDI area draws.
    if (ev->type() == QEvent::Paint && q_.mdi && (q_.own_background || !q_.background.isNull())) {
      QPainter p(surface);
      if (q_.own_background) {
        PaintBackgroundPicture(p, surface->rect(), static_cast<QPaintEvent*>(ev)->rect());
      } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(surface->rect(), q_.background);
      }
      return false;  // the MDI area paints the rest (its own background is empty)
    }
    if (ev->type() == QEvent::Resize) LayBackground(q_);
    return false;
  }

 private:
  QtWindow& q_;
};

}  // namespace

QtBackend::QtBackend() : impl_(std::make_unique<Impl>()) {
  WindowSystem::Get().SetBackend(this);
  Impl* impl = impl_.get();
  // Threads run from Qt's loop, one queued call per burst of readiness, never nested.
  Scheduler::Get().SetReadyHook([impl] {
    // Several ready signals before Qt runs the queued call collapse into one RunReady.
    if (impl->run_queued) return;
    impl->run_queued = true;
    QMetaObject::invokeMethod(
        qApp,
        [impl] {
          // Cleared before running, so a thread that becomes ready during RunReady queues a fresh
          // call instead of being lost.
          impl->run_queued = false;
          Scheduler::Get().RunReady();
        },
        Qt::QueuedConnection);
  });
}

QtBackend::~QtBackend() {
  // Unhooked first so that nothing further is queued against this backend's Impl.
  Scheduler::Get().SetReadyHook({});
  if (WindowSystem::Get().backend() == this) WindowSystem::Get().SetBackend(nullptr);
  while (impl_->busy-- > 0) QApplication::restoreOverrideCursor();
  for (auto& [id, q] : impl_->wins) {
    // Marked first so Backdrop and the other handlers leave it alone while its widgets are
    // deleted.
    q->closing = true;
    if (q->top) delete q->top.data();
  }
  impl_->wins.clear();
}

void QtBackend::SetPlacementHooks(
    std::function<Placement(const std::string& layout, const Placement&)> load,
    std::function<void(const std::string& layout, const Placement&)> save) {
  impl_->load = std::move(load);
  impl_->save = std::move(save);
}

void QtBackend::SetFrameShownHook(std::function<void(Window& frame)> hook) {
  impl_->frame_shown = std::move(hook);
}

QtBackend::Placement QtBackend::Impl::Current(const Window& w, const QtWindow& q) const {
  Placement p;
  p.saved = true;
  p.resizable = w.layout().resizable;
  if (!q.top) return p;
  p.maximized = q.top->isMaximized();
  p.iconized = q.top->isMinimized();
  QRect g = q.top->geometry();
  // For the frame the position is taken from pos(), which includes the window decoration, unlike
  // geometry().
  if (q.main) g = QRect(q.main->pos(), q.main->size());
  // The position is packed into a QSize only to reuse the conversion to layout units.
  QSize at = ToLayout(QSize(g.x(), g.y()));
  QSize size = ToLayout(q.sub ? q.sub->size() : g.size());
  p.x = at.width();
  p.y = at.height();
  p.width = size.width();
  p.height = size.height();
  return p;
}

void QtBackend::Impl::Restore(const Window& w, QtWindow& q) {
  if (!load || !q.top) return;
  Placement now = Current(w, q);
  // The hook receives the placement the window has now, so it can return that unchanged when
  // nothing was stored.
  Placement p = load(w.layout().name, now);
  if (!p.saved) return;
  // Moves only when the stored position differs; size is restored only for resizable windows with
  // a positive stored size.
  if (p.x != now.x || p.y != now.y) q.top->move(ToPixels(p.x, p.y));
  if (w.layout().resizable && p.width > 0 && p.height > 0)
    q.top->resize(ToPixels(QSize(p.width, p.height)));
  if (p.maximized) q.top->showMaximized();
}

QMainWindow* QtBackend::frame() const { return impl_->frame.data(); }

QWidget* QtBackend::TopWidget(const Window& window) const {
  QtWindow* q = impl_->Of(window);
  return q ? q->top.data() : nullptr;
}

QWidget* QtBackend::ControlWidget(const Window& window, int control) const {
  QtWindow* q = impl_->Of(window);
  return q ? q->Widget(control) : nullptr;
}

namespace {
// Recomputed from the current application font on every call. Example: a 364 px alphabet gives a 7
// px average character, so a unit is 1.75 px across; a 16 px line gives 2 px down. ToPixels(100,
// 50) is then (175, 100), and ToLayout turns that back into (100, 50).
QSizeF Unit() {
  QFontMetricsF fm(QApplication::font());
  static const QString alphabet =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  qreal cw = fm.horizontalAdvance(alphabet) / 52.0;
  return QSizeF(cw / 4.0, fm.height() / 8.0);
}
}  // namespace

QPoint QtBackend::ToPixels(int x, int y) {
  QSizeF u = Unit();
  return QPoint(qRound(x * u.width()), qRound(y * u.height()));
}

QSize QtBackend::ToPixels(QSize s) {
  QPoint p = ToPixels(s.width(), s.height());
  return QSize(p.x(), p.y());
}

QSize QtBackend::ToLayout(QSize pixels) {
  QSizeF u = Unit();
  return QSize(qRound(pixels.width() / u.width()), qRound(pixels.height() / u.height()));
}

void QtBackend::WindowOpened(Window& window) {
  auto q = std::make_unique<QtWindow>();
  q->id = window.id();
  q->thread = window.thread();
  QtWindow& ref = *q;
  // The record is stored before Build, so lookups during building already find it.
  impl_->wins[window.id()] = std::move(q);
  impl_->Build(window, ref);
}

void QtBackend::Impl::Build(Window& w, QtWindow& q) {
  const WindowLayout& layout = w.layout();
  QSize size = ToPixels(QSize(layout.at.width, layout.at.height));
  // Held true while the backend builds and fills its own widgets, the same way Focus brackets its
  // setFocus.
  q.syncing = true;
  if (layout.kind == WindowKind::kFrame) {
    auto* main = new QMainWindow();
    // Closing the main window does not delete it; deletion happens only in WindowClosed.
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    q.main = main;
    q.mdi = new QMdiArea(main);
    q.mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    q.mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    main->setCentralWidget(q.mdi);
    main->statusBar()->setSizeGripEnabled(true);
    q.content = q.mdi;
    q.top = main;
    // Recorded in Impl so that windows opened later become children of this MDI area.
    frame = main;
    mdi = q.mdi;
    BuildMenu(w, q);
    // The frame falls back to 900 by 640 pixels when its layout gives no size.
    main->resize(size.isEmpty() ? QSize(900, 640) : size);
    QObject::connect(q.mdi, &QMdiArea::subWindowActivated, q.mdi,
                     [this](QMdiSubWindow* sub) { ReportActivation(wins, sub); });
  } else {
    auto* content = new QWidget();
    content->setObjectName(Q(layout.name));
    q.content = content;
    if (!layout.resizable) {
      content->setFixedSize(size);
    } else {
      // A resizable window opens at its designed size and is never made smaller: its controls
      // only ever grow from there.
      content->setMinimumSize(size);
      content->resize(size);
    }
    // A dialog without a title gets no frame at all.
    bool frameless = layout.kind == WindowKind::kDialog && w.Title().empty();
    // With no frame open, a window is shown as a top-level widget instead of an MDI child.
    if (mdi) {
      auto* sub = new QMdiSubWindow();
      sub->setWidget(content);
      sub->setAttribute(Qt::WA_DeleteOnClose, false);
      if (frameless)
        sub->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
      else if (!layout.resizable)
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint);
      mdi->addSubWindow(sub);
      q.sub = sub;
      q.top = sub;
    } else {
      content->setWindowFlags(frameless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
      q.top = content;
    }
  }
  q.top->setWindowTitle(Q(w.Title()));
  if (!layout.icon.empty()) q.top->setWindowIcon(IconForName(layout.icon));

  auto* input = new WindowInput(
      q, [this]() -> QStatusBar* { return frame ? frame->statusBar() : nullptr; }, q.top);
  q.input = input;
  q.top->installEventFilter(input);
  QWidget* surface = q.mdi ? q.mdi->viewport() : q.content.data();
  surface->installEventFilter(input);
  // Installed last, so it sees a resize first: the picture is laid before the model hears.
  surface->installEventFilter(new Backdrop(q, q.top));

  for (int n = 1; n <= w.ControlCount(); ++n) BuildControl(w, q, n);
  // Containers lie under the controls they hold; later-declared ones above earlier ones.
  for (int n = w.ControlCount(); n >= 1; --n) {
    if (QWidget* wid = q.Widget(n); wid && IsContainer(w.control(n).type)) wid->lower();
  }
  // Tab order is declaration order.
  QWidget* prev = nullptr;
  for (int n = 1; n <= w.ControlCount(); ++n) {
    QWidget* wid = q.Widget(n);
    if (!wid || wid->focusPolicy() == Qt::NoFocus) continue;
    if (prev) QWidget::setTabOrder(prev, wid);
    prev = wid;
  }
  q.timer = new QTimer(q.top);
  // The lambda holds `q` by reference; the timer is a child of q.top, so it goes when WindowClosed
  // deletes that widget.
  QObject::connect(q.timer, &QTimer::timeout, q.top, [&q] { ReportTimer(q); });
  q.syncing = false;
  // Window and controls are synced once after building, with syncing cleared again.
  SyncWindow(w, q);
  for (int n = 1; n <= w.ControlCount(); ++n) SyncControl(w, q, n);

  if (q.main) {
    // For the frame, Restore comes before show; when it maximizes, showMaximized has already shown
    // the window.
    Restore(w, q);
    if (!q.main->isMaximized()) q.main->show();
    LayBackground(q);
    if (frame_shown) frame_shown(w);
  } else if (q.sub) {
    q.sub->adjustSize();
    QPoint at = ToPixels(layout.at.x, layout.at.y);
    // Centring example: an 800 by 600 viewport and a 300 by 200 child give (250, 200). A child
    // larger than the area is clamped to 0.
    if (layout.centered || layout.kind == WindowKind::kDialog) {
      QSize area = mdi->viewport()->size();
      at = QPoint(std::max(0, (area.width() - q.sub->width()) / 2),
                  std::max(0, (area.height() - q.sub->height()) / 2));
    }
    q.sub->move(at);
    q.sub->show();
    // Restore comes after show and move, so a stored position overrides the layout's.
    Restore(w, q);
    mdi->setActiveSubWindow(q.sub);
    LayBackground(q);
  } else {
    q.top->show();
    LayBackground(q);
  }
  // Typing into an entry of an inactive child must reach it; give the first control focus.
  for (int n = 1; n <= w.ControlCount(); ++n) {
    QWidget* wid = q.Widget(n);
    if (wid && wid->focusPolicy() != Qt::NoFocus && w.IsVisible(n) && w.control(n).enabled) {
      q.syncing = true;
      wid->setFocus(Qt::OtherFocusReason);
      q.syncing = false;
      break;
    }
  }
}

void QtBackend::Impl::BuildMenu(Window& w, QtWindow& q) {
  const std::vector<MenuDecl>& menu = w.layout().menu;
  std::map<int, QMenu*> menus;
  for (size_t i = 0; i < menu.size(); ++i) {
    const MenuDecl& d = menu[i];
    // Menu items take negative numbers from their index: entry 0 is -1 and entry 5 is -6. `parent`
    // refers to these numbers, so a parent must come earlier in the list; an unknown parent puts
    // the item on the bar.
    int number = -static_cast<int>(i) - 1;
    QMenu* parent = d.parent != 0 && menus.count(d.parent) ? menus[d.parent] : nullptr;
    if (d.separator) {
      // A separator with no parent menu is dropped.
      if (parent) parent->addSeparator();
      continue;
    }
    // The menu bar shows texts; a bar entry with an icon would show the icon alone.
    QIcon icon = parent ? IconForName(d.icon) : QIcon();
    if (d.submenu) {
      QMenu* m =
          parent ? parent->addMenu(icon, Q(d.text)) : q.main->menuBar()->addMenu(icon, Q(d.text));
      m->menuAction()->setStatusTip(Q(d.status));
      m->setToolTipsVisible(false);
      menus[number] = m;
      q.actions[number] = m->menuAction();
      continue;
    }
    QAction* a =
        parent ? parent->addAction(icon, Q(d.text)) : q.main->menuBar()->addAction(icon, Q(d.text));
    a->setStatusTip(Q(d.status));
    // The object name uses the positive number, so item -1 is named "menu1".
    a->setObjectName(QStringLiteral("menu%1").arg(-number));
    q.actions[number] = a;
    QObject::connect(a, &QAction::triggered, a, [in = ControlInput(q, number)] { in.Press(); });
  }
}

void QtBackend::Impl::SyncWindow(Window& w, QtWindow& q) {
  if (!q.top) return;
  q.top->setWindowTitle(Q(w.Title()));
  // The model's timer counts tens of milliseconds: 5 gives a 50 ms interval, and 0 or less stops
  // the timer.
  int interval = w.Timer() * 10;
  if (q.timer) {
    if (interval <= 0)
      q.timer->stop();
    else if (!q.timer->isActive() || q.timer->interval() != interval)
      q.timer->start(interval);
  }
  // A waiting message box blocks only its own thread's windows.
  bool blocked = WindowSystem::Get().ThreadWaitsForAnswer(q.thread);
  if (q.main) {
    // For the frame only the menu bar is disabled, which leaves the MDI children of other threads
    // usable.
    q.main->menuBar()->setEnabled(!blocked);
  } else if (q.content) {
    q.content->setEnabled(!blocked);
  }
}

void QtBackend::Impl::SyncMenuItem(Window& w, QtWindow& q, int n) {
  auto it = q.actions.find(n);
  // Numbers without an action, such as separators, are ignored.
  if (it == q.actions.end()) return;
  const ControlState& c = w.control(n);
  it->second->setEnabled(c.enabled);
  it->second->setVisible(!c.hidden);
  it->second->setText(Q(c.text));
}

void QtBackend::WindowClosed(Window& window) {
  auto it = impl_->wins.find(window.id());
  if (it == impl_->wins.end()) return;
  // Taken out of the map first, so calls made while the widgets go no longer find this window.
  std::unique_ptr<QtWindow> q = std::move(it->second);
  impl_->wins.erase(it);
  q->closing = true;
  if (q->timer) q->timer->stop();
  // The placement is read before the widgets are deleted; windows whose layout has no name are not
  // saved.
  if (impl_->save && q->top && !window.layout().name.empty())
    impl_->save(window.layout().name, impl_->Current(window, *q));
  if (q->main) {
    impl_->frame.clear();
    impl_->mdi.clear();
  }
  if (q->top) {
    QWidget* top = q->top;
    // The input filter points at `q`; it goes with the widget, but must not act before that.
    if (q->input) top->removeEventFilter(q->input);
    // Detached from the MDI area before deletion.
    if (q->sub && impl_->mdi) impl_->mdi->removeSubWindow(q->sub);
    // Only runtime threads close windows, never from inside a widget's own signal, so the
    // widgets can go at once (their handlers point at `q`).
    delete top;
  }
}

void QtBackend::Changed(Window& window, int control) {
  QtWindow* q = impl_->Of(window);
  if (!q) return;
  // 0 stands for the window itself, a negative number for a menu item, a positive one for a
  // control.
  if (control == 0) {
    impl_->SyncWindow(window, *q);
  } else if (control < 0) {
    impl_->SyncMenuItem(window, *q, control);
  } else {
    SyncControl(window, *q, control);
  }
}

void QtBackend::Focus(Window& window, int control) {
  QtWindow* q = impl_->Of(window);
  if (!q) return;
  QWidget* target = q->Widget(control);
  if (!target) return;
  // An inactive MDI child is activated first, so that the focus can land in it.
  if (q->sub && impl_->mdi && impl_->mdi->activeSubWindow() != q->sub)
    impl_->mdi->setActiveSubWindow(q->sub);
  // Selecting a prompt selects the control it names.
  if (auto* label = qobject_cast<QLabel*>(target); label && label->buddy()) target = label->buddy();
  q->syncing = true;
  target->setFocus(Qt::OtherFocusReason);
  // A line edit gets its whole text selected, ready to be overtyped.
  if (auto* e = qobject_cast<QLineEdit*>(target)) e->selectAll();
  q->syncing = false;
}

void QtBackend::ShowMessageBox(int id, int thread, const MessageRequest& request) {
  QWidget* owner = impl_->frame.data();
  Window* inner = WindowSystem::Get().Innermost(thread);
  QtWindow* q = inner ? impl_->Of(*inner) : nullptr;
  // Without a frame, the box belongs to the asking thread's innermost window.
  if (!owner && q) owner = q->top;
  impl_->boxes[id] = OpenMessageBox(id, request, owner, q ? q->top.data() : nullptr);
}

// A box whose thread ended waits for nobody: take it off the screen. Its late "answer" on
// destruction finds no waiting request and is dropped.
void QtBackend::Withdraw(int id) {
  auto it = impl_->boxes.find(id);
  if (it == impl_->boxes.end()) return;
  QPointer<QWidget> box = it->second;
  // Erased before closing, so the box's own close handling finds no entry left here.
  impl_->boxes.erase(it);
  if (box) box->close();
}

void QtBackend::ShowPopup(int id, int thread, const std::string& menu, int x, int y) {
  Window* inner = WindowSystem::Get().Innermost(thread);
  QtWindow* q = inner ? impl_->Of(*inner) : nullptr;
  QPoint at = QCursor::pos();
  // A position of (0, 0) means at the mouse; any other is in layout units relative to the content
  // of the thread's innermost window.
  if ((x != 0 || y != 0) && q && q->content) at = q->content->mapToGlobal(ToPixels(x, y));
  QWidget* parent = q && q->content ? q->content.data() : impl_->frame.data();
  impl_->boxes[id] = OpenPopup(id, menu, parent, at);
}

void QtBackend::RunStandardAction(Window& window, StandardAction action) {
  // Cut, copy and paste act on the focused widget, and only if it is a line or plain-text edit.
  QWidget* focus = QApplication::focusWidget();
  auto* line = qobject_cast<QLineEdit*>(focus);
  auto* plain = qobject_cast<QPlainTextEdit*>(focus);
  switch (action) {
    case StandardAction::kNone:
      break;
    case StandardAction::kClose:
      window.UserClose();
      break;
    case StandardAction::kPrintSetup: {
      if (!impl_->printer) impl_->printer = std::make_unique<QPrinter>();
      OpenPrintSetup(*impl_->printer, impl_->frame.data());
      break;
    }
    case StandardAction::kCut:
      if (line) line->cut();
      if (plain) plain->cut();
      break;
    case StandardAction::kCopy:
      if (line) line->copy();
      if (plain) plain->copy();
      break;
    case StandardAction::kPaste:
      if (line) line->paste();
      if (plain) plain->paste();
      break;
    case StandardAction::kTile:
      if (impl_->mdi) impl_->mdi->tileSubWindows();
      break;
    case StandardAction::kCascade:
      if (impl_->mdi) impl_->mdi->cascadeSubWindows();
      break;
    case StandardAction::kArrange: {
      // Iconised windows in a row along the bottom of the frame.
      if (!impl_->mdi) break;
      int x = 0;
      int bottom = impl_->mdi->viewport()->height();
      for (QMdiSubWindow* sub : impl_->mdi->subWindowList()) {
        if (!sub->isMinimized()) continue;
        // Example: minimized children 160 and 120 px wide go to x 0 and 160, each with its bottom
        // on the viewport's bottom edge.
        sub->move(x, bottom - sub->height());
        x += sub->width();
      }
      break;
    }
    case StandardAction::kHelpContents:
    case StandardAction::kHelpSearch:
    case StandardAction::kHelpOnHelp:
      ShowHelp(impl_->help, impl_->frame.data(), action);
      break;
  }
}

// Both the sound and the duration are ignored here.
void QtBackend::Beep(int, int) { QApplication::beep(); }

// Calls nest: each true pushes a wait cursor and each false pops one, and a false with none pushed
// is ignored.
void QtBackend::SetBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++impl_->busy;
  } else if (impl_->busy > 0) {
    QApplication::restoreOverrideCursor();
    --impl_->busy;
  }
}

}  // namespace razazo
