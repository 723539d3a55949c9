/*
 * Turns Qt key codes, widget signals and filtered events of drawn windows into the model's User*
 * calls. Each path looks the model window up again by id, so a closed window is never reached.
 * Typed text is first only marked dirty. It reaches the model as UserLeave when focus leaves a
 * typed control, or before Enter or a key the model listens for. MDI children hear of activation
 * through ReportActivation, other windows through their own activate events.
 */
#include "platform/qt/window_input.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStatusBar>

#include "platform/encoding.h"
#include "platform/qt/control_kind.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"

namespace razazo {

int KeyCodeOf(const QKeyEvent& e) {
  int k = e.key();
  int code = 0;
  // Letters and digits keep their character codes, e.g. Shift+A gives 'A' + kKeyShift. F1 to F12
  // give 112 to 123, so F5 gives 116.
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
      // Backtab counts as Tab; the Shift it comes with adds kKeyShift below.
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
      case Qt::Key_Adiaeresis:
        code = kKeyAe;
        break;
      case Qt::Key_Odiaeresis:
        code = kKeyOe;
        break;
      case Qt::Key_Udiaeresis:
        code = kKeyUe;
        break;
      case Qt::Key_ssharp:
        code = kKeySz;
        break;
      default:
        // A key without a code answers 0 regardless of modifiers.
        return 0;
    }
  }
  Qt::KeyboardModifiers m = e.modifiers();
  if (m & Qt::ShiftModifier) code += kKeyShift;
  if (m & Qt::ControlModifier) code += kKeyCtrl;
  if (m & Qt::AltModifier) code += kKeyAlt;
  return code;
}

void ControlInput::Run(const std::function<void(Window&, int)>& act) const {
  if (drawn_->syncing) return;
  Window* w = ModelOf(*drawn_);
  if (!w) return;
  act(*w, number_);
}

void ControlInput::Type(const QString& text) const {
  // Checked here as well, so the backend's own text updates never mark the control dirty.
  if (drawn_->syncing) return;
  drawn_->dirty.insert(number_);
  std::string utf8 = text.toStdString();
  Run([&utf8](Window& m, int n) { m.UserType(n, utf8); });
}

void ControlInput::Press() const {
  Run([](Window& m, int n) { m.UserPress(n); });
}

void ReportActivation(const std::map<int, std::unique_ptr<QtWindow>>& windows,
                      QMdiSubWindow* active) {
  // Only MDI children are reported, and only on change. Switching from child A to child B reports
  // false to A and true to B, each once.
  for (auto& [id, other] : windows) {
    if (other->sub == nullptr) continue;
    bool now = other->sub == active;
    if (now == other->was_active) continue;
    other->was_active = now;
    if (Window* m = ModelOf(*other)) m->UserActivate(now);
  }
}

void ReportTimer(const QtWindow& drawn) {
  if (Window* m = ModelOf(drawn)) m->UserTimer();
}

WindowInput::WindowInput(QtWindow& drawn, std::function<QStatusBar*()> status_bar, QObject* parent)
    : QObject(parent), drawn_(drawn), status_bar_(std::move(status_bar)) {}

bool WindowInput::eventFilter(QObject* obj, QEvent* ev) {
  // While the model closes the window, every event passes through unfiltered.
  if (drawn_.closing) return false;
  Window* w = ModelOf(drawn_);
  if (!w) return false;
  if (obj == drawn_.top.data()) {
    switch (ev->type()) {
      case QEvent::Close:
        // The close is always refused here, so a close reaches the window only while closing is
        // set. During syncing, the close is not reported either.
        ev->ignore();
        if (!drawn_.syncing) w->UserClose();
        return true;
      case QEvent::WindowActivate:
        // Top-level activation is reported here only for windows outside the MDI area; MDI
        // children go through ReportActivation.
        if (!drawn_.sub) {
          drawn_.was_active = true;
          w->UserActivate(true);
        }
        break;
      case QEvent::WindowDeactivate:
        // was_active keeps a deactivation from being reported without an earlier activation.
        if (!drawn_.sub && drawn_.was_active) {
          drawn_.was_active = false;
          w->UserActivate(false);
        }
        break;
      default:
        break;
    }
    return false;
  }
  QWidget* surface = drawn_.mdi ? drawn_.mdi->viewport() : drawn_.content.data();
  if (obj == surface) {
    if (ev->type() == QEvent::Resize) {
      // Frames and fixed-size windows ignore resizes. The first resize of any other window is not
      // reported. Later ones report the new size, in layout units, at the old position.
      if (!drawn_.main && w->layout().resizable) {
        QSize s = QtBackend::ToLayout(static_cast<QResizeEvent*>(ev)->size());
        Rect r = w->size();
        r.width = s.width();
        r.height = s.height();
        if (drawn_.sized_once) w->UserResize(r);
        drawn_.sized_once = true;
      }
      return false;
    }
    if (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonDblClick) {
      auto* me = static_cast<QMouseEvent*>(ev);
      int code = ev->type() == QEvent::MouseButtonDblClick ? kKeyMouseLeft2
                 : me->button() == Qt::RightButton         ? kKeyMouseRight
                                                           : kKeyMouseLeft;
      // Clicks on the bare surface go to the model as keys for control 0. They are swallowed only
      // when the model listens for that click and accepts input.
      if (w->IsAlerted(0, code) && w->AcceptsInput()) {
        w->UserKey(code, 0);
        return true;
      }
    }
    return false;
  }
  auto it = drawn_.inputs.find(obj);
  if (it == drawn_.inputs.end()) return false;
  return ControlEvent(*w, it->second, ev);
}

bool WindowInput::ControlEvent(Window& w, int n, QEvent* ev) {
  if (!w.HasControl(n)) return false;
  const ControlState& c = w.control(n);
  const ControlKind* kind = Kinds().Find(c.type);
  QWidget* widget = drawn_.Widget(n);
  auto leave = [&] {
    // erase returns 1 only for a dirty control, so UserLeave is sent once per stretch of typing.
    if (drawn_.dirty.erase(n)) w.UserLeave(n);
  };
  switch (ev->type()) {
    case QEvent::FocusIn: {
      auto* fe = static_cast<QFocusEvent*>(ev);
      // The status text is shown on every focus-in, whatever caused it, after conversion from the
      // Windows-1252 code page.
      if (QStatusBar* bar = status_bar_ ? status_bar_() : nullptr) {
        Value status = w.GetProperty(n, kPropStatusText);
        bar->showMessage(Q(Cp1252ToUtf8(status.AsText())));
      }
      // Only focus changes made by the user are reported, and not when the model already has focus
      // on n, so focus the model set itself is not echoed back.
      if (!drawn_.syncing &&
          (fe->reason() == Qt::TabFocusReason || fe->reason() == Qt::BacktabFocusReason ||
           fe->reason() == Qt::MouseFocusReason || fe->reason() == Qt::ShortcutFocusReason) &&
          w.Focused() != n && w.AcceptsInput()) {
        w.UserFocus(n);
      }
      return false;
    }
    case QEvent::FocusOut:
      if (kind && kind->IsTyped()) leave();
      return false;
    case QEvent::KeyPress: {
      int code = KeyCodeOf(*static_cast<QKeyEvent*>(ev));
      if (code == 0 || !w.AcceptsInput()) return false;
      // Enter goes to the model unless the kind keeps it. Pending typing is handed over first, so
      // the model sees the text before the key.
      if (code == kKeyEnter && !(kind && kind->KeepsEnter())) {
        leave();
        w.UserKey(kKeyEnter, n);
        return true;
      }
      if (w.IsAlerted(n, code)) {
        leave();
        w.UserKey(code, n);
        return true;
      }
      // Other keys go to the kind; without one, they pass on to the widget.
      return kind && kind->Key(w, n, widget, code);
    }
    case QEvent::MouseButtonPress: {
      // The kind sees the press first; only an unhandled right-click that the model listens for
      // becomes a key.
      if (kind && kind->Mouse(w, n, widget, *ev)) return true;
      auto* me = static_cast<QMouseEvent*>(ev);
      if (me->button() == Qt::RightButton && w.AcceptsInput() && w.IsAlerted(n, kKeyMouseRight)) {
        w.UserKey(kKeyMouseRight, n);
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonDblClick:
      if (kind && kind->Mouse(w, n, widget, *ev)) return true;
      if (w.AcceptsInput() && w.IsAlerted(n, kKeyMouseLeft2)) {
        w.UserKey(kKeyMouseLeft2, n);
        return true;
      }
      return false;
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
      return kind && kind->Mouse(w, n, widget, *ev);
    default:
      return false;
  }
}

}  // namespace razazo
