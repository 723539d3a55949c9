#include "app/main_frame.h"

#include <algorithm>

#include "framework/data/data_files.h"
#include "platform/threads.h"

namespace razazo {
namespace {

MenuDecl Menu(std::string text, std::string status = {}, std::string icon = {}, int parent = 0) {
  MenuDecl m;
  m.text = std::move(text);
  m.status = std::move(status);
  m.icon = std::move(icon);
  m.parent = parent;
  m.submenu = true;
  return m;
}

MenuDecl Item(std::string text, std::string status, int parent,
              StandardAction action = StandardAction::kNone, std::string icon = {}) {
  MenuDecl m;
  m.text = std::move(text);
  m.status = std::move(status);
  m.parent = parent;
  m.action = action;
  m.icon = std::move(icon);
  return m;
}

WindowLayout MakeFrameLayout() {
  WindowLayout l;
  l.name = kMainLayout;
  l.title = "Razazo - Kalkulation QOR";
  l.icon = "QOR.ICO";
  l.background = "hinten1.jpg";
  l.kind = WindowKind::kFrame;
  l.at = {0, 0, 640, 400};
  l.status_zones = {-1};
  using A = StandardAction;
  l.menu = {
      Item("ENDE   ", "Exit this application", 0, A::kClose, "TINEXITS.ICO"),          // -1
      Menu("Drucker   ", {}, "PRINT.ICO"),                                             // -2
      Item("Einstellungen", "Setup printer", -2, A::kPrintSetup),                      // -3
      Menu("&Edit"),                                                                   // -4
      Item("Cu&t", "Remove item to Windows Clipboard", -4, A::kCut),                   // -5
      Item("&Copy", "Copy item to Windows Clipboard", -4, A::kCopy),                   // -6
      Item("&Paste", "Paste contents of Windows Clipboard", -4, A::kPaste),            // -7
      Menu("Aufträge / Kalkulationen  ", {}, "and_haa.ico"),                           // -8
      Item("Aufträge (Angeb./Liefers./Rechng. )", "Browse auftrag", -8),               // -9
      Item("Kalkulation ohne Auftrag  ", "Browse kalk", -8),                           // -10
      Menu(" Ausdrucke   ", "Report data", "list.ico"),                                // -11
      Menu("Report the kalk file", {}, {}, -11),                                       // -12
      Item("Print by KAL:Keyfrid key", "Print ordered by the KAL:Keyfrid key", -12),   // -13
      Item("Print by KAL:Keyloid key", "Print ordered by the KAL:Keyloid key", -12),   // -14
      Item("Print by KAL:Keyfiid key", "Print ordered by the KAL:Keyfiid key", -12),   // -15
      Item("Print by KAL:Keyauf key", "Print ordered by the KAL:Keyauf key", -12),     // -16
      Item("Print by FRE:Keyfrid key", "Print ordered by the FRE:Keyfrid key", -11),   // -17
      Menu("Report the lohn file", {}, {}, -11),                                       // -18
      Item("Print by LOH:Keyloid key", "Print ordered by the LOH:Keyloid key", -18),   // -19
      Item("Print by LOH:Keylbez key", "Print ordered by the LOH:Keylbez key", -18),   // -20
      Item("Print by FIX:Keyfiid key", "Print ordered by the FIX:Keyfiid key", -11),   // -21
      Menu("Report the auftrag file", {}, {}, -11),                                    // -22
      Item("Print by AUF:Keystatid key", "Print ordered by the AUF:Keystatid key", -22),  // -23
      Item("Print by AUF:Keyaufid key", "Print ordered by the AUF:Keyaufid key", -22),    // -24
      Item("Print by AUF:KeyKund key", "Print ordered by the AUF:KeyKund key", -22),      // -25
      Item("Print by AUF:Keystr key", "Print ordered by the AUF:Keystr key", -22),        // -26
      Item("Print by AUF:Keyort key", "Print ordered by the AUF:Keyort key", -22),        // -27
      Menu("Stand.-Einstellungen           ", {}, "Tool1.ico"),                       // -28
      Item("Fremdleistungen  ", "Browse fremd", -28),                                  // -29
      Item("Fixkosten ", "Browse fixbe", -28),                                         // -30
      Item("Lohnkosten", "Browse lohn", -28),                                          // -31
      Item("Vitrana EK /Werksangaben", {}, -28),                                       // -32
      Item("Standard-Texte", {}, -28),                                                 // -33
      Item("Steuernr. / MwSt", {}, -28),                                               // -34
      Menu("&Window", "Create and Arrange windows"),                                   // -35
      Item("T&ile", "Make all open windows visible", -35, A::kTile),                   // -36
      Item("&Cascade", "Stack all open windows", -35, A::kCascade),                    // -37
      Item("&Arrange Icons", "Align all window icons", -35, A::kArrange),              // -38
      Menu(" Hilfe", "Windows Help"),                                                  // -39
      Item("&Contents", "View the contents of the help file", -39, A::kHelpContents),  // -40
      Item("&Search for Help On...", "Search for help on a subject", -39, A::kHelpSearch),  // -41
      Item("&How to Use Help", "How to use Windows Help", -39, A::kHelpOnHelp),        // -42
  };
  return l;
}

WindowLayout MakeSplashLayout() {
  WindowLayout l;
  l.name = kSplashLayout;
  l.kind = WindowKind::kDialog;
  l.centered = true;
  l.resizable = false;
  l.at = {0, 0, 300, 180};
  ControlDecl picture = Control(kControlImage, "hinten1.jpg").At({0, 0, 300, 180});
  ControlDecl title =
      Control(kControlString, "Razazo - Kalkulation für Vitrana 4450 (R) ").At({14, 12, 272, 12});
  ControlDecl version = Control(kControlString, "Version: 1.6").At({14, 28, 120, 10});
  l.controls = {picture, title, version};
  return l;
}

constexpr int kStack = 50000;

}  // namespace

const WindowLayout& MainFrameLayout() {
  static const WindowLayout layout = MakeFrameLayout();
  return layout;
}

const WindowLayout& SplashLayout() {
  static const WindowLayout layout = MakeSplashLayout();
  return layout;
}

const std::vector<MenuProcedure>& MenuProcedures() {
  static const std::vector<MenuProcedure> items = {
      {-9, "Nbrowauf", kStack},           {-10, "Browsekalk", kStack},
      {-13, "PrintKAL:Keyfrid", kStack},  {-14, "PrintKAL:Keyloid", kStack},
      {-15, "PrintKAL:Keyfiid", kStack},  {-16, "PrintKAL:Keyauf", kStack},
      {-17, "PrintFRE:Keyfrid", kStack},  {-19, "PrintLOH:Keyloid", kStack},
      {-20, "PrintLOH:Keylbez", kStack},  {-21, "PrintFIX:Keyfiid", kStack},
      {-23, "PrintAUF:Keystatid", kStack}, {-24, "PrintAUF:Keyaufid", kStack},
      {-25, "PrintAUF:KeyKund", kStack},  {-26, "PrintAUF:Keystr", kStack},
      {-27, "PrintAUF:Keyort", kStack},   {-29, "Browsefremd", kStack},
      {-30, "Browsefixbe", kStack},       {-31, "Browselohn", kStack},
      {-32, "Upkalkeinzeln", kStack},     {-33, "updtexte", kStack},
      {-34, "UpdMwSt", 25000},
  };
  return items;
}

// ---- Main ----

Severity MainFrame::Setup() {
  Severity s = SetupProcedure("Main");
  if (s != SeverityNone) return s;
  TakeOverGlobals();
  Window& w = OpenWindow(MainFrameLayout());
  // Items whose window is not part of this build stay in the menu, greyed out.
  for (const MenuProcedure& p : MenuProcedures()) {
    if (!FindProcedure(p.procedure)) w.Disable(p.item);
  }
  ArmKeys();
  return SeverityNone;
}

Severity MainFrame::Teardown() {
  Severity s = WindowController::Teardown();
  GlobalErrors().PopProcedureName();
  return s;
}

std::vector<Window*> MainFrame::OtherWindows() const {
  std::vector<Window*> others;
  if (!window()) return others;
  for (Window* w : WindowSystem::Get().OpenWindows()) {
    // The splash never refuses to close: it is told to and not waited for.
    if (w->thread() == window()->thread() || w->layout().name == kSplashLayout) continue;
    others.push_back(w);
  }
  return others;
}

bool MainFrame::CloseOtherWindows() {
  if (splash_thread_ != 0) {
    WindowSystem::Get().Post(kEventCloseWindow, 0, splash_thread_);
    splash_thread_ = 0;
  }
  std::vector<Window*> others = OtherWindows();
  if (others.empty()) return false;
  std::vector<int> threads;
  for (Window* w : others) {
    if (std::find(threads.begin(), threads.end(), w->thread()) != threads.end()) continue;
    threads.push_back(w->thread());
    WindowSystem::Get().Post(kEventCloseDown, 0, w->thread());
  }
  closing_ = true;
  window()->SetTimer(1);
  return true;
}

void MainFrame::CheckOtherWindowsClosed() {
  std::vector<Window*> others = OtherWindows();
  if (others.empty()) {
    closing_ = false;
    window()->SetTimer(0);
    window()->Post(kEventCloseWindow);
    return;
  }
  // A window may be asking whether to keep its changes; wait for the answer. One that
  // answered by staying open keeps the program running.
  for (Window* w : others) {
    if (WindowSystem::Get().ThreadWaitsForAnswer(w->thread())) return;
  }
  // Threads whose windows just got the close-down event have not all run yet: give them the
  // next tick; after that, the windows still open refused to close.
  if (!second_look_) {
    second_look_ = true;
    return;
  }
  second_look_ = false;
  closing_ = false;
  window()->SetTimer(0);
}

Severity MainFrame::OnWindowEvent() {
  switch (CurrentEvent()) {
    case kEventOpenWindow:
      if (splash_thread_ == 0) splash_thread_ = Start(startbild, kStack, "startbild");
      break;
    case kEventCloseWindow:
    case kEventCloseDown:
      if (CloseOtherWindows()) return SeverityNotice;
      break;
    case kEventTimer:
      if (closing_) CheckOtherWindowsClosed();
      break;
    default:
      break;
  }
  return WindowController::OnWindowEvent();
}

Severity MainFrame::OnAccepted() {
  if (splash_thread_ != 0) {
    // The first menu choice closes the splash, if it is still there.
    WindowSystem::Get().Post(kEventCloseWindow, 0, splash_thread_);
    splash_thread_ = 0;
  }
  Severity s = WindowController::OnAccepted();
  if (s != SeverityNone) return s;
  const int item = window() ? window()->Accepted() : 0;
  for (const MenuProcedure& p : MenuProcedures()) {
    if (p.item != item) continue;
    if (ThreadProc proc = FindProcedure(p.procedure)) Start(std::move(proc), p.stack, p.procedure);
    break;
  }
  return SeverityNone;
}

void Main() {
  MainFrame frame;
  frame.Execute();
}

// ---- startbild ----

Severity Startbild::Setup() {
  Severity s = SetupProcedure("startbild");
  if (s != SeverityNone) return s;
  OpenWindow(SplashLayout());
  return SeverityNone;
}

Severity Startbild::Teardown() {
  Severity s = WindowController::Teardown();
  GlobalErrors().PopProcedureName();
  return s;
}

void Startbild::CloseSelf() {
  if (window()) window()->Post(kEventCloseWindow);
}

Severity Startbild::OnWindowEvent() {
  switch (CurrentEvent()) {
    case kEventOpenWindow:
      if (window()) {
        window()->SetTimer(500);
        window()->Alert(0, kKeyMouseLeft);
        window()->Alert(0, kKeyMouseRight);
        window()->Alert(0, kKeyMouseLeft2);
      }
      break;
    case kEventTimer:
    case kEventLoseFocus:
    case kEventAlertKey:
      CloseSelf();
      break;
    default:
      break;
  }
  return WindowController::OnWindowEvent();
}

Severity Startbild::OnFieldEvent() {
  // A click on the picture or the texts counts as a click on the splash.
  if (CurrentEvent() == kEventAlertKey) CloseSelf();
  return SeverityNone;
}

void startbild() {
  Startbild splash;
  splash.Execute();
}

}  // namespace razazo
