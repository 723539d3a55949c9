#pragma once
// What the Qt backend keeps per model window: the widgets drawn for it and the little state the
// drawing needs between calls. Shared by the window building (qt_backend.cpp), the control kinds
// (control_kind.h) and the input handling (window_input.h). Internal to the Qt backend.
//
// The QtWindow lives from WindowOpened to WindowClosed; the widgets' signal handlers and event
// filters point at it and go with the widgets. The model window is looked up by id (ModelOf) on
// every use, so a window that closed in the meantime is never touched.
#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <set>

#include "platform/window.h"

class QAction;

namespace razazo {

struct QtWindow {
  int id = 0;
  int thread = 0;
  QPointer<QWidget> top;      // QMainWindow, QMdiSubWindow or a top-level widget
  QPointer<QWidget> content;  // the controls' parent
  // Children of other windows' widgets can go with them (a child of a closed frame), so
  // every widget is held through a guard.
  QPointer<QMainWindow> main;                // frame only
  QPointer<QMdiArea> mdi;                    // frame only
  QPointer<QMdiSubWindow> sub;               // MDI children
  std::map<int, QPointer<QWidget>> widgets;  // control number -> its widget
  std::map<int, QAction*> actions;           // menu item number -> its action
  std::map<QObject*, int> inputs;            // widget (or part of one) -> its control number
  std::set<int> dirty;                       // entries typed into since their last leave
  QPointer<QTimer> timer;
  QPointer<QObject> input;  // the window's WindowInput filter
  bool syncing = false;     // the backend is showing the model's state: signals are no input
  bool closing = false;     // the model closes it: let the close event through
  bool was_active = false;
  bool sized_once = false;
  QImage background;            // a loaded frame picture, scaled while painting
  bool own_background = false;  // the frame's picture is our own, painted as it is needed

  // The widget of a control; nullptr when it has none (tabs, menu items, the frame's controls).
  QWidget* Widget(int control) const;
};

// The model window `drawn` shows; nullptr once it has closed.
Window* ModelOf(const QtWindow& drawn);

// Shows or hides every control's widget as the model says (after a container changed).
void ShowVisibility(const Window& window, const QtWindow& drawn);

}  // namespace razazo
