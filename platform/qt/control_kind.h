#pragma once
// Control kinds: for each control type, one class that makes the type's widget and shows the
// model's state in it. The backend asks the kind for every build and every change of a control;
// what is the same for all types (naming, placing, enabling, showing, tab order, the input
// filter) it does itself. Internal to the Qt backend.
//
// Adding a control type: one ControlKind subclass and one Add line, next to each other in the
// controls_*.cpp file of its group (platform/qt/README.md).
#include <QSize>
#include <map>
#include <memory>

#include "platform/qt/window_input.h"
#include "platform/window.h"

class QEvent;
class QWidget;

namespace razazo {

struct QtWindow;

// A kind's view of one control of a drawn window, for one Build or Sync call. Signal handlers
// must not keep it: they keep input().
class ControlSite {
 public:
  ControlSite(Window& window, QtWindow& drawn, int number)
      : window_(window), drawn_(drawn), number_(number) {}
  Window& window() const { return window_; }
  int number() const { return number_; }
  const ControlState& state() const { return window_.control(number_); }
  const ControlDecl& decl() const { return *state().decl; }
  // Another control's widget, nullptr when it has none (or is declared later and not built yet).
  QWidget* WidgetOf(int control) const;
  // Where the control's widget signals go.
  ControlInput input() const { return ControlInput(drawn_, number_); }
  // Events of a part of the control's widget (a list's viewport, a combo's line edit) go to the
  // input handling as the widget's own do.
  void Watch(QObject* part) const;
  // The screen text is the model's again: leaving the control hands nothing over.
  void ForgetTyping() const;
  // Shows or hides every control as the model says (a tab changed what its sheet shows).
  void ShowVisibility() const;

 private:
  Window& window_;
  QtWindow& drawn_;
  int number_;
};

class ControlKind {
 public:
  virtual ~ControlKind() = default;

  // Makes the control's widget as a child of `parent` (which owns it) and connects its signals
  // to site.input(). Returns nullptr for a control drawn inside another one's widget (a tab in
  // its sheet's bar). The caller names, places and registers the widget for input.
  virtual QWidget* Build(const ControlSite& site, QWidget* parent) const = 0;
  // Shows the control's state in `widget`, what Build returned. Signals the widget emits
  // meanwhile are not taken as input. Enabling, placing and showing it are the caller's.
  virtual void Sync(const ControlSite& site, QWidget& widget) const = 0;
  // Shows the state of a control without a widget of its own where it is drawn.
  virtual void SyncElsewhere(const ControlSite& /*site*/) const {}

  // Holds other controls: drawn below them, and a change of it may show or hide them.
  virtual bool IsContainer() const { return false; }
  // A prompt declared just before it lends it its mnemonic (and the focus, when selected).
  virtual bool TakesPrompt() const { return false; }
  // Typed into: leaving it hands the typed text to the model.
  virtual bool IsTyped() const { return false; }
  // Enter belongs to what is typed (a new line) instead of pressing the default button.
  virtual bool KeepsEnter() const { return false; }
  // The least size it is drawn at, whatever its layout says; invalid: none.
  virtual QSize LeastSize() const { return QSize(); }

  // A key on it that is neither Enter nor alerted by the program, while the window accepts
  // input: true when the kind used it up (a list scrolls past its ends). `widget` is the
  // control's widget.
  virtual bool Key(Window& /*window*/, int /*number*/, QWidget* /*widget*/, int /*code*/) const {
    return false;
  }
  // A mouse press, release, double-click or wheel turn on it, before the program's alerts see
  // it: true when the kind used it up.
  virtual bool Mouse(Window& /*window*/, int /*number*/, QWidget* /*widget*/,
                     QEvent& /*event*/) const {
    return false;
  }
};

// The kinds by control type. A type without a kind is not drawn (the menu bar: the frame's
// menus come from the layout's menu).
class ControlKinds {
 public:
  // REQUIRES: no kind for `type` yet.
  void Add(ControlType type, std::unique_ptr<ControlKind> kind);
  const ControlKind* Find(ControlType type) const;

 private:
  std::map<ControlType, std::unique_ptr<ControlKind>> kinds_;
};

// Every kind the backend draws, made on first use.
const ControlKinds& Kinds();

// The groups of kinds, one per file: controls_display.cpp (texts, pictures, frames, lines,
// progress), controls_entry.cpp (entry, spin, multi-line text), controls_button.cpp (buttons,
// checks, groups, radios), controls_list.cpp (list, drop list, combo), controls_sheet.cpp
// (sheet and its tabs).
void AddDisplayKinds(ControlKinds& kinds);
void AddEntryKinds(ControlKinds& kinds);
void AddButtonKinds(ControlKinds& kinds);
void AddListKinds(ControlKinds& kinds);
void AddSheetKinds(ControlKinds& kinds);

// Makes control `number`'s widget in the drawn window (nothing in the frame, which shows its
// menu only). REQUIRES: 1 <= number <= window.ControlCount().
void BuildControl(Window& window, QtWindow& drawn, int number);
// Shows control `number`'s state: its kind's part, then enabled, place and visibility.
void SyncControl(Window& window, QtWindow& drawn, int number);
// True when controls of this type hold others.
bool IsContainer(ControlType type);

}  // namespace razazo
