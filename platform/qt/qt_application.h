#pragma once
// Bringing Qt up for the program: finding a display, German texts in Qt's own dialogs, and the
// program's font. Everything else of the Qt backend assumes a QApplication made here.
#include <memory>
#include <string>

class QApplication;

namespace razazo {

// Whether the windows can be shown somewhere. When not, `message` is the one line to print.
struct DisplayCheck {
  bool ok = false;
  std::string message;
};

// Looks at QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY without starting Qt (Qt itself aborts
// the process when it cannot reach a display). A local X display whose socket does not answer
// counts as missing.
DisplayCheck CheckDisplay();

// The exit code of the program when no display is found.
inline constexpr int kExitNoDisplay = 3;

// Owns the QApplication. REQUIRES: CheckDisplay().ok; at most one alive at a time; argc/argv
// outlive it (Qt keeps references).
class QtApplication {
 public:
  QtApplication(int& argc, char** argv);
  ~QtApplication();
  QtApplication(const QtApplication&) = delete;
  QtApplication& operator=(const QtApplication&) = delete;

  QApplication& app() { return *app_; }
  // Whether Qt's German translations were found and installed.
  bool translated() const { return translated_; }
  // The application font's family ("Liberation Sans" when installed).
  std::string font_family() const;

 private:
  std::unique_ptr<QApplication> app_;
  bool translated_ = false;
  struct Translators;
  std::unique_ptr<Translators> translators_;
};

}  // namespace razazo
