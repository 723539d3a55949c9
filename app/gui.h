#pragma once
// The program on screen, set up the one way `razazo` and the on-screen tests share (RunGui itself
// is in app/cli.h).
#include <memory>

namespace razazo {

class QtApplication;
class QtBackend;
class QtPreviewView;

// Keeps every window's placement (the frame's too) in the settings file between runs: read when
// a window opens, written when it closes, in the section "_" + layout name + "_".
void KeepWindowPlacement(QtBackend& backend);

// Qt brought up, the window model drawn by the Qt backend with every window's placement kept,
// the procedure table registered and reports shown in the preview window on screen. Destroying
// it ends every runtime thread still running and takes the preview and Qt down again.
// REQUIRES: `argc` and `argv` outlive it (Qt keeps them); one at a time.
class ProgramScreen {
 public:
  ProgramScreen(int& argc, char** argv);
  ~ProgramScreen();
  ProgramScreen(const ProgramScreen&) = delete;
  ProgramScreen& operator=(const ProgramScreen&) = delete;

  QtApplication& qt() { return *qt_; }
  QtBackend& backend() { return *backend_; }

  // Runs the program (start-up, the frame `Main`, shut-down) on a runtime thread of its own and
  // asks Qt's event loop, if one runs, to end when it returns.
  void StartProgram();
  // Has the program returned, and with which exit code (0 until then)?
  bool ended() const { return ended_; }
  int exit_code() const { return exit_code_; }

 private:
  std::unique_ptr<QtApplication> qt_;
  std::unique_ptr<QtBackend> backend_;
  std::unique_ptr<QtPreviewView> preview_;
  bool ended_ = false;
  int exit_code_ = 0;
};

}  // namespace razazo
