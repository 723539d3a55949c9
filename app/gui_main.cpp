// The program on screen: Qt brought up, the window model drawn by the Qt backend, and the
// program's start-up, frame and shut-down run on a runtime thread from Qt's event loop.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/cli.h"
#include "app/gui.h"
#include "app/startup.h"
#include "framework/report/qt/preview_window.h"
#include "framework/settings/global_ini.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_backend.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace razazo {
namespace {

// A window's placement as the settings manager reads and writes it.
class Placed : public PlacedWindow {
 public:
  explicit Placed(QtBackend::Placement p) : p_(p) {}
  bool Iconized() const override { return p_.iconized; }
  bool Maximized() const override { return p_.maximized; }
  bool Resizable() const override { return p_.resizable; }
  int X() const override { return p_.x; }
  int Y() const override { return p_.y; }
  int Width() const override { return p_.width; }
  int Height() const override { return p_.height; }
  void SetMaximized(bool m) override {
    p_.maximized = m;
    p_.saved = true;
  }
  void SetPosition(int x, int y) override {
    p_.x = x;
    p_.y = y;
    p_.saved = true;
  }
  void SetSize(int w, int h) override {
    p_.width = w;
    p_.height = h;
    p_.saved = true;
  }
  const QtBackend::Placement& placement() const { return p_; }

 private:
  QtBackend::Placement p_;
};

std::string Section(const std::string& layout) { return "_" + layout + "_"; }

bool QuitWhenShown() {
  const char* v = std::getenv("RAZAZO_BENCH_QUIT");
  return v != nullptr && *v == '1';
}

}  // namespace

void KeepWindowPlacement(QtBackend& backend) {
  // Only while the settings manager is set up, between start-up and shut-down.
  backend.SetPlacementHooks(
      [](const std::string& layout, const QtBackend::Placement& now) {
        QtBackend::Placement start = now;
        start.saved = false;
        Placed placed(start);
        if (CurrentProgramState() == ProgramState::kRunning)
          GlobalIni().LoadWindowPlacement(Section(layout), placed);
        return placed.placement();
      },
      [](const std::string& layout, const QtBackend::Placement& p) {
        if (CurrentProgramState() != ProgramState::kRunning) return;
        // Every entry written is a safe rewrite of the whole file (with a flush to disk), so a
        // window that stands where it stood last time writes nothing.
        std::string section = Section(layout);
        QtBackend::Placement stored;
        stored.resizable = p.resizable;
        Placed before(stored);
        GlobalIni().LoadWindowPlacement(section, before);
        const QtBackend::Placement& b = before.placement();
        bool same =
            b.saved && b.maximized == p.maximized &&
            (p.maximized || (b.x == p.x && b.y == p.y &&
                             (!p.resizable || (b.width == p.width && b.height == p.height))));
        if (!same) GlobalIni().SaveWindowPlacement(section, Placed(p));
      });
}

ProgramScreen::ProgramScreen(int& argc, char** argv)
    : qt_(std::make_unique<QtApplication>(argc, argv)),
      backend_(std::make_unique<QtBackend>()),
      preview_(std::make_unique<QtPreviewView>()) {
  WindowSystem::Get().InstallPresenter();
  RegisterProcedures();
  SetPreviewView(preview_.get());
  KeepWindowPlacement(*backend_);
}

ProgramScreen::~ProgramScreen() {
  Scheduler::Get().EndAll();
  SetPreviewView(nullptr);
  preview_.reset();
  backend_.reset();
  qt_.reset();
}

void ProgramScreen::StartProgram() {
  ended_ = false;
  exit_code_ = 0;
  Start(
      [this] {
        exit_code_ = RunProgram();
        ended_ = true;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
      },
      0, "Programm");
}

int RunGui(int argc, char** argv) {
  DisplayCheck display = CheckDisplay();
  if (!display.ok) {
    std::fprintf(stderr, "%s\n", display.message.c_str());
    return kExitNoDisplay;
  }
  ProgramScreen screen(argc, argv);
  if (QuitWhenShown()) {
    screen.backend().SetFrameShownHook([](Window& frame) {
      int id = frame.id();
      QTimer::singleShot(0, [id] {
        if (Window* w = WindowSystem::Get().FindWindow(id)) w->UserClose();
      });
    });
  }
  screen.StartProgram();
  if (!screen.ended()) screen.qt().app().exec();
  return screen.exit_code();
}

}  // namespace razazo
