#pragma once
// User input on drawn windows back into the window model: every Window::User* call the Qt
// backend makes starts here. Internal to the Qt backend.
//
// Two ways in: widget signals (a button's click, an entry's typing), which a control kind
// connects to its ControlInput; and widget events (closing, activation, resizing, focus, keys,
// mouse), which one WindowInput filter per window catches. A control kind may read keys and mouse
// its own way (ControlKind::Key and ::Mouse, a list scrolling at its ends); the rest is here.
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QKeyEvent;
class QMdiSubWindow;
class QStatusBar;

namespace razazo {

class Window;
struct QtWindow;

// Qt key + modifiers -> the runtime's key code (Windows virtual-key numbering); 0 for a key the
// runtime has no code for.
int KeyCodeOf(const QKeyEvent& event);

// Carries one control's widget signals into the model: what a kind's signal handlers keep.
// Copyable; valid as long as the window's widgets, to which those handlers belong.
class ControlInput {
 public:
  ControlInput(QtWindow& drawn, int number) : drawn_(&drawn), number_(number) {}
  int number() const { return number_; }
  // Runs `act` on the model window, unless the signal came from the backend showing the model's
  // state or the window has closed.
  void Run(const std::function<void(Window& window, int number)>& act) const;
  // Typed text: noted, so that leaving the control hands it over (UserLeave), and passed on.
  void Type(const QString& text) const;
  // A button, check box, radio or menu item was pressed.
  void Press() const;

 private:
  QtWindow* drawn_;
  int number_;
};

// The event filter of one drawn window: installed on its top widget, its surface (the controls'
// parent, or the frame's MDI area) and every control widget in QtWindow::inputs. Closing,
// activation, resizing and mouse clicks on the window, focus, keys and mouse on the controls
// become the model's User* calls. Owned by the top widget (its parent).
class WindowInput : public QObject {
 public:
  // `status_bar` gives the bar that shows a focused control's status text (nullptr: none).
  WindowInput(QtWindow& drawn, std::function<QStatusBar*()> status_bar, QObject* parent);

  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  bool ControlEvent(Window& w, int number, QEvent* ev);
  QtWindow& drawn_;
  std::function<QStatusBar*()> status_bar_;
};

// The frame's active MDI child changed to `active` (nullptr: none): each child that gained or
// lost the activation hears of it.
void ReportActivation(const std::map<int, std::unique_ptr<QtWindow>>& windows,
                      QMdiSubWindow* active);

// The window's timer fired.
void ReportTimer(const QtWindow& drawn);

}  // namespace razazo
