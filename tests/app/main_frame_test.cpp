// Start-up, the frame `Main` and the splash `startbild`, driven headless as a user would.
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.h"
#include "app_fixture.h"
#include "app/dictionary/data_files.h"
#include "platform/headless.h"
#include "platform/runtime_version.h"
#include "platform/threads.h"

namespace razazo {
namespace {

const char kFrameTitle[] = "Razazo - Kalkulation QOR";

Window* WindowWithLayout(const char* name) {
  for (Window* w : WindowSystem::Get().OpenWindows())
    if (w->layout().name == name) return w;
  return nullptr;
}

int CountWindows(const char* name) {
  int n = 0;
  for (Window* w : WindowSystem::Get().OpenWindows())
    if (w->layout().name == name) ++n;
  return n;
}

// A small stand-in for a list window that is not part of this build yet.
const WindowLayout& StandInLayout() {
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$standin";
    l.title = "Stand-in";
    ControlDecl close;
    close.type = kControlButton;
    close.text = "Schließen";
    l.controls = {close};
    return l;
  }();
  return layout;
}

void StandIn() {
  Window& w = Window::Open(StandInLayout());
  while (w.WaitEvent()) {
    if (w.Accepted() == 1) w.EndLoop();
  }
}

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProcedures();
    driver = std::make_unique<HeadlessDriver>();
  }
  void TearDown() override {
    StopProgram();
    driver.reset();
    RegisterProcedure("Browsekalk", {});
  }
  void StartProgram() {
    driver->Start([this] { exit_code = RunProgram(); }, "Programm");
    ASSERT_EQ(CurrentProgramState(), ProgramState::kRunning);
    ASSERT_NE(WindowWithLayout(brims001().name.c_str()), nullptr);
  }
  // Ends the program as a user does, so the global managers are shut down for the next test.
  void StopProgram() {
    if (CurrentProgramState() != ProgramState::kRunning || !WindowWithLayout(brims001().name.c_str())) return;
    EXPECT_EQ(ChooseInFrame("ENDE"), "");
    driver->Settle();
    FrameTimer();
    EXPECT_EQ(CurrentProgramState(), ProgramState::kEnded);
  }
  // The frame's timer, which looks whether the other windows have closed.
  void FrameTimer() {
    if (!WindowWithLayout(brims001().name.c_str())) return;
    driver->UseWindow(kFrameTitle);
    driver->FireTimer();
    driver->Settle();
  }
  std::string ChooseInFrame(std::string_view item) {
    std::string why = driver->UseWindow(kFrameTitle);
    return why.empty() ? driver->ChooseMenu(item) : why;
  }

  ScratchDirectory scratch;
  std::unique_ptr<HeadlessDriver> driver;
  int exit_code = -1;
};

TEST_F(MainFrameTest, StartsWithFrameAndSplashAndTouchesNoDataFile) {
  StartProgram();
  Window* frame = WindowWithLayout(brims001().name.c_str());
  EXPECT_EQ(frame->Title(), kFrameTitle);
  Window* splash = WindowWithLayout(brims002().name.c_str());
  ASSERT_NE(splash, nullptr);
  EXPECT_NE(splash->thread(), frame->thread());
  EXPECT_EQ(splash->ShownText(2), "Razazo - Kalkulation für Vitrana 4450 (R) ");
  EXPECT_EQ(splash->ShownText(3), "Version: 1.6");
  EXPECT_EQ(splash->Timer(), 500);
  // Start-up opens no data file, so none is created yet.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
    EXPECT_NE(entry.path().extension(), ".tps") << entry.path();
}

TEST_F(MainFrameTest, MenuHasEveryItemWithItsStatusTextAndGreysOutMissingWindows) {
  RegisterProcedure("Browsekalk", StandIn);
  StartProgram();
  Window* frame = WindowWithLayout(brims001().name.c_str());
  struct Case {
    int item;
    const char* text;
    const char* status;
  };
  const Case cases[] = {
      {-1, "ENDE   ", "Exit this application"},
      {-3, "Einstellungen", "Setup printer"},
      {-9, "Aufträge (Angeb./Liefers./Rechng. )", "Browse auftrag"},
      {-10, "Kalkulation ohne Auftrag  ", "Browse kalk"},
      {-11, " Ausdrucke   ", "Report data"},
      {-16, "Print by KAL:Keyauf key", "Print ordered by the KAL:Keyauf key"},
      {-27, "Print by AUF:Keyort key", "Print ordered by the AUF:Keyort key"},
      {-28, "Stand.-Einstellungen           ", ""},
      {-32, "Vitrana EK /Werksangaben", ""},
      {-34, "Steuernr. / MwSt", ""},
      {-38, "&Arrange Icons", "Align all window icons"},
      {-42, "&How to Use Help", "How to use Windows Help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const MenuDecl* m = frame->MenuItem(c.item);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text, c.text);
    EXPECT_EQ(m->status, c.status);
  }
  EXPECT_EQ(frame->MenuItem(-43), nullptr);
  EXPECT_EQ(frame->MenuItem(-1)->icon, "TINEXITS.ICO");
  EXPECT_EQ(frame->MenuItem(-28)->icon, "Tool1.ico");
  // Every item that starts a procedure is usable exactly when that procedure exists.
  int starting_items = 0;
  for (int item = -1; frame->MenuItem(item); --item) {
    const MenuDecl& m = *frame->MenuItem(item);
    if (m.procedure.empty()) continue;
    SCOPED_TRACE(m.procedure);
    ++starting_items;
    EXPECT_EQ(frame->control(item).enabled, static_cast<bool>(FindProcedure(m.procedure)));
  }
  EXPECT_EQ(starting_items, 21);
  EXPECT_TRUE(frame->control(-10).enabled);
  EXPECT_TRUE(frame->control(-32).enabled);
  EXPECT_TRUE(frame->control(-1).enabled);
}

TEST_F(MainFrameTest, SplashClosesOnTimerFocusLossOrClick) {
  struct Case {
    const char* what;
    std::function<std::string(HeadlessDriver&)> act;
  };
  const Case cases[] = {
      {"timer", [](HeadlessDriver& d) { return d.FireTimer(); }},
      {"focus lost", [](HeadlessDriver& d) { return d.Activate(false); }},
      {"left click", [](HeadlessDriver& d) { return d.Key(kKeyMouseLeft); }},
      {"right click", [](HeadlessDriver& d) { return d.Key(kKeyMouseRight); }},
      {"double click", [](HeadlessDriver& d) { return d.Key(kKeyMouseLeft2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartProgram();
    ASSERT_NE(WindowWithLayout(brims002().name.c_str()), nullptr);
    ASSERT_EQ(driver->Target(), WindowWithLayout(brims002().name.c_str()));
    EXPECT_EQ(c.act(*driver), "");
    driver->Settle();
    EXPECT_EQ(WindowWithLayout(brims002().name.c_str()), nullptr);
    EXPECT_NE(WindowWithLayout(brims001().name.c_str()), nullptr);
    StopProgram();
  }
}

TEST_F(MainFrameTest, SplashStaysForOtherKeys) {
  StartProgram();
  EXPECT_EQ(driver->Key('A'), "");
  driver->Settle();
  EXPECT_NE(WindowWithLayout(brims002().name.c_str()), nullptr);
}

TEST_F(MainFrameTest, MenuChoiceWhileSplashShowsClosesItAndOpensTheWindow) {
  StartProgram();
  ASSERT_NE(WindowWithLayout(brims002().name.c_str()), nullptr);
  EXPECT_EQ(ChooseInFrame("Vitrana EK /Werksangaben"), "");
  driver->Settle();
  EXPECT_EQ(WindowWithLayout(brims002().name.c_str()), nullptr);
  Window* form = WindowWithLayout("brimsel_qor$brims030");
  ASSERT_NE(form, nullptr);
  EXPECT_NE(form->thread(), WindowWithLayout(brims001().name.c_str())->thread());
}

TEST_F(MainFrameTest, SameWindowTwiceRunsOnTwoThreads) {
  RegisterProcedure("Browsekalk", StandIn);
  StartProgram();
  EXPECT_EQ(ChooseInFrame("Kalkulation ohne Auftrag"), "");
  EXPECT_EQ(ChooseInFrame("Kalkulation ohne Auftrag"), "");
  driver->Settle();
  ASSERT_EQ(CountWindows("test$standin"), 2);
  std::vector<int> threads;
  for (Window* w : WindowSystem::Get().OpenWindows())
    if (w->layout().name == std::string("test$standin")) threads.push_back(w->thread());
  EXPECT_NE(threads[0], threads[1]);
  // Closing one leaves the other open.
  driver->UseWindow("Stand-in");
  EXPECT_EQ(driver->Press(1), "");
  driver->Settle();
  EXPECT_EQ(CountWindows("test$standin"), 1);
}

TEST_F(MainFrameTest, GreyedOutItemCannotBeChosen) {
  StartProgram();
  ASSERT_FALSE(FindProcedure("Nbrowauf"));
  EXPECT_NE(ChooseInFrame("Aufträge (Angeb./Liefers./Rechng. )"), "");
}

TEST_F(MainFrameTest, EndeShutsDownTheProgram) {
  StartProgram();
  EXPECT_EQ(ChooseInFrame("ENDE"), "");
  driver->Settle();
  FrameTimer();
  EXPECT_EQ(WindowWithLayout(brims001().name.c_str()), nullptr);
  EXPECT_EQ(WindowWithLayout(brims002().name.c_str()), nullptr);
  EXPECT_EQ(CurrentProgramState(), ProgramState::kEnded);
  EXPECT_EQ(exit_code, 0);
  // Nothing was there to keep: no data file and no settings file appear.
  EXPECT_FALSE(std::filesystem::exists(scratch.settings_file()));
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
    EXPECT_NE(entry.path().extension(), ".tps") << entry.path();
}

TEST_F(MainFrameTest, StandardActionsAreLeftToTheRuntime) {
  StartProgram();
  struct Case {
    const char* item;
    StandardAction action;
  };
  const Case cases[] = {
      {"Einstellungen", StandardAction::kPrintSetup}, {"Cu&t", StandardAction::kCut},
      {"&Copy", StandardAction::kCopy},               {"&Paste", StandardAction::kPaste},
      {"T&ile", StandardAction::kTile},               {"&Cascade", StandardAction::kCascade},
      {"&Arrange Icons", StandardAction::kArrange},   {"&Contents", StandardAction::kHelpContents},
      {"&Search for Help On...", StandardAction::kHelpSearch},
      {"&How to Use Help", StandardAction::kHelpOnHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_EQ(ChooseInFrame(c.item), "");
    driver->Settle();
    ASSERT_FALSE(driver->Actions().empty());
    EXPECT_EQ(driver->Actions().back(), c.action);
  }
  EXPECT_NE(WindowWithLayout(brims001().name.c_str()), nullptr);
}

// A window that will not close yet, as a form with unsaved changes whose user says "stay".
void Stubborn() {
  Window& w = Window::Open(StandInLayout());
  while (w.WaitEvent()) {
    if (w.Event() == kEventCloseDown) w.EndEvent(1);
    if (w.Accepted() == 1) w.EndLoop();
  }
}

TEST_F(MainFrameTest, EndeClosesTheOtherWindowsFirst) {
  RegisterProcedure("Browsekalk", StandIn);
  StartProgram();
  ASSERT_EQ(ChooseInFrame("Vitrana EK /Werksangaben"), "");
  ASSERT_EQ(ChooseInFrame("Kalkulation ohne Auftrag"), "");
  driver->Settle();
  ASSERT_NE(WindowWithLayout("brimsel_qor$brims030"), nullptr);
  EXPECT_EQ(ChooseInFrame("ENDE"), "");
  driver->Settle();
  EXPECT_EQ(WindowWithLayout("brimsel_qor$brims030"), nullptr);
  EXPECT_EQ(WindowWithLayout("test$standin"), nullptr);
  FrameTimer();
  EXPECT_EQ(WindowWithLayout(brims001().name.c_str()), nullptr);
  EXPECT_EQ(CurrentProgramState(), ProgramState::kEnded);
}

TEST_F(MainFrameTest, AWindowThatStaysOpenKeepsTheProgramRunning) {
  RegisterProcedure("Browsekalk", Stubborn);
  StartProgram();
  ASSERT_EQ(ChooseInFrame("Kalkulation ohne Auftrag"), "");
  driver->Settle();
  EXPECT_EQ(ChooseInFrame("ENDE"), "");
  driver->Settle();
  FrameTimer();
  FrameTimer();
  EXPECT_NE(WindowWithLayout("test$standin"), nullptr);
  EXPECT_NE(WindowWithLayout(brims001().name.c_str()), nullptr);
  EXPECT_EQ(CurrentProgramState(), ProgramState::kRunning);
  // Once that window is closed, ENDE ends the program.
  driver->UseWindow("Stand-in");
  EXPECT_EQ(driver->Press(1), "");
  driver->Settle();
  StopProgram();
}

TEST(RuntimeVersion, OnlyTheLineItWasBuiltForPasses) {
  struct Case {
    RuntimeVersion have;
    bool ok;
  };
  const Case cases[] = {
      {{261, 2, 0}, true}, {{261, 2, 3}, true},  {{261, 1, 9}, false},
      {{261, 3, 0}, false}, {{262, 2, 0}, false}, {{260, 2, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRuntimeVersion(261, 2, 0, c.have), c.ok)
        << c.have.major << "." << c.have.minor << "." << c.have.patch;
  }
  EXPECT_TRUE(CheckRuntimeVersion(261, 2, 0));
}

}  // namespace
}  // namespace razazo
