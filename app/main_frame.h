#pragma once
// The frame procedure `Main` and the splash `startbild`. `Main` opens the application frame with
// the program's whole menu; each menu item that names a procedure starts it on a runtime thread
// of its own and returns at once, so several windows can be open side by side. The splash shows
// for five seconds, or until it is clicked, loses the focus or the user first chooses an item.
#include <string>
#include <vector>

#include "framework/window/window_controller.h"

namespace razazo {

inline constexpr const char* kMainLayout = "brimsel_qor$brims001";
inline constexpr const char* kSplashLayout = "brimsel_qor$brims002";

const WindowLayout& MainFrameLayout();
const WindowLayout& SplashLayout();

// A menu item that starts a procedure: its (negative) number, the procedure's name as
// registered (RegisterProcedure) and its stack size.
struct MenuProcedure {
  int item;
  const char* procedure;
  int stack;
};
const std::vector<MenuProcedure>& MenuProcedures();

class MainFrame : public WindowController {
 public:
  Severity Setup() override;
  Severity Teardown() override;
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
  Severity Teardown() override;
  Severity OnWindowEvent() override;
  Severity OnFieldEvent() override;

 private:
  void CloseSelf();
};

// The procedures as the menu and the scripts start them.
void Main();
void startbild();

}  // namespace razazo
