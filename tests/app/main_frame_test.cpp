// Start-up, the frame `Main` and the splash `startbild`, driven headless as a user would.
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/dictionary/data_files.h"
#include "app/startup.h"
#include "calc/upkalkeinzeln.h"
#include "platform/headless.h"
#include "platform/runtime_version.h"
#include "platform/threads.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_driver.h"

namespace razazo {
namespace {

// The frame window's title. The driver addresses the frame by this text in UseWindow.
const char kFrameTitle[] = "Razazo - Kalkulation QOR";

// A small stand-in for a list window that is not part of this build yet.
const WindowLayout& StandInLayout() {
  // Built on first use and returned as the same object on every call, so FindWindow and
  // CountWindows given StandInLayout() match every window opened from it.
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$standin";
    l.title = "Stand-in";
    // Its only control is a button. Tests press it as control 1, and the procedures below end
    // their loop when Accepted() is 1.
    l.controls = {Control(kControlButton, "Schließen")};
    return l;
  }();
  return layout;
}

// Runs its window's event loop until the button is accepted. The loop also ends when WaitEvent
// returns false, for example when ENDE closes the other windows.
void StandIn() {
  Window& w = Window::Open(StandInLayout());
  while (w.WaitEvent()) {
    if (w.Accepted() == 1) w.EndLoop();
  }
}

// Adds frame helpers on top of ProgramTest. TearDown registers an empty Browsekalk, so that a
// procedure registered by one test does not carry over into the next.
class MainFrameTest : public ProgramTest {
 protected:
  void TearDown() override {
    RegisterProcedure("Browsekalk", {});
    ProgramTest::TearDown();
  }
  // The frame procedure, as the program starts it after start-up.
  void StartFrame() {
    // An empty string from StartProcedure means success, and the frame window must then be open.
    ASSERT_EQ(StartProcedure("Main"), "");
    ASSERT_NE(FindWindow(brims001()), nullptr);
  }
  // Ends the frame as a user does: ENDE, then the frame's timer looks whether the other windows
  // have closed.
  void EndFrame() {
    // ENDE only asks the other windows to close. The frame ends when its timer fires and finds
    // them gone, which is why Settle runs before FrameTimer.
    EXPECT_EQ(ChooseInFrame("ENDE"), "");
    driver().Settle();
    FrameTimer();
  }
  void FrameTimer() {
    // Does nothing once the frame is gone, so it can be called after the frame has ended.
    if (!FindWindow(brims001())) return;
    driver().UseWindow(kFrameTitle);
    driver().FireTimer();
    driver().Settle();
  }
  std::string ChooseInFrame(std::string_view item) {
    // If the frame cannot be targeted, UseWindow's reason is returned and no item is chosen. An
    // empty result means the choice went through.
    std::string why = driver().UseWindow(kFrameTitle);
    return why.empty() ? driver().ChooseMenu(item) : why;
  }
  // `Main` has returned to the program, which then shuts down.
  bool FrameEnded() const { return response().has_value(); }
};

TEST_F(MainFrameTest, StartsWithFrameAndSplashAndTouchesNoDataFile) {
  StartFrame();
  Window* frame = FindWindow(brims001());
  EXPECT_EQ(frame->Title(), kFrameTitle);
  Window* splash = FindWindow(brims002());
  ASSERT_NE(splash, nullptr);
  // The splash runs on its own thread, not the frame's.
  EXPECT_NE(splash->thread(), frame->thread());
  EXPECT_EQ(splash->ShownText(2), "Razazo - Kalkulation für Vitrana 4450 (R) ");
  EXPECT_EQ(splash->ShownText(3), "Version: 1.6");
  EXPECT_EQ(splash->Timer(), 500);
  // Start-up opens no data file, so none is created yet.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
    EXPECT_NE(entry.path().extension(), ".tps") << entry.path();
}

// Checks a sample of menu items by their negative ids, with texts (blanks and & as stored) and
// status texts. It also checks that -43 has no item and that each item naming a procedure is
// enabled exactly when FindProcedure finds it.
TEST_F(MainFrameTest, MenuHasEveryItemWithItsStatusTextAndGreysOutMissingWindows) {
  RegisterProcedure("Browsekalk", StandIn);
  StartFrame();
  Window* frame = FindWindow(brims001());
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
  // Ids run -1, -2 and so on. The loop stops at the first id with no item.
  for (int item = -1; frame->MenuItem(item); --item) {
    const MenuDecl& m = *frame->MenuItem(item);
    if (m.procedure.empty()) continue;
    SCOPED_TRACE(m.procedure);
    ++starting_items;
    EXPECT_EQ(frame->control(item).enabled, static_cast<bool>(FindProcedure(m.procedure)));
  }
  // Items with an empty procedure are skipped; exactly 21 name one.
  EXPECT_EQ(starting_items, 21);
  // Browsekalk was registered at the start of this test, so -10 must be enabled.
  EXPECT_TRUE(frame->control(-10).enabled);
  EXPECT_TRUE(frame->control(-32).enabled);
  EXPECT_TRUE(frame->control(-1).enabled);
}

// Each case starts the frame anew, checks that the splash is the driver's target, and applies one
// action. It then ends the frame again, so the next case begins with no frame open.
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
    StartFrame();
    ASSERT_NE(FindWindow(brims002()), nullptr);
    // The splash must be the target, so that the key or click reaches it and not the frame.
    ASSERT_EQ(driver().Target(), FindWindow(brims002()));
    EXPECT_EQ(c.act(driver()), "");
    driver().Settle();
    EXPECT_EQ(FindWindow(brims002()), nullptr);
    EXPECT_NE(FindWindow(brims001()), nullptr);
    EndFrame();
    EXPECT_TRUE(FrameEnded());
  }
}

// A plain key is not one of the events that close the splash.
TEST_F(MainFrameTest, SplashStaysForOtherKeys) {
  StartFrame();
  EXPECT_EQ(driver().Key('A'), "");
  driver().Settle();
  EXPECT_NE(FindWindow(brims002()), nullptr);
}

TEST_F(MainFrameTest, MenuChoiceWhileSplashShowsClosesItAndOpensTheWindow) {
  StartFrame();
  ASSERT_NE(FindWindow(brims002()), nullptr);
  EXPECT_EQ(ChooseInFrame("Vitrana EK /Werksangaben"), "");
  driver().Settle();
  EXPECT_EQ(FindWindow(brims002()), nullptr);
  Window* form = FindWindow(brims030());
  ASSERT_NE(form, nullptr);
  // The form runs on a thread other than the frame's.
  EXPECT_NE(form->thread(), FindWindow(brims001())->thread());
}

// Choosing the same item twice opens two windows from one layout, each on its own thread. Pressing
// the button in one of them closes only that one.
TEST_F(MainFrameTest, SameWindowTwiceRunsOnTwoThreads) {
  RegisterProcedure("Browsekalk", StandIn);
  StartFrame();
  EXPECT_EQ(ChooseInFrame("Kalkulation ohne Auftrag"), "");
  EXPECT_EQ(ChooseInFrame("Kalkulation ohne Auftrag"), "");
  driver().Settle();
  ASSERT_EQ(CountWindows(StandInLayout()), 2);
  std::vector<int> threads;
  for (Window* w : WindowSystem::Get().OpenWindows())
    if (w->layout().name == std::string("test$standin")) threads.push_back(w->thread());
  EXPECT_NE(threads[0], threads[1]);
  // Closing one leaves the other open.
  driver().UseWindow("Stand-in");
  EXPECT_EQ(driver().Press(1), "");
  driver().Settle();
  EXPECT_EQ(CountWindows(StandInLayout()), 1);
}

TEST_F(MainFrameTest, GreyedOutItemCannotBeChosen) {
  // An item whose procedure the program does not hold (the next start-up registers it again).
  RegisterProcedure("UpdMwSt", {});
  StartFrame();
  ASSERT_FALSE(FindProcedure("UpdMwSt"));
  EXPECT_NE(ChooseInFrame("Steuernr. / MwSt"), "");
}

// After ENDE and one timer tick, the frame and splash are gone and Main has returned. EndProgram
// then shuts down, and neither a settings file nor a .tps file may exist.
TEST_F(MainFrameTest, EndeEndsTheFrameAndTheProgramKeepsNothing) {
  StartFrame();
  EXPECT_EQ(ChooseInFrame("ENDE"), "");
  driver().Settle();
  FrameTimer();
  EXPECT_EQ(FindWindow(brims001()), nullptr);
  EXPECT_EQ(FindWindow(brims002()), nullptr);
  EXPECT_TRUE(FrameEnded());
  EndProgram();
  EXPECT_EQ(CurrentProgramState(), ProgramState::kEnded);
  // Nothing was there to keep: no data file and no settings file appear.
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
    EXPECT_NE(entry.path().extension(), ".tps") << entry.path();
}

// Each of these items triggers a standard action the frame passes to the runtime instead of
// handling itself. The headless driver records the actions, and the last one recorded must match.
// The frame stays open throughout.
TEST_F(MainFrameTest, StandardActionsAreLeftToTheRuntime) {
  StartFrame();
  struct Case {
    const char* item;
    StandardAction action;
  };
  const Case cases[] = {
      {"Einstellungen", StandardAction::kPrintSetup},
      {"Cu&t", StandardAction::kCut},
      {"&Copy", StandardAction::kCopy},
      {"&Paste", StandardAction::kPaste},
      {"T&ile", StandardAction::kTile},
      {"&Cascade", StandardAction::kCascade},
      {"&Arrange Icons", StandardAction::kArrange},
      {"&Contents", StandardAction::kHelpContents},
      {"&Search for Help On...", StandardAction::kHelpSearch},
      {"&How to Use Help", StandardAction::kHelpOnHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_EQ(ChooseInFrame(c.item), "");
    driver().Settle();
    // Asserted first, so back() is never called on an empty list.
    ASSERT_FALSE(driver().Actions().empty());
    EXPECT_EQ(driver().Actions().back(), c.action);
  }
  EXPECT_NE(FindWindow(brims001()), nullptr);
}

// A window that will not close yet, as a form with unsaved changes whose user says "stay".
void Stubborn() {
  // Answers each close request with EndEvent(1) on kEventCloseDown, which keeps the window open;
  // only its button ends the loop.
  Window& w = Window::Open(StandInLayout());
  while (w.WaitEvent()) {
    if (w.Event() == kEventCloseDown) w.EndEvent(1);
    if (w.Accepted() == 1) w.EndLoop();
  }
}

// ENDE closes the form and the Browsekalk window while the frame is still open. The frame goes
// only when FrameTimer runs.
TEST_F(MainFrameTest, EndeClosesTheOtherWindowsFirst) {
  RegisterProcedure("Browsekalk", StandIn);
  StartFrame();
  ASSERT_EQ(ChooseInFrame("Vitrana EK /Werksangaben"), "");
  ASSERT_EQ(ChooseInFrame("Kalkulation ohne Auftrag"), "");
  driver().Settle();
  ASSERT_NE(FindWindow(brims030()), nullptr);
  EXPECT_EQ(ChooseInFrame("ENDE"), "");
  driver().Settle();
  EXPECT_EQ(FindWindow(brims030()), nullptr);
  EXPECT_EQ(FindWindow(StandInLayout()), nullptr);
  FrameTimer();
  EXPECT_EQ(FindWindow(brims001()), nullptr);
  EXPECT_TRUE(FrameEnded());
}

// With a window that refuses to close, ENDE and two timer ticks leave both that window and the
// frame open. Once its button has closed it, a second ENDE ends the frame.
TEST_F(MainFrameTest, AWindowThatStaysOpenKeepsTheProgramRunning) {
  RegisterProcedure("Browsekalk", Stubborn);
  StartFrame();
  ASSERT_EQ(ChooseInFrame("Kalkulation ohne Auftrag"), "");
  driver().Settle();
  EXPECT_EQ(ChooseInFrame("ENDE"), "");
  driver().Settle();
  // Two ticks show the frame keeps waiting instead of ending after one.
  FrameTimer();
  FrameTimer();
  EXPECT_NE(FindWindow(StandInLayout()), nullptr);
  EXPECT_NE(FindWindow(brims001()), nullptr);
  EXPECT_FALSE(FrameEnded());
  // Once that window is closed, ENDE ends the program.
  driver().UseWindow("Stand-in");
  EXPECT_EQ(driver().Press(1), "");
  driver().Settle();
  EndFrame();
  EXPECT_EQ(FindWindow(brims001()), nullptr);
  EXPECT_TRUE(FrameEnded());
}

// RunProgram runs on the TestDriver with a body that records the program state and whether data
// files are set up. Inside the body the state must be running with files set up; after it, ended
// with the files shut down again.
TEST(RunProgram, RunsTheFrameBetweenStartUpAndShutDown) {
  ScratchWorkDir scratch;
  TestDriver driver;
  int exit_code = -1;
  ProgramState during = ProgramState::kEnded;
  bool files_during = false;
  driver.Start([&] {
    exit_code = RunProgram([&] {
      during = CurrentProgramState();
      files_during = DataFilesSetUp();
    });
  });
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(during, ProgramState::kRunning);
  EXPECT_TRUE(files_during);
  EXPECT_EQ(CurrentProgramState(), ProgramState::kEnded);
  EXPECT_FALSE(DataFilesSetUp());
}

// Only versions with the same major and minor pass, here 261.2 with patch 0 or 3. A lower or
// higher minor or major is refused.
TEST(RuntimeVersion, OnlyTheLineItWasBuiltForPasses) {
  struct Case {
    RuntimeVersion have;
    bool ok;
  };
  const Case cases[] = {
      {{261, 2, 0}, true},  {{261, 2, 3}, true},  {{261, 1, 9}, false},
      {{261, 3, 0}, false}, {{262, 2, 0}, false}, {{260, 2, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRuntimeVersion(261, 2, 0, c.have), c.ok)
        << c.have.major << "." << c.have.minor << "." << c.have.patch;
  }
  // Without a version given, the check uses the runtime the test runs on, which must be of the
  // line it was built for.
  EXPECT_TRUE(CheckRuntimeVersion(261, 2, 0));
}

}  // namespace
}  // namespace razazo
