#pragma once
// The Qt renderer of the window model: the frame as a QMainWindow with an MDI area, menu bar and
// status bar; every other window as an MDI child (or a top-level dialog); each control as the
// widget of its type at its layout position, layout units scaled to the font. User input goes
// back into the model through Window::User*; the model's threads run from Qt's event loop.
//
// The backend owns the widgets it makes; the model owns all state. Message boxes are non-modal:
// only the asking thread's windows are disabled while they wait, the rest stays usable.
#include <QPoint>
#include <QSize>
#include <functional>
#include <memory>
#include <string>

#include "platform/window.h"

class QMainWindow;
class QWidget;

namespace razazo {

class QtBackend : public WindowBackend {
 public:
  // Installs itself as the window system's backend and hooks the scheduler into Qt's event loop
  // (runtime threads run whenever one becomes ready, never nested). REQUIRES: a QApplication.
  QtBackend();
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  void WindowOpened(Window& window) override;
  void WindowClosed(Window& window) override;
  void Changed(Window& window, int control) override;
  void Focus(Window& window, int control) override;
  void ShowMessageBox(int id, int thread, const MessageRequest& request) override;
  void ShowPopup(int id, int thread, const std::string& menu, int x, int y) override;
  void Withdraw(int id) override;
  void RunStandardAction(Window& window, StandardAction action) override;
  void Beep(int sound, int duration) override;
  void SetBusy(bool busy) override;

  // The frame's main window while a frame is open, else nullptr.
  QMainWindow* frame() const;
  // The top widget of a window (its MDI sub-window, dialog or the frame); nullptr when not drawn.
  QWidget* TopWidget(const Window& window) const;
  // The widget of a control; nullptr when it has none (menu items, tabs).
  QWidget* ControlWidget(const Window& window, int control) const;

  // Where a window stood when it closed, in layout units; kept between runs by the caller.
  struct Placement {
    bool saved = false;  // Load: something was stored; Save: always true
    bool maximized = false;
    bool iconized = false;
    bool resizable = true;
    int x = 0, y = 0, width = 0, height = 0;
  };
  // `load` is asked when a window (or the frame) opens, with the layout's name and the
  // placement it would get; `save` is told when it closes. Either may be empty.
  void SetPlacementHooks(std::function<Placement(const std::string& layout, const Placement&)> load,
                         std::function<void(const std::string& layout, const Placement&)> save);
  // Called once the frame window is shown (the benchmark closes the program from here).
  void SetFrameShownHook(std::function<void(Window& frame)> hook);

  // Layout units -> pixels with the application font: a unit is a quarter of the average
  // character width across and an eighth of the character height down.
  static QPoint ToPixels(int x, int y);
  static QSize ToPixels(QSize layout_size);
  static QSize ToLayout(QSize pixels);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace razazo
