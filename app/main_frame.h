#pragma once
// The frame procedure `Main` and the splash `startbild`. `Main` opens the application frame with
// the program's whole menu; each menu item that names a procedure starts it on a runtime thread
// of its own (with the procedure table's stack size) and returns at once, so several windows can
// be open side by side. Items whose procedure is not in the table are greyed out. The splash
// shows for five seconds, or until it is clicked, loses the focus or the user first chooses an
// item.
#include <string>
#include <vector>

#include "framework/window/window_controller.h"

namespace razazo {

// The frame's and the splash's layouts.
extern const LayoutDeclaration brims001;
extern const LayoutDeclaration brims002;

class MainFrame : public WindowController {
 public:
  Severity Setup() override;
  Severity OnWindowEvent() override;
  Severity OnAccepted() override;

  // The splash's thread while it may still be showing; 0 once it was told to close.
  int splash_thread() const { return splash_thread_; }

 private:
  // Closing the frame first asks every other open window to close, as closing the program
  // would otherwise drop what they hold; the frame closes once they are gone. True while
  // that is under way (the frame's own close is then held back).
  bool CloseOtherWindows();
  void CheckOtherWindowsClosed();
  std::vector<Window*> OtherWindows() const;

  int splash_thread_ = 0;
  bool closing_ = false;
  bool second_look_ = false;
};

class Startbild : public WindowController {
 public:
  Severity Setup() override;
  Severity OnWindowEvent() override;
  Severity OnFieldEvent() override;

 private:
  void CloseSelf();
};

}  // namespace razazo
