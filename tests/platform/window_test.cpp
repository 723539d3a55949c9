// Runtime threads, the window model and the headless driver, through what a user does and sees.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "platform/encoding.h"
#include "platform/headless.h"
#include "platform/threads.h"

namespace razazo {
namespace {

// A small form: name (text), amount (number with decimal comma), OK, cancel, a menu.
const WindowLayout& FormLayout() {
  // Built once by the lambda into a function-local static. Every test and every thread that opens
  // the form gets the same layout object.
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$form";
    l.title = "Formular";
    // Controls are numbered from 1 in this order, as the tests use them. 1 and 3 are prompts, 2 is
    // the name entry and 4 the amount entry. 5 is OK (the default button), 6 is cancel, which asks
    // a question, and 7 closes. An ampersand marks a mnemonic and is not part of the shown text.
    l.controls = {
        Control(kControlPrompt, "&Name"),
        Control(kControlEntry).Picture("s20"),
        Control(kControlPrompt, "Betrag"),
        Control(kControlEntry).Picture("n10.`2").Required(),
        Control(kControlButton, "  &OK").Default(),
        Control(kControlButton, "Abbruch"),
        Control(kControlButton, "Schließen").Does(StandardAction::kClose),
    };
    // Choosing "Datei" is refused because it is a menu, not a command. "Beenden" closes through
    // the standard action, and "Neu" has no action.
    l.menu = {Menu("&Datei").Submenu(), Menu("Beenden").In(-1).Does(StandardAction::kClose),
              Menu("Neu").In(-1)};
    return l;
  }();
  return layout;
}

// Holds what RunForm leaves behind for a test to check once the driver has let the thread run.
struct FormState {
  std::string name;
  double amount = 0;
  std::vector<std::pair<int, int>> events;  // (event, control)
  bool completed = false;
  // The id from CurrentThread(), compared with the id that Start returns.
  int thread = 0;
  // The button the cancel question returned. It stays 0 until that question is answered.
  int cancel_answer = 0;
};

// A procedure as the windows of the program write it: open, loop, handle, leave.
void RunForm(FormState& st) {
  st.thread = CurrentThread();
  // Bind comes before Display, so the window opens showing the bound variables through their
  // pictures.
  Window& w = Window::Open(FormLayout());
  w.Bind(2, UseText(st.name));
  w.Bind(4, UseReal(st.amount));
  w.Display();
  // WaitEvent returns false once the window is closed, which ends the procedure. Every event
  // before that is recorded with its control.
  while (w.WaitEvent()) {
    st.events.emplace_back(w.Event(), w.Field());
    // OK starts accept-all. It takes each field over in order and stops at the first refused one;
    // otherwise it ends with kEventCompleted.
    if (w.Accepted() == 5) w.SelectAll();
    // Re-selecting the refused field puts the focus back on it, which is why a test then finds
    // control 4 focused.
    if (w.Event() == kEventRejected) w.Select(w.Field());
    if (w.Event() == kEventCompleted) {
      st.completed = true;
      w.Post(kEventCloseWindow);
    }
    // Only "yes" closes. "No" is the default button, so the window stays open and usable.
    if (w.Accepted() == 6) {
      st.cancel_answer = ShowMessage("Wirklich abbrechen?|Die Eingaben gehen verloren.", "FRAGE",
                                     MessageIcon::kQuestion, kButtonYes | kButtonNo, kButtonNo);
      if (st.cancel_answer == kButtonYes) w.Post(kEventCloseWindow);
    }
  }
}

// Linear search over the recorded pairs; a pair seen twice still counts once.
bool Saw(const FormState& st, int event, int control) {
  for (auto& [e, c] : st.events)
    if (e == event && c == control) return true;
  return false;
}

TEST(WindowModel, TypedTextReachesTheVariableOnlyWhenThePictureReadsIt) {
  struct Case {
    const char* typed;
    bool accepted;
    double amount;
    const char* shown;
  };
  // The amount starts at 7 in each case, so a refused text leaves 7. "1.234,5" is read as 1234.5
  // and shown as "1.234,50", and "0.25" with a dot is read as 0.25 and shown "0,25". A refused
  // text stays on screen as typed.
  const Case cases[] = {
      {"1.234,5", true, 1234.5, "1.234,50"},
      {"12,25", true, 12.25, "12,25"},
      {"0.25", true, 0.25, "0,25"},
      {"12a", false, 7, "12a"},                  // refused: the old value stays
      {"99999999999", false, 7, "99999999999"},  // too large for the picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A fresh driver per case, so no window or thread carries over to the next text.
    HeadlessDriver d;
    FormState st;
    st.amount = 7;
    d.Start([&] { RunForm(st); });
    // Driver calls return an empty string on success and a message otherwise. Type enters the text
    // and leaves the field, and leaving is what makes the picture read it.
    ASSERT_EQ(d.Type(4, c.typed), "");
    EXPECT_EQ(Saw(st, kEventAccepted, 4), c.accepted);
    EXPECT_EQ(Saw(st, kEventRejected, 4), !c.accepted);
    EXPECT_DOUBLE_EQ(st.amount, c.amount);
    EXPECT_EQ(d.Target()->ShownText(4), c.shown);
  }
}

TEST(WindowModel, OpeningShowsTheVariablesThroughTheirPictures) {
  HeadlessDriver d;
  FormState st;
  st.name = "M\xfcller";  // Windows-1252 as stored
  st.amount = 1500;
  d.Start([&] { RunForm(st); });
  ASSERT_NE(d.Target(), nullptr);
  EXPECT_EQ(d.Target()->Title(), "Formular");
  // The stored byte 0xFC comes out as UTF-8 "ü" on screen.
  EXPECT_EQ(d.Target()->ShownText(2), "Müller");
  // 1500 is shown through the picture with thousands dot and two decimals.
  EXPECT_EQ(d.Target()->ShownText(4), "1.500,00");
  EXPECT_EQ(d.Target()->ShownText(1), "Name");  // the mnemonic is no text
  // Opening reports kEventOpenWindow on control 0, the window itself.
  EXPECT_TRUE(Saw(st, kEventOpenWindow, 0));
}

TEST(WindowModel, AcceptAllStopsAtTheFirstBadFieldAndOtherwiseCompletes) {
  HeadlessDriver d;
  FormState st;
  d.Start([&] { RunForm(st); });
  // TypeOnly only enters the text and does not leave the field, so nothing has read it yet.
  ASSERT_EQ(d.TypeOnly(4, "zwölf"), "");
  ASSERT_EQ(d.Press(5), "");  // leaving the entry refuses its text first
  // Pressing OK leaves the entry first, and the refusal there keeps accept-all from starting.
  EXPECT_TRUE(Saw(st, kEventRejected, 4));
  EXPECT_FALSE(st.completed);
  // RunForm re-selected the refused field, so the focus is back on the amount.
  EXPECT_EQ(d.Target()->Focused(), 4);
  EXPECT_FALSE(d.Target()->InAcceptAll());

  // A required field left blank is refused by accept-all as well.
  st.events.clear();
  // Typing an empty text clears the amount. The field is Required, so accept-all refuses it.
  ASSERT_EQ(d.Type(4, ""), "");
  ASSERT_EQ(d.Press(5), "");
  EXPECT_TRUE(Saw(st, kEventRejected, 4));
  EXPECT_FALSE(st.completed);

  st.events.clear();
  ASSERT_EQ(d.Type(2, "Meier"), "");
  ASSERT_EQ(d.Type(4, "12"), "");
  ASSERT_EQ(d.Key(kKeyEnter), "");          // Enter presses the default button
  // Field 2 is accepted although it was not touched by this press, because accept-all takes each
  // field over.
  EXPECT_TRUE(Saw(st, kEventAccepted, 2));  // every field is taken over in order
  EXPECT_TRUE(st.completed);
  // Only the first five characters are compared, as the name entry's stored text may be longer
  // than what was typed.
  EXPECT_EQ(st.name.substr(0, 5), "Meier");
  EXPECT_DOUBLE_EQ(st.amount, 12);
  // No windows are left, because RunForm posts a close on completion.
  EXPECT_TRUE(d.Titles().empty());
}

TEST(WindowModel, StandardCloseActionAndMenuItemsCloseTheWindow) {
  // Both routes share the standard close action: button 7 and the "Beenden" menu item.
  for (bool by_menu : {false, true}) {
    HeadlessDriver d;
    FormState st;
    d.Start([&] { RunForm(st); });
    EXPECT_EQ(by_menu ? d.ChooseMenu("Beenden") : d.Press(7), "");
    EXPECT_TRUE(d.Titles().empty());
    EXPECT_TRUE(Saw(st, kEventCloseWindow, 0));
  }
}

TEST(WindowModel, UserActionsOnMissingHiddenOrDisabledControlsAreRefused) {
  HeadlessDriver d;
  FormState st;
  d.Start([&] { RunForm(st); });
  Window& w = *d.Target();
  // No control 42 exists in the layout.
  EXPECT_NE(d.Press(42), "");
  EXPECT_NE(d.ChooseMenu("Gibt es nicht"), "");
  EXPECT_NE(d.ChooseMenu("Datei"), "");  // a menu, no command
  // The test changes the window directly. The driver's next action must then respect the new
  // state.
  w.Disable(5);
  EXPECT_NE(d.Press(5), "");
  w.Hide(2);
  // Typing into a hidden control is refused as well.
  EXPECT_NE(d.Type(2, "x"), "");
  EXPECT_FALSE(w.IsVisible(2));
  w.Unhide(2);
  EXPECT_TRUE(w.IsVisible(2));
  // Once unhidden, the same typing succeeds.
  EXPECT_EQ(d.Type(2, "x"), "");
}

TEST(Threads, StartReturnsAtOnceAndThreadsInterleaveWhileTheyWait) {
  HeadlessDriver d;
  FormState a, b;
  std::vector<std::string> order;
  int started = 0;
  // The driver starts the frame thread, and the frame starts two more threads from inside it.
  d.Start([&] {
    order.push_back("frame");
    // Start returns a thread id at once. The new body does not run until the starting thread
    // waits, which is why "frame goes on" comes before "a".
    started = Start([&] {
      order.push_back("a");
      RunForm(a);
    });
    order.push_back("frame goes on");
    Start([&] {
      order.push_back("b");
      RunForm(b);
    });
    // The frame's window opens before a and b first run, and waiting here is what lets them run.
    Window& w = Window::Open(FormLayout());
    while (w.WaitEvent()) {
    }
  });
  EXPECT_EQ(order, (std::vector<std::string>{"frame", "frame goes on", "a", "b"}));
  EXPECT_EQ(started, a.thread);
  EXPECT_NE(a.thread, b.thread);
  // Three windows are open: the frame's, a's and b's, all with the title "Formular".
  EXPECT_EQ(d.Titles().size(), 3u);

  // The user works in the two forms alternately; each keeps its own values.
  ASSERT_EQ(d.UseWindow("Formular"), "");  // the newest: b's
  Window* wb = d.Target();
  ASSERT_EQ(d.Type(2, "Zwei"), "");
  std::vector<Window*> open = WindowSystem::Get().OpenWindows();
  // OpenWindows lists windows in opening order. The frame's window is first, so index 1 is a's, as
  // the assertion on its thread checks.
  Window* wa = open[1];
  ASSERT_EQ(wa->thread(), a.thread);
  // User calls on a window only hand over the action. Settle then lets the owning threads run
  // before the names are checked.
  ASSERT_EQ(wa->UserType(2, "Eins"), "");
  ASSERT_EQ(wa->UserLeave(2), "");
  d.Settle();
  // Trim is needed because the bound name may hold more than the typed letters.
  EXPECT_EQ(std::string(Trim(a.name)), "Eins");
  EXPECT_EQ(std::string(Trim(b.name)), "Zwei");
  EXPECT_EQ(wb->thread(), b.thread);
}

TEST(Threads, AMessageBoxWaitsOnItsThreadWhileAnotherWindowKeepsWorking) {
  HeadlessDriver d;
  FormState a, b;
  // Two top-level threads started one after another. Their windows appear in that order in
  // OpenWindows.
  d.Start([&] { RunForm(a); });
  d.Start([&] { RunForm(b); });
  std::vector<Window*> open = WindowSystem::Get().OpenWindows();
  ASSERT_EQ(open.size(), 2u);
  Window* wa = open[0];
  Window* wb = open[1];

  // The cancel button makes a's procedure call ShowMessage, which waits on a's thread until
  // answered.
  ASSERT_EQ(wa->UserPress(6), "");  // a asks "Wirklich abbrechen?"
  d.Settle();
  ASSERT_EQ(d.Messages().size(), 1u);
  EXPECT_EQ(d.Messages()[0].request.title, "FRAGE");
  EXPECT_EQ(d.Messages()[0].request.text, "Wirklich abbrechen?|Die Eingaben gehen verloren.");
  // Unanswered describes the waiting box, and it is empty only when no box waits.
  EXPECT_NE(d.Unanswered(), "");
  EXPECT_FALSE(wa->AcceptsInput());
  EXPECT_NE(wa->UserType(2, "x"), "");  // a's window is blocked by its box

  // b goes on: typing, accept-all and completion all run while a waits.
  ASSERT_EQ(wb->UserType(2, "Bert"), "");
  ASSERT_EQ(wb->UserType(4, "3"), "");
  ASSERT_EQ(wb->UserPress(5), "");
  d.Settle();
  EXPECT_TRUE(b.completed);
  EXPECT_EQ(std::string(Trim(b.name)), "Bert");

  // "nein" matches the button "&Nein" regardless of case and mnemonic. The button's own label is
  // what gets recorded.
  ASSERT_EQ(d.Answer("nein"), "");
  EXPECT_EQ(a.cancel_answer, kButtonNo);
  EXPECT_EQ(d.Messages()[0].answer, "&Nein");
  EXPECT_EQ(d.Unanswered(), "");
  // "No" does not close a's form, and b's form closed when it completed.
  EXPECT_EQ(d.Titles(), std::vector<std::string>{"Formular"});  // a stays open
  // An answer with no box waiting is refused.
  EXPECT_NE(d.Answer("Ja"), "");                                // nothing waits any more
}

TEST(Threads, ScriptedAnswersAndUnknownButtons) {
  HeadlessDriver d;
  FormState st;
  d.Start([&] { RunForm(st); });
  EXPECT_EQ(d.Press(6), "");
  // An unknown button is refused and the box keeps waiting.
  EXPECT_NE(d.Answer("Vielleicht"), "");  // no such button: still waiting
  EXPECT_NE(d.Unanswered(), "");
  // Case and the ampersand are ignored, so "&JA" picks the yes button.
  EXPECT_EQ(d.Answer("&JA"), "");
  EXPECT_EQ(st.cancel_answer, kButtonYes);
  EXPECT_TRUE(d.Titles().empty());

  FormState st2;
  d.Start([&] { RunForm(st2); });
  // AnswerNext queues the answer before the box appears. The press then returns with the question
  // already answered and the form closed.
  d.AnswerNext("Ja");
  EXPECT_EQ(d.Press(6), "");
  EXPECT_EQ(st2.cancel_answer, kButtonYes);
  EXPECT_TRUE(d.Titles().empty());
}

TEST(Threads, PostReachesAWindowOfAnotherThread) {
  HeadlessDriver d;
  FormState splash_state;
  int splash = 0;
  int frame = d.Start([&] {
    // The splash form runs on its own thread, and its id is kept for the post below.
    splash = Start([&] { RunForm(splash_state); });
    Window& w = Window::Open(FormLayout());
    while (w.WaitEvent()) {
      if (w.Accepted() == 5) {
        // Post takes a thread id, so the close reaches the splash window although it belongs to
        // another thread.
        WindowSystem::Get().Post(kEventCloseWindow, 0, splash);
        w.EndEvent(1);  // no accept-all in this frame
      }
    }
  });
  ASSERT_EQ(d.Titles().size(), 2u);
  // Innermost gives the frame thread's current window, here the frame's own.
  ASSERT_EQ(WindowSystem::Get().Innermost(frame)->UserPress(5), "");
  d.Settle();
  EXPECT_EQ(d.Titles().size(), 1u);
  EXPECT_FALSE(Scheduler::Get().Alive(splash));  // its procedure returned
  EXPECT_TRUE(Saw(splash_state, kEventCloseWindow, 0));
}

TEST(Threads, EndingAWaitingThreadUnwindsItAndClosesItsWindows) {
  // The destructor marks that the thread's stack was unwound and not simply abandoned.
  struct Guard {
    bool* flag;
    ~Guard() { *flag = true; }
  };
  bool unwound = false;
  int thread = 0;
  {
    HeadlessDriver d;
    FormState st;
    thread = d.Start([&] {
      Guard g{&unwound};
      RunForm(st);
    });
    ASSERT_TRUE(Scheduler::Get().Alive(thread));
    // The thread is now inside ShowMessage, so ending it must also drop the waiting request.
    ASSERT_EQ(d.Press(6), "");  // waiting inside a message box this time
  }
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(Scheduler::Get().Alive(thread));
  EXPECT_TRUE(WindowSystem::Get().OpenWindows().empty());
  // The unanswered message request is gone together with the thread.
  EXPECT_TRUE(WindowSystem::Get().WaitingRequests().empty());
}

TEST(Threads, AnExceptionStaysInsideItsThread) {
  HeadlessDriver d;
  // Measured against the size before, so only this thread's entry is counted.
  size_t before = Scheduler::Get().Escaped().size();
  int thread = d.Start([] {
    Window::Open(FormLayout());
    // The thrown error ends only this thread. Start returns normally with its id.
    throw std::runtime_error("kaputt");
  });
  EXPECT_FALSE(Scheduler::Get().Alive(thread));
  ASSERT_EQ(Scheduler::Get().Escaped().size(), before + 1);
  EXPECT_NE(Scheduler::Get().Escaped().back().find("kaputt"), std::string::npos);
  // The window the thread opened is closed when it ends.
  EXPECT_TRUE(d.Titles().empty());
}

TEST(Threads, EventsForAnOuterWindowWaitUntilItsLoopRunsAgain) {
  HeadlessDriver d;
  std::vector<std::string> seen;
  d.Start([&] {
    Window& outer = Window::Open(FormLayout());
    while (outer.WaitEvent()) {
      if (outer.Accepted() == 5) {
        seen.push_back("outer ok");
        outer.EndEvent(1);
        FormState inner;
        // The inner form's loop runs on the same thread, so the outer loop cannot run until
        // RunForm returns.
        RunForm(inner);  // a form called synchronously on the same thread
        seen.push_back("form done");
      }
      if (outer.Event() == kEventTimer) seen.push_back("outer timer");
    }
  });
  ASSERT_EQ(d.Press(5), "");
  ASSERT_EQ(d.Titles().size(), 2u);
  // The outer window opened first, so it comes first in OpenWindows.
  Window* outer = WindowSystem::Get().OpenWindows()[0];
  // While the inner form runs, the outer window takes no user input.
  EXPECT_FALSE(outer->AcceptsInput());
  outer->UserTimer();  // e.g. a timer of the list behind the form
  d.Settle();
  // The timer event waits for the outer loop and has not been seen yet.
  EXPECT_EQ(seen, std::vector<std::string>{"outer ok"});
  ASSERT_EQ(d.Press(7), "");  // close the form
  // After the form closes, the outer loop runs again and gets the timer that was held back.
  EXPECT_EQ(seen, (std::vector<std::string>{"outer ok", "form done", "outer timer"}));
}

TEST(Script, PassingScriptReturnsZero) {
  // A registered procedure takes no captures, so its state is a static, reset on each run so that
  // every script starts clean.
  RegisterProcedure("TestForm", [] {
    static FormState st;
    st = FormState{};
    RunForm(st);
  });
  HeadlessDriver d;
  // Each line is one command with its arguments, and lines starting with # are comments. Quotes
  // keep the two leading blanks of the OK label.
  std::istringstream script(R"(# a form, typed and confirmed
start TestForm
expect title Formular
expect text 5 "  OK"
type 2 Hans Meier
expect text 2 Hans Meier
press 6
expect message FRAGE "Wirklich abbrechen?|Die Eingaben gehen verloren."
answer Nein
expect window Formular
type 4 12,5
expect text 4 12,50
expect enabled 5
expect visible 5
press 5
expect nowindow Formular
)");
  std::ostringstream out;
  // On success the script writes nothing; the output is printed with a failure.
  EXPECT_EQ(RunScript(script, out, d, {}), 0) << out.str();
  EXPECT_EQ(out.str(), "");
}

TEST(Script, FailuresNameTheirLine) {
  RegisterProcedure("TestForm2", [] {
    static FormState st;
    st = FormState{};
    RunForm(st);
  });
  struct Case {
    const char* script;
    int code;
    const char* output;
  };
  const Case cases[] = {
      {"start TestForm2\nexpect title Falsch\n", 1,
       "Zeile 2: Fenstertitel \"Formular\", erwartet \"Falsch\"\n"},
      {"start TestForm2\n\npress 99\nexpect title Falsch\n", 1,
       "Zeile 3: Das Fenster \"Formular\" hat kein Feld 99\n"},
      {"start Unbekannt\n", 1, "Zeile 1: Die Prozedur Unbekannt gibt es nicht\n"},
      {"start TestForm2\npress 6\n", 1,
       "Zeile 2: die Meldung \"FRAGE\": \"Wirklich abbrechen?|Die Eingaben gehen verloren.\" "
       "wurde bis zum Ende des Skripts nicht beantwortet\n"},
      // An action behind a box would reach another window, or queue behind the question.
      {"start TestForm2\npress 6\n\ntype 2 Hans\nanswer Nein\n", 1,
       "Zeile 2: die Meldung \"FRAGE\": \"Wirklich abbrechen?|Die Eingaben gehen verloren.\" "
       "wartet auf eine Antwort, bevor Zeile 4 (type) laufen kann\n"},
      {"start TestForm2\npress 6\nexpect message FRAGE\nanswer Nein\ntype 2 Hans\n", 0, ""},
      // The whole script is read before its first line runs.
      {"start TestForm2\npress 6\npress\n", 2, "Zeile 3: unlesbar, erwartet: press FELD\n"},
      // found by fuzzing: field 0 is no control, and reaching for it threw
      {"start TestForm2\ntype -0 x\n", 2, "Zeile 2: unlesbar, erwartet: type FELD TEXT\n"},
      {"start TestForm2\nchoose 00 1\n", 2, "Zeile 2: unlesbar, erwartet: choose LISTE ZEILE\n"},
      {"start TestForm2\nexpect text 2 \"offen\n", 2,
       "Zeile 2: ein Anführungszeichen wird nicht geschlossen\n"},
      // white space other than blanks is no line either
      {"\t\v\f\n\x0b\r\nhüpfe 3\n", 2,
       "Zeile 3: unlesbar, erwartet: start, frame, window, menu, type, press, key, choose, tab, "
       "answer, popup, scroll, resize, close, timer, expect\n"},
      {"start TestForm2\nexpect count lohn 3\n", 1,
       "Zeile 2: Satzzahlen sind hier nicht verfügbar\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    HeadlessDriver d;
    std::istringstream script(c.script);
    std::ostringstream out;
    // A fresh driver per case, so a box left waiting by one script cannot affect the next.
    EXPECT_EQ(RunScript(script, out, d, {}), c.code);
    EXPECT_EQ(out.str(), c.output);
  }
}

TEST(Script, AProgramThatEndsBeforeTheLastLineOrAThreadThatBreaksFailsThere) {
  static std::string ended;
  RegisterProcedure("EndetSofort", [] {
    ended = "das Programm endete";
    // The thread never returns, so the program_ended hook is the only sign that the program
    // stopped.
    for (;;) Scheduler::Get().Suspend();  // as a fatal message's halt leaves its thread
  });
  RegisterProcedure("Bricht", [] { throw std::runtime_error("kaputt"); });
  ScriptHooks hooks;
  // Returns the text set by the procedure, or an empty string while the program is still running.
  hooks.program_ended = [] { return ended; };
  struct Case {
    const char* script;
    int code;
    const char* output;
  };
  const Case cases[] = {
      {"start EndetSofort\n# Kommentar\nexpect nowindow X\n", 1,
       "Zeile 1: das Programm endete; Zeile 3 und die folgenden liefen nicht mehr\n"},
      {"expect nowindow X\nstart EndetSofort\n# Ende\n", 0, ""},
      {"start Bricht\nexpect nowindow X\n", 1,
       "Zeile 1: ein Ablauf des Programms brach mit einem Fehler ab: Bricht: kaputt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // ended is a static shared by the cases and must start empty for each.
    ended.clear();
    HeadlessDriver d;
    std::istringstream script(c.script);
    std::ostringstream out;
    EXPECT_EQ(RunScript(script, out, d, hooks), c.code);
    EXPECT_EQ(out.str(), c.output);
  }
}

TEST(Script, DataChecksGoThroughTheHooks) {
  HeadlessDriver d;
  ScriptHooks hooks;
  // An empty return means the value was found. A non-empty one is reported as the failure text.
  hooks.field_value = [](std::string_view label, std::string* value) -> std::string {
    if (label != "LOH:LBEZ") return "unbekanntes Feld " + std::string(label);
    *value = "Facharbeiter";
    return {};
  };
  hooks.record_count = [](std::string_view, long* count) {
    *count = 2;
    return std::string();
  };
  std::istringstream script(
      "expect field LOH:LBEZ Facharbeiter\nexpect count lohn 2\nexpect count lohn 3\n");
  std::ostringstream out;
  EXPECT_EQ(RunScript(script, out, d, hooks), 1);
  EXPECT_EQ(out.str(), "Zeile 3: lohn hat 2 Sätze, erwartet 3\n");
}

TEST(ListFormat, ColumnsWithWidthAlignmentAndHeader) {
  // Columns are split at "|". Each starts with a width and an alignment letter, and its header
  // stands between tildes. The header keeps its inner blanks exactly, such as the double blank in
  // the first column.
  auto cols = ParseListFormat("200L(2)~Lohn  / Bezeichnung~@s50@|60C~Lohn /Std in EUR~");
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].width, 200);
  EXPECT_EQ(cols[0].align, 'L');
  EXPECT_EQ(cols[0].header, "Lohn  / Bezeichnung");
  EXPECT_EQ(cols[1].width, 60);
  EXPECT_EQ(cols[1].align, 'C');
  EXPECT_EQ(cols[1].header, "Lohn /Std in EUR");
}

}  // namespace
}  // namespace razazo

namespace razazo {
namespace {

TEST(Threads, EndEventLoopsLeavesEveryLoopOfTheThread) {
  HeadlessDriver d;
  std::vector<std::string> seen;
  d.Start([&] {
    Window& outer = Window::Open(FormLayout());
    while (outer.WaitEvent()) {
      if (outer.Accepted() == 5) {
        outer.EndEvent(1);
        Window& inner = Window::Open(FormLayout());
        while (inner.WaitEvent()) {
          // EndEventLoops ends every WaitEvent loop of this thread, not only the innermost one.
          if (inner.Accepted() == 6) WindowSystem::Get().EndEventLoops();
        }
        // The inner loop ends first and the inner window is closed by hand. The outer loop then
        // ends without a further event.
        seen.push_back("inner left");
        inner.Close();
      }
    }
    seen.push_back("outer left");
  });
  ASSERT_EQ(d.Press(5), "");
  ASSERT_EQ(d.Press(6), "");
  EXPECT_EQ(seen, (std::vector<std::string>{"inner left", "outer left"}));
  EXPECT_TRUE(d.Titles().empty());  // the thread ended, its windows closed
}

TEST(WindowModel, KeyCharFollowsShift) {
  struct Case {
    int keycode;
    int ch;
  };
  // Shift gives the capital letter. Ctrl and non-character keys such as Enter give 0.
  const Case cases[] = {{'A', 'a'},
                        {'A' + kKeyShift, 'A'},
                        {'7', '7'},
                        {' ', ' '},
                        {'A' + kKeyCtrl, 0},
                        {kKeyEnter, 0},
                        // Umlauts and ß as the code page has them.
                        {kKeyAe, 0xE4},
                        {kKeyAe + kKeyShift, 0xC4},
                        {kKeyOe, 0xF6},
                        {kKeyUe + kKeyShift, 0xDC},
                        {kKeySz, 0xDF},
                        {kKeyUe + kKeyCtrl, 0}};
  for (const Case& c : cases) {
    HeadlessDriver d;
    int got = -1;
    d.Start([&] {
      Window& w = Window::Open(FormLayout());
      // Alert on control 0 makes the key arrive for the whole window as kEventAlertKey.
      w.Alert(0, c.keycode);
      while (w.WaitEvent())
        if (w.Event() == kEventAlertKey) got = w.KeyChar();
    });
    ASSERT_EQ(d.Key(c.keycode, 2), "");
    EXPECT_EQ(got, c.ch) << c.keycode;
  }
}

}  // namespace
}  // namespace razazo

namespace razazo {
namespace {

TEST(WindowModel, ChecksOptionsAndDropListsWriteTheirValues) {
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$choices";
    l.title = "Auswahl";
    // Numbered 1 to 6: the check is 1 and the option group 2. The radios 3 and 4 belong to group
    // 2, the drop list is 5 and OK is 6. Gives sets the text each choice writes to the variable.
    l.controls = {
        Control(kControlCheck, "Gedruckt").Gives("JA", "NEIN"),
        Control(kControlOption, "Status"),
        Control(kControlRadio, "Angebot").Parent(2).Gives("Angebot"),
        Control(kControlRadio, "Rechnung").Parent(2).Gives("Rechnung"),
        Control(kControlDropList).Items({"Facharbeiter", "Aushilfe"}),
        Control(kControlButton, "OK"),
    };
    return l;
  }();
  std::string printed = "NEIN", status = "Rechnung", kind;
  bool completed = false;
  HeadlessDriver d;
  d.Start([&] {
    Window& w = Window::Open(layout);
    w.Bind(1, UseText(printed));
    w.Bind(2, UseText(status));
    w.Bind(5, UseText(kind));
    w.Display();
    while (w.WaitEvent()) {
      if (w.Accepted() == 6) w.SelectAll();
      if (w.Event() == kEventCompleted) completed = true;
    }
  });
  Window& w = *d.Target();
  // "NEIN" is the check's off value, so its choice reads 0.
  EXPECT_EQ(w.Choice(1), 0);
  EXPECT_EQ(w.Choice(2), 2);  // "Rechnung" is the second radio
  // Each press toggles the check and writes its value at once, without accept-all.
  ASSERT_EQ(d.Press(1), "");
  EXPECT_EQ(printed, "JA");
  // Pressing radio 3 writes "Angebot" into the variable bound to its group, 2.
  ASSERT_EQ(d.Press(3), "");
  EXPECT_EQ(status, "Angebot");
  EXPECT_EQ(w.Choice(2), 1);
  // Rows count from 1, so row 2 is "Aushilfe".
  ASSERT_EQ(d.ChooseRow(5, 2), "");
  EXPECT_EQ(kind, "Aushilfe");
  // The list has only two items, so row 3 is refused.
  EXPECT_NE(d.ChooseRow(5, 3), "");
  // Accept-all takes every control over without changing a choice.
  ASSERT_EQ(d.Press(6), "");
  EXPECT_TRUE(completed);
  EXPECT_EQ(printed, "JA");
  EXPECT_EQ(status, "Angebot");
  // Accept-all left the check on "JA", and another press turns it off again.
  ASSERT_EQ(d.Press(1), "");
  EXPECT_EQ(printed, "NEIN");
}

}  // namespace
}  // namespace razazo

namespace razazo {
namespace {

TEST(WindowModel, PropertiesByNumberChangeWhatTheUserSees) {
  HeadlessDriver d;
  FormState st;
  bool accept_all_seen = false;
  d.Start([&] {
    Window& w = Window::Open(FormLayout());
    w.Bind(2, UseText(st.name));
    w.Bind(4, UseReal(st.amount));
    while (w.WaitEvent()) {
      if (w.Accepted() == 5) w.SelectAll();
      // The accept-all property's text is non-empty only while accept-all runs. Field 2 is taken
      // over during that pass.
      if (w.Event() == kEventAccepted && w.Field() == 2)
        accept_all_seen = !w.GetProperty(0, kPropAcceptAll).AsText().empty();
    }
  });
  Window& w = *d.Target();
  // The mnemonic ampersand is dropped from the shown text.
  w.SetProperty(5, kPropText, Value::Text("&Speichern"));
  EXPECT_EQ(w.ShownText(5), "Speichern");
  w.SetProperty(5, kPropEnabled, Value::Long(0));
  EXPECT_NE(d.Press(5), "");
  w.SetProperty(5, kPropEnabled, Value::Long(1));
  w.SetProperty(2, kPropVisible, Value::Long(0));
  EXPECT_FALSE(w.IsVisible(2));
  // The hidden property reads the opposite of visible.
  EXPECT_EQ(w.GetProperty(2, kPropHidden).AsLong(), 1);
  w.SetProperty(2, kPropVisible, Value::Long(1));
  w.SetProperty(0, kPropText, Value::Text("Neuer Titel \xc4"));  // Windows-1252 in, UTF-8 shown
  EXPECT_EQ(d.Titles(), std::vector<std::string>{"Neuer Titel Ä"});
  w.SetProperty(0, kPropTimer, Value::Long(500));
  EXPECT_EQ(w.Timer(), 500);
  // Only one button is the default at a time. Making 6 the default takes it from 5.
  EXPECT_EQ(w.GetProperty(5, kPropDefault).AsLong(), 1);
  EXPECT_EQ(w.GetProperty(6, kPropDefault).AsLong(), 0);
  w.SetProperty(6, kPropDefault, Value::Long(1));
  EXPECT_EQ(w.GetProperty(5, kPropDefault).AsLong(), 0);
  // The next field after control 3 is 4. The last control, 7, has none, which reads 0.
  EXPECT_EQ(w.GetProperty(3, kPropNextField).AsLong(), 4);
  EXPECT_EQ(w.GetProperty(7, kPropNextField).AsLong(), 0);
  EXPECT_TRUE(w.GetProperty(0, kPropAcceptAll).AsText().empty());
  ASSERT_EQ(d.Type(4, "1"), "");
  ASSERT_EQ(d.Press(5), "");
  EXPECT_TRUE(accept_all_seen);  // the procedure sees the mode while it runs
  // Post returns false when no thread has this id.
  EXPECT_FALSE(WindowSystem::Get().Post(kEventCloseWindow, 0, 99999));  // no such thread
}

}  // namespace
}  // namespace razazo

namespace razazo {
namespace {

TEST(WindowModel, ListRowsSelectionAndRowsShown) {
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "test$list";
    l.title = "Liste";
    l.controls = {Control(kControlList).At({0, 0, 200, 85}).Format("80L~Art~|40R~Lohn~")};
    return l;
  }();
  std::vector<int> choices;
  HeadlessDriver d;
  d.Start([&] {
    Window& w = Window::Open(layout);
    w.SetRows(1, {{"Facharbeiter", "15,00"}, {"Aushilfe", "11,00"}});
    // A double click on the list is registered as an alert key for control 1.
    w.Alert(1, kKeyMouseLeft2);
    while (w.WaitEvent()) {
      // Selections are stored as positive choices and alerts as negative ones, so the two stay
      // apart in one vector.
      if (w.Event() == kEventNewSelection) choices.push_back(w.Choice(1));
      if (w.Event() == kEventAlertKey && w.KeyCode() == kKeyMouseLeft2)
        choices.push_back(-w.Choice(1));
    }
  });
  Window& w = *d.Target();
  EXPECT_EQ(w.GetProperty(1, kPropItems).AsLong(), 8);
  w.SetProperty(1, kPropItems, Value::Long(12));  // what a drawn list reports
  EXPECT_EQ(w.GetProperty(1, kPropItems).AsLong(), 12);
  ASSERT_EQ(d.ChooseRow(1, 2), "");
  ASSERT_EQ(d.Key(kKeyMouseLeft2, 1), "");
  // Choosing row 2 gives 2, and the following double click reports the same row as -2.
  EXPECT_EQ(choices, (std::vector<int>{2, -2}));
  EXPECT_NE(d.ChooseRow(1, 3), "");
  // rows is indexed from 0 while choices count from 1, so choice 2 is rows[1].
  EXPECT_EQ(w.control(1).rows[1][0], "Aushilfe");
}

}  // namespace
}  // namespace razazo
