#include "app/main_frame.h"

#include <algorithm>

#include "framework/window/procedure.h"
#include "platform/threads.h"

namespace razazo {
namespace {

// The submenus the items name as their parent.
enum MainMenu : int {
  kMenuPrinter = -2,
  kMenuEdit = -4,
  kMenuOrders = -8,
  kMenuReports = -11,
  kMenuReportKalk = -12,
  kMenuReportLohn = -18,
  kMenuReportAuftrag = -22,
  kMenuSettings = -28,
  kMenuWindow = -35,
  kMenuHelp = -39,
};

MenuDecl Sub(std::string text, MainMenu id, std::string status = {}, std::string icon = {}) {
  MenuDecl m = Menu(std::move(text)).Id(id).Status(std::move(status)).Icon(std::move(icon));
  return m.Submenu();
}

MenuDecl Item(std::string text, std::string status, int parent) {
  return Menu(std::move(text)).Status(std::move(status)).In(parent);
}

// An item of the reports menu: "Print by KEY key", starting the list report "PrintKEY".
MenuDecl ReportItem(const std::string& key, int parent) {
  return Item("Print by " + key + " key", "Print ordered by the " + key + " key", parent)
      .Starts("Print" + key);
}

WindowLayout BuildBrims001() {
  WindowLayout l;
  l.name = "brimsel_qor$brims001";
  l.title = "Razazo - Kalkulation QOR";
  l.icon = "QOR.ICO";
  l.background = "hinten1.jpg";
  l.kind = WindowKind::kFrame;
  l.at = {0, 0, 640, 400};
  l.status_zones = {-1};
  using A = StandardAction;
  l.menu = {
      Item("ENDE   ", "Exit this application", 0).Does(A::kClose).Icon("TINEXITS.ICO"),
      Sub("Drucker   ", kMenuPrinter, {}, "PRINT.ICO"),
      Item("Einstellungen", "Setup printer", kMenuPrinter).Does(A::kPrintSetup),
      Sub("&Edit", kMenuEdit),
      Item("Cu&t", "Remove item to Windows Clipboard", kMenuEdit).Does(A::kCut),
      Item("&Copy", "Copy item to Windows Clipboard", kMenuEdit).Does(A::kCopy),
      Item("&Paste", "Paste contents of Windows Clipboard", kMenuEdit).Does(A::kPaste),
      Sub("Aufträge / Kalkulationen  ", kMenuOrders, {}, "and_haa.ico"),
      Item("Aufträge (Angeb./Liefers./Rechng. )", "Browse auftrag", kMenuOrders).Starts("Nbrowauf"),
      Item("Kalkulation ohne Auftrag  ", "Browse kalk", kMenuOrders).Starts("Browsekalk"),
      Sub(" Ausdrucke   ", kMenuReports, "Report data", "list.ico"),
      Sub("Report the kalk file", kMenuReportKalk).In(kMenuReports),
      ReportItem("KAL:Keyfrid", kMenuReportKalk),
      ReportItem("KAL:Keyloid", kMenuReportKalk),
      ReportItem("KAL:Keyfiid", kMenuReportKalk),
      ReportItem("KAL:Keyauf", kMenuReportKalk),
      ReportItem("FRE:Keyfrid", kMenuReports),
      Sub("Report the lohn file", kMenuReportLohn).In(kMenuReports),
      ReportItem("LOH:Keyloid", kMenuReportLohn),
      ReportItem("LOH:Keylbez", kMenuReportLohn),
      ReportItem("FIX:Keyfiid", kMenuReports),
      Sub("Report the auftrag file", kMenuReportAuftrag).In(kMenuReports),
      ReportItem("AUF:Keystatid", kMenuReportAuftrag),
      ReportItem("AUF:Keyaufid", kMenuReportAuftrag),
      ReportItem("AUF:KeyKund", kMenuReportAuftrag),
      ReportItem("AUF:Keystr", kMenuReportAuftrag),
      ReportItem("AUF:Keyort", kMenuReportAuftrag),
      Sub("Stand.-Einstellungen           ", kMenuSettings, {}, "Tool1.ico"),
      Item("Fremdleistungen  ", "Browse fremd", kMenuSettings).Starts("Browsefremd"),
      Item("Fixkosten ", "Browse fixbe", kMenuSettings).Starts("Browsefixbe"),
      Item("Lohnkosten", "Browse lohn", kMenuSettings).Starts("Browselohn"),
      Item("Vitrana EK /Werksangaben", {}, kMenuSettings).Starts("Upkalkeinzeln"),
      Item("Standard-Texte", {}, kMenuSettings).Starts("updtexte"),
      Item("Steuernr. / MwSt", {}, kMenuSettings).Starts("UpdMwSt"),
      Sub("&Window", kMenuWindow, "Create and Arrange windows"),
      Item("T&ile", "Make all open windows visible", kMenuWindow).Does(A::kTile),
      Item("&Cascade", "Stack all open windows", kMenuWindow).Does(A::kCascade),
      Item("&Arrange Icons", "Align all window icons", kMenuWindow).Does(A::kArrange),
      Sub(" Hilfe", kMenuHelp, "Windows Help"),
      Item("&Contents", "View the contents of the help file", kMenuHelp).Does(A::kHelpContents),
      Item("&Search for Help On...", "Search for help on a subject", kMenuHelp)
          .Does(A::kHelpSearch),
      Item("&How to Use Help", "How to use Windows Help", kMenuHelp).Does(A::kHelpOnHelp),
  };
  return l;
}

WindowLayout BuildBrims002() {
  WindowLayout l;
  l.name = "brimsel_qor$brims002";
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

// Starts a procedure on a runtime thread of its own, with the stack size of its row in the
// procedure table; 0 when no procedure of that name is registered.
int StartProcedure(const std::string& name) {
  ThreadProc proc = FindProcedure(name);
  if (!proc) return 0;
  const ProcedureEntry* row = FindProcedureEntry(name);
  return Start(std::move(proc), row ? row->stack : kProcedureStack, name);
}

}  // namespace

const LayoutDeclaration brims001(BuildBrims001);
const LayoutDeclaration brims002(BuildBrims002);

// ---- Main ----

Severity MainFrame::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  Window& w = OpenWindow(brims001());
  // Items whose window is not part of this build stay in the menu, greyed out.
  const std::vector<MenuDecl>& menu = w.layout().menu;
  for (size_t i = 0; i < menu.size(); ++i) {
    if (!menu[i].procedure.empty() && !FindProcedure(menu[i].procedure))
      w.Disable(-static_cast<int>(i) - 1);
  }
  ArmKeys();
  return SeverityNone;
}

std::vector<Window*> MainFrame::OtherWindows() const {
  std::vector<Window*> others;
  if (!window()) return others;
  for (Window* w : WindowSystem::Get().OpenWindows()) {
    // The splash never refuses to close: it is told to and not waited for.
    if (w->thread() == window()->thread() || &w->layout() == &brims002()) continue;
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
      if (splash_thread_ == 0) splash_thread_ = StartProcedure("startbild");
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
  if (const MenuDecl* m = item < 0 ? window()->MenuItem(item) : nullptr)
    if (!m->procedure.empty()) StartProcedure(m->procedure);
  return SeverityNone;
}

// ---- startbild ----

Severity Startbild::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  FIRSTFIELD = 0;  // a picture: nothing on it takes the focus
  OpenWindow(brims002());
  return SeverityNone;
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

}  // namespace razazo
