#include "platform/qt/qt_backend.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <set>

#include "platform/encoding.h"
#include "platform/qt/icons.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_text.h"
#include "platform/threads.h"

namespace razazo {
namespace {

// Qt key + modifiers -> the runtime's key code (Windows virtual-key numbering).
int KeyCodeOf(const QKeyEvent& e) {
  int k = e.key();
  int code = 0;
  if (k >= Qt::Key_A && k <= Qt::Key_Z)
    code = 'A' + (k - Qt::Key_A);
  else if (k >= Qt::Key_0 && k <= Qt::Key_9)
    code = '0' + (k - Qt::Key_0);
  else if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
    code = 112 + (k - Qt::Key_F1);
  else {
    switch (k) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        code = kKeyEnter;
        break;
      case Qt::Key_Escape:
        code = kKeyEsc;
        break;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        code = kKeyTab;
        break;
      case Qt::Key_Backspace:
        code = kKeyBackspace;
        break;
      case Qt::Key_PageUp:
        code = kKeyPgUp;
        break;
      case Qt::Key_PageDown:
        code = kKeyPgDn;
        break;
      case Qt::Key_End:
        code = kKeyEnd;
        break;
      case Qt::Key_Home:
        code = kKeyHome;
        break;
      case Qt::Key_Left:
        code = kKeyLeft;
        break;
      case Qt::Key_Up:
        code = kKeyUp;
        break;
      case Qt::Key_Right:
        code = kKeyRight;
        break;
      case Qt::Key_Down:
        code = kKeyDown;
        break;
      case Qt::Key_Insert:
        code = kKeyInsert;
        break;
      case Qt::Key_Delete:
        code = kKeyDelete;
        break;
      case Qt::Key_Apostrophe:
        code = 222;
        break;
      default:
        return 0;
    }
  }
  Qt::KeyboardModifiers m = e.modifiers();
  if (m & Qt::ShiftModifier) code += kKeyShift;
  if (m & Qt::ControlModifier) code += kKeyCtrl;
  if (m & Qt::AltModifier) code += kKeyAlt;
  return code;
}

bool IsTextType(ControlType t) {
  return t == kControlEntry || t == kControlText || t == kControlSpin || t == kControlCombo;
}

bool IsContainer(ControlType t) {
  return t == kControlSheet || t == kControlTab || t == kControlGroup || t == kControlOption ||
         t == kControlBox || t == kControlPanel;
}

// True when the control lies inside an image control declared before it.
bool OverPicture(const Window& w, const ControlState& c) {
  for (int n = 1; n < c.number; ++n) {
    const ControlState& img = w.control(n);
    if (img.type != kControlImage) continue;
    const Rect& a = img.at;
    if (c.at.x >= a.x && c.at.y >= a.y && c.at.x + c.at.width <= a.x + a.width &&
        c.at.y + c.at.height <= a.y + a.height)
      return true;
  }
  return false;
}

}  // namespace

// Per model window: the widgets drawn for it. The model window is looked up by id on every
// input, so a window that closed in the meantime is never touched.
struct QtWin {
  int id = 0;
  int thread = 0;
  WindowKind kind = WindowKind::kMdiChild;
  QPointer<QWidget> top;      // QMainWindow, QMdiSubWindow or a top-level widget
  QPointer<QWidget> content;  // the controls' parent
  // Children of other windows' widgets can go with them (a child of a closed frame), so
  // every widget is held through a guard.
  QPointer<QMainWindow> main;   // frame only
  QPointer<QMdiArea> mdi;       // frame only
  QPointer<QMdiSubWindow> sub;  // MDI children
  std::map<int, QPointer<QWidget>> widgets;
  std::map<int, QAction*> actions;
  std::map<int, QButtonGroup*> radios;  // option number -> group
  std::set<int> dirty;                  // entries typed into since their last leave
  QPointer<QTimer> timer;
  QPointer<QObject> filter;
  bool syncing = false;
  bool closing = false;  // the model closes it: let the close event through
  bool was_active = false;
  bool sized_once = false;
  QImage background;            // a loaded frame picture, scaled while painting
  bool own_background = false;  // the frame's picture is our own, painted as it is needed
};

struct QtBackend::Impl {
  std::map<int, std::unique_ptr<QtWin>> wins;
  QPointer<QMainWindow> frame;
  QPointer<QMdiArea> mdi;
  std::map<int, QPointer<QWidget>> boxes;  // waiting message boxes and popups by request id
  QPointer<QDialog> help;
  std::unique_ptr<QPrinter> printer;
  bool run_queued = false;
  int busy = 0;
  std::function<QtBackend::Placement(const std::string&, const QtBackend::Placement&)> load;
  std::function<void(const std::string&, const QtBackend::Placement&)> save;
  std::function<void(Window&)> frame_shown;

  Window* ModelOf(const QtWin& q) const {
    Window* w = WindowSystem::Get().FindWindow(q.id);
    return w && !w->closed() ? w : nullptr;
  }
  QtWin* Of(const Window& w) const {
    auto it = wins.find(w.id());
    return it == wins.end() ? nullptr : it->second.get();
  }
  void Build(Window& w, QtWin& q);
  void BuildControl(Window& w, QtWin& q, int number);
  void BuildMenu(Window& w, QtWin& q);
  void Sync(Window& w, QtWin& q, int number);
  void SyncWindow(Window& w, QtWin& q);
  void SyncVisibility(Window& w, QtWin& q);
  void Place(QtWin& q, const ControlState& c);
  void HandleInput(QtWin& q, int number, const std::function<void(Window&)>& act);
  void PaintBackground(QtWin& q);
  QtBackend::Placement Current(const Window& w, const QtWin& q) const;
  void Restore(const Window& w, QtWin& q);
};

namespace {

// Catches what widgets do not signal: closing, activation, keys, mouse, focus, resizing.
class WinFilter : public QObject {
 public:
  WinFilter(QtBackend::Impl* impl, QtWin* q, QObject* parent)
      : QObject(parent), impl_(impl), q_(q) {}
  std::map<QObject*, int> numbers;  // control widget -> control number

  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  bool ControlEvent(Window& w, int number, QEvent* ev);
  QtBackend::Impl* impl_;
  QtWin* q_;
};

}  // namespace

QtBackend::QtBackend() : impl_(std::make_unique<Impl>()) {
  WindowSystem::Get().SetBackend(this);
  Impl* impl = impl_.get();
  // Threads run from Qt's loop, one queued call per burst of readiness, never nested.
  Scheduler::Get().SetReadyHook([impl] {
    if (impl->run_queued) return;
    impl->run_queued = true;
    QMetaObject::invokeMethod(
        qApp,
        [impl] {
          impl->run_queued = false;
          Scheduler::Get().RunReady();
        },
        Qt::QueuedConnection);
  });
}

QtBackend::~QtBackend() {
  Scheduler::Get().SetReadyHook({});
  if (WindowSystem::Get().backend() == this) WindowSystem::Get().SetBackend(nullptr);
  while (impl_->busy-- > 0) QApplication::restoreOverrideCursor();
  for (auto& [id, q] : impl_->wins) {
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

QtBackend::Placement QtBackend::Impl::Current(const Window& w, const QtWin& q) const {
  Placement p;
  p.saved = true;
  p.resizable = w.layout().resizable;
  if (!q.top) return p;
  p.maximized = q.top->isMaximized();
  p.iconized = q.top->isMinimized();
  QRect g = q.top->geometry();
  if (q.main) g = QRect(q.main->pos(), q.main->size());
  QSize at = ToLayout(QSize(g.x(), g.y()));
  QSize size = ToLayout(q.sub ? q.sub->size() : g.size());
  p.x = at.width();
  p.y = at.height();
  p.width = size.width();
  p.height = size.height();
  return p;
}

void QtBackend::Impl::Restore(const Window& w, QtWin& q) {
  if (!load || !q.top) return;
  Placement now = Current(w, q);
  Placement p = load(w.layout().name, now);
  if (!p.saved) return;
  if (p.x != now.x || p.y != now.y) q.top->move(ToPixels(p.x, p.y));
  if (w.layout().resizable && p.width > 0 && p.height > 0)
    q.top->resize(ToPixels(QSize(p.width, p.height)));
  if (p.maximized) q.top->showMaximized();
}

QMainWindow* QtBackend::frame() const { return impl_->frame.data(); }

QWidget* QtBackend::TopWidget(const Window& window) const {
  QtWin* q = impl_->Of(window);
  return q ? q->top.data() : nullptr;
}

QWidget* QtBackend::ControlWidget(const Window& window, int control) const {
  QtWin* q = impl_->Of(window);
  if (!q) return nullptr;
  auto it = q->widgets.find(control);
  return it == q->widgets.end() ? nullptr : it->second.data();
}

namespace {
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

void QtBackend::Impl::PaintBackground(QtWin& q) {
  const Window* w = ModelOf(q);
  if (!w || w->layout().background.empty()) return;
  QWidget* target = q.mdi ? q.mdi->viewport() : q.content.data();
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
  QImage img = PictureForName(w->layout().background, target->size());
  if (img.isNull()) return;
  QPalette pal = target->palette();
  pal.setBrush(QPalette::Window, QBrush(img));
  target->setPalette(pal);
  target->setAutoFillBackground(true);
}

void QtBackend::WindowOpened(Window& window) {
  auto q = std::make_unique<QtWin>();
  q->id = window.id();
  q->thread = window.thread();
  q->kind = window.layout().kind;
  QtWin& ref = *q;
  impl_->wins[window.id()] = std::move(q);
  impl_->Build(window, ref);
}

void QtBackend::Impl::Build(Window& w, QtWin& q) {
  const WindowLayout& layout = w.layout();
  QSize size = ToPixels(QSize(layout.at.width, layout.at.height));
  q.syncing = true;
  if (layout.kind == WindowKind::kFrame) {
    auto* main = new QMainWindow();
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    q.main = main;
    q.mdi = new QMdiArea(main);
    q.mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    q.mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    main->setCentralWidget(q.mdi);
    main->statusBar()->setSizeGripEnabled(true);
    q.content = q.mdi;
    q.top = main;
    frame = main;
    mdi = q.mdi;
    BuildMenu(w, q);
    main->resize(size.isEmpty() ? QSize(900, 640) : size);
    QObject::connect(q.mdi, &QMdiArea::subWindowActivated, q.mdi, [this](QMdiSubWindow* sub) {
      for (auto& [id, other] : wins) {
        if (other->sub == nullptr) continue;
        bool active = other->sub == sub;
        if (active == other->was_active) continue;
        other->was_active = active;
        if (Window* m = ModelOf(*other)) m->UserActivate(active);
      }
    });
  } else {
    auto* content = new QWidget();
    content->setObjectName(Q(layout.name));
    q.content = content;
    if (!layout.resizable)
      content->setFixedSize(size);
    else
      content->resize(size);
    bool frameless = layout.kind == WindowKind::kDialog && w.Title().empty();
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

  auto* filter = new WinFilter(this, &q, q.top);
  q.filter = filter;
  q.top->installEventFilter(filter);
  if (q.mdi)
    q.mdi->viewport()->installEventFilter(filter);
  else
    q.content->installEventFilter(filter);

  for (int n = 1; n <= w.ControlCount(); ++n) BuildControl(w, q, n);
  // Containers lie under the controls they hold; later-declared ones above earlier ones.
  for (int n = w.ControlCount(); n >= 1; --n) {
    if (IsContainer(w.control(n).type) && q.widgets.count(n) && q.widgets[n]) q.widgets[n]->lower();
  }
  // Tab order is declaration order.
  QWidget* prev = nullptr;
  for (int n = 1; n <= w.ControlCount(); ++n) {
    auto it = q.widgets.find(n);
    if (it == q.widgets.end() || !it->second) continue;
    QWidget* wid = it->second;
    if (wid->focusPolicy() == Qt::NoFocus) continue;
    if (prev) QWidget::setTabOrder(prev, wid);
    prev = wid;
  }
  q.timer = new QTimer(q.top);
  QObject::connect(q.timer, &QTimer::timeout, q.top, [this, &q] {
    if (Window* m = ModelOf(q)) m->UserTimer();
  });
  q.syncing = false;
  SyncWindow(w, q);
  for (int n = 1; n <= w.ControlCount(); ++n) Sync(w, q, n);

  if (q.main) {
    Restore(w, q);
    if (!q.main->isMaximized()) q.main->show();
    PaintBackground(q);
    if (frame_shown) frame_shown(w);
  } else if (q.sub) {
    q.sub->adjustSize();
    QPoint at = ToPixels(layout.at.x, layout.at.y);
    if (layout.centered || layout.kind == WindowKind::kDialog) {
      QSize area = mdi->viewport()->size();
      at = QPoint(std::max(0, (area.width() - q.sub->width()) / 2),
                  std::max(0, (area.height() - q.sub->height()) / 2));
    }
    q.sub->move(at);
    q.sub->show();
    Restore(w, q);
    mdi->setActiveSubWindow(q.sub);
    PaintBackground(q);
  } else {
    q.top->show();
    PaintBackground(q);
  }
  // Typing into an entry of an inactive child must reach it; give the first control focus.
  for (int n = 1; n <= w.ControlCount(); ++n) {
    auto it = q.widgets.find(n);
    if (it != q.widgets.end() && it->second && it->second->focusPolicy() != Qt::NoFocus &&
        w.IsVisible(n) && w.control(n).enabled) {
      q.syncing = true;
      it->second->setFocus(Qt::OtherFocusReason);
      q.syncing = false;
      break;
    }
  }
}

void QtBackend::Impl::BuildMenu(Window& w, QtWin& q) {
  const std::vector<MenuDecl>& menu = w.layout().menu;
  std::map<int, QMenu*> menus;
  for (size_t i = 0; i < menu.size(); ++i) {
    const MenuDecl& d = menu[i];
    int number = -static_cast<int>(i) - 1;
    QMenu* parent = d.parent != 0 && menus.count(d.parent) ? menus[d.parent] : nullptr;
    if (d.separator) {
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
    a->setObjectName(QStringLiteral("menu%1").arg(-number));
    q.actions[number] = a;
    QObject::connect(a, &QAction::triggered, a, [this, &q, number] {
      HandleInput(q, number, [number](Window& m) { m.UserPress(number); });
    });
  }
}

void QtBackend::Impl::HandleInput(QtWin& q, int number, const std::function<void(Window&)>& act) {
  if (q.syncing) return;
  Window* w = ModelOf(q);
  if (!w) return;
  (void)number;
  act(*w);
}

void QtBackend::Impl::Place(QtWin& q, const ControlState& c) {
  auto it = q.widgets.find(c.number);
  if (it == q.widgets.end() || !it->second) return;
  QPoint p = ToPixels(c.at.x, c.at.y);
  QSize s = ToPixels(QSize(c.at.width, c.at.height));
  QWidget* wid = it->second;
  if (s.height() <= 0) s.setHeight(wid->sizeHint().height());
  if (s.width() <= 0) s.setWidth(wid->sizeHint().width());
  if (c.type == kControlLine) {
    if (s.width() < 2) s.setWidth(2);
    if (s.height() < 2) s.setHeight(2);
  }
  wid->setGeometry(QRect(p, s));
}

void QtBackend::Impl::BuildControl(Window& w, QtWin& q, int n) {
  if (!q.mdi && !q.content) return;
  ControlState& c = w.control(n);
  const ControlDecl& d = *c.decl;
  QWidget* parent = q.main ? nullptr : q.content.data();
  if (parent == nullptr) return;  // the frame shows its menu only
  auto* filter = static_cast<WinFilter*>(q.filter.data());
  QWidget* wid = nullptr;
  QtWin* qp = &q;
  switch (c.type) {
    case kControlString:
    case kControlPrompt: {
      auto* l = new QLabel(parent);
      l->setTextFormat(Qt::PlainText);
      wid = l;
      break;
    }
    case kControlImage: {
      auto* l = new QLabel(parent);
      l->setScaledContents(true);
      wid = l;
      break;
    }
    case kControlBox:
    case kControlPanel: {
      auto* f = new QFrame(parent);
      f->setFrameShape(c.type == kControlBox ? QFrame::Box : QFrame::Panel);
      f->setFrameShadow(c.type == kControlBox ? QFrame::Plain : QFrame::Sunken);
      wid = f;
      break;
    }
    case kControlLine: {
      auto* f = new QFrame(parent);
      f->setFrameShape(c.at.height > c.at.width ? QFrame::VLine : QFrame::HLine);
      f->setFrameShadow(QFrame::Sunken);
      wid = f;
      break;
    }
    case kControlEntry:
    case kControlSpin: {
      auto* e = new QLineEdit(parent);
      if (!d.picture.empty() && (d.picture[0] == 'n' || d.picture[0] == 'N'))
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      e->setReadOnly(d.read_only);
      QObject::connect(e, &QLineEdit::textChanged, e, [this, qp, n](const QString& t) {
        if (qp->syncing) return;
        qp->dirty.insert(n);
        HandleInput(*qp, n, [n, t](Window& m) { m.UserType(n, t.toStdString()); });
      });
      wid = e;
      break;
    }
    case kControlText: {
      auto* e = new QPlainTextEdit(parent);
      e->setTabChangesFocus(true);
      e->setReadOnly(d.read_only);
      QObject::connect(e, &QPlainTextEdit::textChanged, e, [this, qp, n, e] {
        if (qp->syncing) return;
        qp->dirty.insert(n);
        std::string t = e->toPlainText().toStdString();
        HandleInput(*qp, n, [n, t](Window& m) { m.UserType(n, t); });
      });
      wid = e;
      break;
    }
    case kControlButton: {
      auto* b = new QPushButton(parent);
      b->setAutoDefault(false);
      QObject::connect(b, &QPushButton::clicked, b,
                       [this, qp, n] { HandleInput(*qp, n, [n](Window& m) { m.UserPress(n); }); });
      wid = b;
      break;
    }
    case kControlCheck: {
      auto* b = new QCheckBox(parent);
      QObject::connect(b, &QCheckBox::clicked, b,
                       [this, qp, n] { HandleInput(*qp, n, [n](Window& m) { m.UserPress(n); }); });
      wid = b;
      break;
    }
    case kControlGroup:
    case kControlOption: {
      auto* g = new QGroupBox(parent);
      wid = g;
      if (c.type == kControlOption) {
        auto* group = new QButtonGroup(g);
        group->setExclusive(true);
        q.radios[n] = group;
      }
      break;
    }
    case kControlRadio: {
      auto* r = new QRadioButton(parent);
      r->setAutoExclusive(false);
      if (q.radios.count(d.parent)) q.radios[d.parent]->addButton(r);
      QObject::connect(r, &QRadioButton::clicked, r,
                       [this, qp, n] { HandleInput(*qp, n, [n](Window& m) { m.UserPress(n); }); });
      wid = r;
      break;
    }
    case kControlList: {
      auto* t = new QTreeWidget(parent);
      t->setRootIsDecorated(false);
      t->setUniformRowHeights(true);
      t->setAllColumnsShowFocus(true);
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      std::vector<ListColumn> cols = ParseListFormat(d.format);
      t->setColumnCount(std::max<int>(1, static_cast<int>(cols.size())));
      QStringList headers;
      for (const ListColumn& col : cols) headers << WithoutAmpersand(col.header);
      t->setHeaderLabels(headers);
      t->header()->setStretchLastSection(true);
      for (size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].width > 0)
          t->setColumnWidth(static_cast<int>(i), ToPixels(cols[i].width, 0).x());
        Qt::Alignment a = cols[i].align == 'R'   ? Qt::AlignRight
                          : cols[i].align == 'C' ? Qt::AlignHCenter
                                                 : Qt::AlignLeft;
        t->headerItem()->setTextAlignment(static_cast<int>(i), a | Qt::AlignVCenter);
      }
      QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                       [this, qp, n, t](QTreeWidgetItem* item, QTreeWidgetItem*) {
                         if (!item) return;
                         int row = t->indexOfTopLevelItem(item) + 1;
                         HandleInput(*qp, n, [n, row](Window& m) {
                           if (m.Choice(n) != row) m.UserChooseRow(n, row);
                         });
                       });
      t->viewport()->installEventFilter(filter);
      filter->numbers[t->viewport()] = n;
      wid = t;
      break;
    }
    case kControlDropList:
    case kControlCombo: {
      auto* b = new QComboBox(parent);
      b->setEditable(c.type == kControlCombo);
      QObject::connect(b, QOverload<int>::of(&QComboBox::activated), b, [this, qp, n](int index) {
        HandleInput(*qp, n, [n, index](Window& m) { m.UserChooseRow(n, index + 1); });
      });
      if (b->lineEdit()) {
        QLineEdit* e = b->lineEdit();
        QObject::connect(e, &QLineEdit::textEdited, e, [this, qp, n](const QString& t) {
          if (qp->syncing) return;
          qp->dirty.insert(n);
          HandleInput(*qp, n, [n, t](Window& m) { m.UserType(n, t.toStdString()); });
        });
        e->installEventFilter(filter);
        filter->numbers[e] = n;
      }
      wid = b;
      break;
    }
    case kControlSheet: {
      auto* f = new QFrame(parent);
      f->setFrameShape(QFrame::StyledPanel);
      auto* bar = new QTabBar(f);
      bar->setObjectName(QStringLiteral("tabs"));
      bar->setExpanding(false);
      bar->setDrawBase(true);
      for (int t = 1; t <= w.ControlCount(); ++t) {
        const ControlState& tab = w.control(t);
        if (tab.type == kControlTab && tab.decl->parent == n) bar->addTab(Q(tab.text));
      }
      bar->move(2, 0);
      bar->adjustSize();
      QObject::connect(bar, &QTabBar::currentChanged, bar, [this, qp, n](int index) {
        HandleInput(*qp, n, [n, index](Window& m) {
          if (m.Choice(n) != index + 1) m.UserChooseTab(n, index + 1);
        });
      });
      wid = f;
      break;
    }
    case kControlTab:
    case kControlMenuBar:
      return;
    case kControlProgress: {
      auto* p = new QProgressBar(parent);
      p->setRange(0, 100);
      wid = p;
      break;
    }
  }
  if (!wid) return;
  wid->setObjectName(QStringLiteral("c%1").arg(n));
  if (!d.tip.empty()) wid->setToolTip(Q(d.tip));
  wid->installEventFilter(filter);
  filter->numbers[wid] = n;
  q.widgets[n] = wid;
  Place(q, c);
  // A prompt's mnemonic moves to the control it stands before.
  if (c.type == kControlPrompt && n > 1) {
    auto* label = static_cast<QLabel*>(wid);
    label->setTextFormat(Qt::PlainText);
  }
  if (c.type == kControlEntry || c.type == kControlCombo || c.type == kControlDropList ||
      c.type == kControlSpin || c.type == kControlText || c.type == kControlList) {
    for (int p = n - 1; p >= 1; --p) {
      if (w.control(p).type != kControlPrompt) break;
      auto it = q.widgets.find(p);
      if (it != q.widgets.end() && it->second)
        static_cast<QLabel*>(it->second.data())->setBuddy(wid);
      break;
    }
  }
}

void QtBackend::Impl::SyncWindow(Window& w, QtWin& q) {
  if (!q.top) return;
  q.top->setWindowTitle(Q(w.Title()));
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
    q.main->menuBar()->setEnabled(!blocked);
  } else if (q.content) {
    q.content->setEnabled(!blocked);
  }
}

void QtBackend::Impl::SyncVisibility(Window& w, QtWin& q) {
  for (auto& [n, wid] : q.widgets) {
    if (!wid || n <= 0 || !w.HasControl(n)) continue;
    wid->setVisible(w.IsVisible(n));
  }
}

void QtBackend::Impl::Sync(Window& w, QtWin& q, int n) {
  if (n < 0) {
    auto it = q.actions.find(n);
    if (it == q.actions.end()) return;
    const ControlState& c = w.control(n);
    it->second->setEnabled(c.enabled);
    it->second->setVisible(!c.hidden);
    it->second->setText(Q(c.text));
    return;
  }
  if (!w.HasControl(n)) return;
  ControlState& c = w.control(n);
  if (c.type == kControlTab) {
    // The tab's caption lives in its sheet's tab bar.
    auto it = q.widgets.find(c.decl->parent);
    if (it != q.widgets.end() && it->second) {
      if (auto* bar = it->second->findChild<QTabBar*>(QStringLiteral("tabs"))) {
        int index = 0;
        for (int t = 1; t < n; ++t)
          if (w.control(t).type == kControlTab && w.control(t).decl->parent == c.decl->parent)
            ++index;
        if (index < bar->count()) {
          bar->setTabText(index, Q(c.text));
          bar->setTabEnabled(index, c.enabled);
        }
      }
    }
    SyncVisibility(w, q);
    return;
  }
  auto it = q.widgets.find(n);
  if (it == q.widgets.end() || !it->second) return;
  QWidget* wid = it->second;
  bool was = q.syncing;
  q.syncing = true;
  wid->setEnabled(c.enabled);
  Place(q, c);
  switch (c.type) {
    case kControlString:
      static_cast<QLabel*>(wid)->setText(Q(c.text));
      if (OverPicture(w, c)) {
        // Text on a picture: light and bold, so it stands out from the picture. Palette and
        // font rather than a style sheet, which would bring Qt's whole style-sheet machinery in.
        if (!wid->font().bold()) {
          QPalette pal = wid->palette();
          pal.setColor(QPalette::WindowText, Qt::white);
          wid->setPalette(pal);
          QFont f = wid->font();
          f.setBold(true);
          wid->setFont(f);
        }
      }
      break;
    case kControlPrompt: {
      auto* l = static_cast<QLabel*>(wid);
      l->setText(l->buddy() ? Q(c.text) : WithoutAmpersand(c.text));
      break;
    }
    case kControlImage: {
      std::string name = !c.icon.empty() ? c.icon : c.text;
      // Drawn at the label's own size: the label then shows it as it is, where a smaller
      // picture would cost a smooth scaling on top of the drawing.
      QImage img = PictureForName(name, wid->size());
      if (img.isNull()) {
        QIcon icon = IconForName(name);
        if (!icon.isNull()) img = icon.pixmap(wid->size()).toImage();
      }
      static_cast<QLabel*>(wid)->setPixmap(QPixmap::fromImage(img));
      break;
    }
    case kControlEntry:
    case kControlSpin: {
      auto* e = static_cast<QLineEdit*>(wid);
      if (!c.edited && e->text() != Q(c.text)) e->setText(Q(c.text));
      if (!c.edited) q.dirty.erase(n);
      break;
    }
    case kControlText: {
      auto* e = static_cast<QPlainTextEdit*>(wid);
      if (!c.edited && e->toPlainText() != Q(c.text)) e->setPlainText(Q(c.text));
      if (!c.edited) q.dirty.erase(n);
      break;
    }
    case kControlButton: {
      auto* b = static_cast<QPushButton*>(wid);
      b->setText(Q(c.text));
      b->setIcon(IconForName(c.icon));
      b->setDefault(w.GetProperty(n, kPropDefault).AsLong() != 0);
      break;
    }
    case kControlCheck: {
      auto* b = static_cast<QCheckBox*>(wid);
      b->setText(Q(c.text));
      b->setChecked(c.selection != 0);
      break;
    }
    case kControlGroup:
      static_cast<QGroupBox*>(wid)->setTitle(Q(c.text));
      break;
    case kControlOption: {
      static_cast<QGroupBox*>(wid)->setTitle(Q(c.text));
      int index = 0;
      for (int r = 1; r <= w.ControlCount(); ++r) {
        const ControlState& radio = w.control(r);
        if (radio.type != kControlRadio || radio.decl->parent != n) continue;
        ++index;
        auto rit = q.widgets.find(r);
        if (rit != q.widgets.end() && rit->second)
          static_cast<QRadioButton*>(rit->second.data())->setChecked(index == c.selection);
      }
      break;
    }
    case kControlRadio: {
      auto* r = static_cast<QRadioButton*>(wid);
      r->setText(Q(c.text));
      break;
    }
    case kControlList: {
      auto* t = static_cast<QTreeWidget*>(wid);
      bool same = t->topLevelItemCount() == static_cast<int>(c.rows.size());
      for (int r = 0; same && r < t->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = t->topLevelItem(r);
        const auto& cells = c.rows[static_cast<size_t>(r)];
        for (size_t k = 0; same && k < cells.size(); ++k)
          same = item->text(static_cast<int>(k)) == Q(cells[k]);
      }
      if (!same) {
        t->clear();
        std::vector<ListColumn> cols = ParseListFormat(w.GetProperty(n, kPropFormat).AsText());
        for (const auto& cells : c.rows) {
          auto* item = new QTreeWidgetItem(t);
          for (size_t k = 0; k < cells.size(); ++k) {
            item->setText(static_cast<int>(k), Q(cells[k]));
            if (k < cols.size()) {
              Qt::Alignment a = cols[k].align == 'R'   ? Qt::AlignRight
                                : cols[k].align == 'C' ? Qt::AlignHCenter
                                                       : Qt::AlignLeft;
              item->setTextAlignment(static_cast<int>(k), a | Qt::AlignVCenter);
            }
          }
        }
      }
      if (c.selection >= 1 && c.selection <= t->topLevelItemCount()) {
        t->setCurrentItem(t->topLevelItem(c.selection - 1));
      } else {
        t->setCurrentItem(nullptr);
      }
      break;
    }
    case kControlDropList:
    case kControlCombo: {
      auto* b = static_cast<QComboBox*>(wid);
      QStringList items;
      if (!c.rows.empty()) {
        for (const auto& cells : c.rows) items << (cells.empty() ? QString() : Q(cells[0]));
      } else {
        for (const std::string& s : c.decl->items) items << Q(s);
      }
      QStringList now;
      for (int i = 0; i < b->count(); ++i) now << b->itemText(i);
      if (now != items) {
        b->clear();
        b->addItems(items);
      }
      if (c.type == kControlCombo) {
        if (!c.edited && b->currentText() != Q(c.text)) b->setEditText(Q(c.text));
        if (!c.edited) q.dirty.erase(n);
      } else {
        b->setCurrentIndex(c.selection - 1);
      }
      break;
    }
    case kControlSheet: {
      if (auto* bar = wid->findChild<QTabBar*>(QStringLiteral("tabs"))) {
        if (c.selection >= 1 && c.selection <= bar->count()) bar->setCurrentIndex(c.selection - 1);
        bar->resize(std::min(bar->sizeHint().width(), std::max(0, wid->width() - 4)),
                    bar->sizeHint().height());
      }
      break;
    }
    case kControlProgress:
      static_cast<QProgressBar*>(wid)->setValue(std::clamp(c.selection, 0, 100));
      break;
    default:
      break;
  }
  q.syncing = was;
  if (IsContainer(c.type)) {
    SyncVisibility(w, q);
  } else {
    wid->setVisible(w.IsVisible(n));
  }
}

void QtBackend::WindowClosed(Window& window) {
  auto it = impl_->wins.find(window.id());
  if (it == impl_->wins.end()) return;
  std::unique_ptr<QtWin> q = std::move(it->second);
  impl_->wins.erase(it);
  q->closing = true;
  if (q->timer) q->timer->stop();
  if (impl_->save && q->top && !window.layout().name.empty())
    impl_->save(window.layout().name, impl_->Current(window, *q));
  if (q->main) {
    impl_->frame.clear();
    impl_->mdi.clear();
  }
  if (q->top) {
    QWidget* top = q->top;
    // The filter points at `q`; it goes with the widget, but must not act before that.
    if (q->filter) top->removeEventFilter(q->filter);
    if (q->sub && impl_->mdi) impl_->mdi->removeSubWindow(q->sub);
    // Only runtime threads close windows, never from inside a widget's own signal, so the
    // widgets can go at once (their handlers point at `q`).
    delete top;
  }
}

void QtBackend::Changed(Window& window, int control) {
  QtWin* q = impl_->Of(window);
  if (!q) return;
  if (control == 0) {
    impl_->SyncWindow(window, *q);
  } else {
    impl_->Sync(window, *q, control);
  }
}

void QtBackend::Focus(Window& window, int control) {
  QtWin* q = impl_->Of(window);
  if (!q) return;
  auto it = q->widgets.find(control);
  if (it == q->widgets.end() || !it->second) return;
  if (q->sub && impl_->mdi && impl_->mdi->activeSubWindow() != q->sub)
    impl_->mdi->setActiveSubWindow(q->sub);
  QWidget* target = it->second;
  // Selecting a prompt selects the control it names.
  if (auto* label = qobject_cast<QLabel*>(target); label && label->buddy()) target = label->buddy();
  q->syncing = true;
  target->setFocus(Qt::OtherFocusReason);
  if (auto* e = qobject_cast<QLineEdit*>(target)) e->selectAll();
  q->syncing = false;
}

void QtBackend::ShowMessageBox(int id, int thread, const MessageRequest& request) {
  QWidget* owner = impl_->frame.data();
  Window* inner = WindowSystem::Get().Innermost(thread);
  QtWin* q = inner ? impl_->Of(*inner) : nullptr;
  if (!owner && q) owner = q->top;
  impl_->boxes[id] = OpenMessageBox(id, request, owner, q ? q->top.data() : nullptr);
}

// A box whose thread ended waits for nobody: take it off the screen. Its late "answer" on
// destruction finds no waiting request and is dropped.
void QtBackend::Withdraw(int id) {
  auto it = impl_->boxes.find(id);
  if (it == impl_->boxes.end()) return;
  QPointer<QWidget> box = it->second;
  impl_->boxes.erase(it);
  if (box) box->close();
}

void QtBackend::ShowPopup(int id, int thread, const std::string& menu, int x, int y) {
  Window* inner = WindowSystem::Get().Innermost(thread);
  QtWin* q = inner ? impl_->Of(*inner) : nullptr;
  QPoint at = QCursor::pos();
  if ((x != 0 || y != 0) && q && q->content) at = q->content->mapToGlobal(ToPixels(x, y));
  QWidget* parent = q && q->content ? q->content.data() : impl_->frame.data();
  impl_->boxes[id] = OpenPopup(id, menu, parent, at);
}

void QtBackend::RunStandardAction(Window& window, StandardAction action) {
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

void QtBackend::Beep(int, int) { QApplication::beep(); }

void QtBackend::SetBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++impl_->busy;
  } else if (impl_->busy > 0) {
    QApplication::restoreOverrideCursor();
    --impl_->busy;
  }
}

namespace {

bool WinFilter::eventFilter(QObject* obj, QEvent* ev) {
  if (q_->closing) return false;
  Window* w = impl_->ModelOf(*q_);
  if (!w) return false;
  if (obj == q_->top.data()) {
    switch (ev->type()) {
      case QEvent::Close:
        ev->ignore();
        if (!q_->syncing) w->UserClose();
        return true;
      case QEvent::WindowActivate:
        if (!q_->sub) {
          q_->was_active = true;
          w->UserActivate(true);
        }
        break;
      case QEvent::WindowDeactivate:
        if (!q_->sub && q_->was_active) {
          q_->was_active = false;
          w->UserActivate(false);
        }
        break;
      default:
        break;
    }
    return false;
  }
  QWidget* surface = q_->mdi ? q_->mdi->viewport() : q_->content.data();
  if (obj == surface) {
    if (ev->type() == QEvent::Paint && q_->mdi &&
        (q_->own_background || !q_->background.isNull())) {
      QPainter p(surface);
      if (q_->own_background) {
        PaintBackgroundPicture(p, surface->rect(), static_cast<QPaintEvent*>(ev)->rect());
      } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(surface->rect(), q_->background);
      }
      return false;  // the MDI area paints the rest (its own background is empty)
    }
    if (ev->type() == QEvent::Resize) {
      impl_->PaintBackground(*q_);
      if (!q_->main && w->layout().resizable) {
        QSize s = QtBackend::ToLayout(static_cast<QResizeEvent*>(ev)->size());
        Rect r = w->size();
        r.width = s.width();
        r.height = s.height();
        if (q_->sized_once) w->UserResize(r);
        q_->sized_once = true;
      }
      return false;
    }
    if (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonDblClick) {
      auto* me = static_cast<QMouseEvent*>(ev);
      int code = ev->type() == QEvent::MouseButtonDblClick ? kKeyMouseLeft2
                 : me->button() == Qt::RightButton         ? kKeyMouseRight
                                                           : kKeyMouseLeft;
      if (w->IsAlerted(0, code) && w->AcceptsInput()) {
        w->UserKey(code, 0);
        return true;
      }
    }
    return false;
  }
  auto it = numbers.find(obj);
  if (it == numbers.end()) return false;
  return ControlEvent(*w, it->second, ev);
}

bool WinFilter::ControlEvent(Window& w, int n, QEvent* ev) {
  if (!w.HasControl(n)) return false;
  const ControlState& c = w.control(n);
  auto leave = [&] {
    if (q_->dirty.erase(n)) w.UserLeave(n);
  };
  switch (ev->type()) {
    case QEvent::FocusIn: {
      auto* fe = static_cast<QFocusEvent*>(ev);
      if (impl_->frame) {
        Value status = w.GetProperty(n, kPropStatusText);
        impl_->frame->statusBar()->showMessage(Q(Cp1252ToUtf8(status.AsText())));
      }
      if (!q_->syncing &&
          (fe->reason() == Qt::TabFocusReason || fe->reason() == Qt::BacktabFocusReason ||
           fe->reason() == Qt::MouseFocusReason || fe->reason() == Qt::ShortcutFocusReason) &&
          w.Focused() != n && w.AcceptsInput()) {
        w.UserFocus(n);
      }
      return false;
    }
    case QEvent::FocusOut:
      if (IsTextType(c.type)) leave();
      return false;
    case QEvent::KeyPress: {
      auto* ke = static_cast<QKeyEvent*>(ev);
      int code = KeyCodeOf(*ke);
      if (code == 0 || !w.AcceptsInput()) return false;
      if ((code == kKeyEnter) && c.type != kControlText) {
        leave();
        w.UserKey(kKeyEnter, n);
        return true;
      }
      if (w.IsAlerted(n, code)) {
        leave();
        w.UserKey(code, n);
        return true;
      }
      if (c.type == kControlList) {
        auto* t = qobject_cast<QTreeWidget*>(q_->widgets[n].data());
        int rows = t ? t->topLevelItemCount() : 0;
        int row = w.Choice(n);
        int scroll = 0;
        if (code == kKeyUp && row <= 1)
          scroll = kEventScrollUp;
        else if (code == kKeyDown && row >= rows)
          scroll = kEventScrollDown;
        else if (code == kKeyPgUp)
          scroll = kEventPageUp;
        else if (code == kKeyPgDn)
          scroll = kEventPageDown;
        else if (code == kKeyHome + kKeyCtrl || code == kKeyHome)
          scroll = kEventScrollTop;
        else if (code == kKeyEnd + kKeyCtrl || code == kKeyEnd)
          scroll = kEventScrollBottom;
        if (scroll != 0) {
          w.UserScroll(n, scroll);
          return true;
        }
      }
      return false;
    }
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(ev);
      if (me->button() == Qt::RightButton && w.AcceptsInput()) {
        if (c.type == kControlList) {
          // The row under the mouse becomes the current one before the popup asks for it.
          if (auto* t = qobject_cast<QTreeWidget*>(q_->widgets[n].data())) {
            if (QTreeWidgetItem* item = t->itemAt(me->pos())) t->setCurrentItem(item);
          }
        }
        if (w.IsAlerted(n, kKeyMouseRight)) {
          w.UserKey(kKeyMouseRight, n);
          return true;
        }
      }
      return false;
    }
    case QEvent::MouseButtonDblClick:
      if (w.AcceptsInput() && (c.type == kControlList || w.IsAlerted(n, kKeyMouseLeft2))) {
        w.UserKey(kKeyMouseLeft2, n);
        return true;
      }
      return false;
    case QEvent::Wheel:
      if (c.type == kControlList && w.AcceptsInput()) {
        auto* we = static_cast<QWheelEvent*>(ev);
        w.UserScroll(n, we->angleDelta().y() > 0 ? kEventScrollUp : kEventScrollDown);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

}  // namespace razazo
