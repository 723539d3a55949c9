#pragma once
// The headless UI driver: a person at the keyboard, for tests and for `razazo script`. It starts
// procedures on runtime threads, runs them until every thread waits, then acts on the window in
// front (type, leave, press, choose a menu item or list row, press a key, answer the message
// box) and observes what a user would see: the open windows and their titles, each control's
// text, visibility and enabled state, the messages shown in order.
//
// Actions return an empty text when done, or the reason (German) why a user could not do it;
// they never wait. A message box stays open until answered; Unanswered() names any that wait,
// so a test can fail with the message text instead of hanging.
#include <deque>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/threads.h"
#include "platform/window.h"

namespace razazo {

struct ShownMessage {
  int thread = 0;
  MessageRequest request;
  std::string answer;  // the button text pressed; empty while it waits
};

class HeadlessDriver : public WindowBackend {
 public:
  // Installs itself as the window backend and routes message boxes of runtime threads to it.
  // REQUIRES: no other driver or backend is installed.
  HeadlessDriver();
  // Ends every runtime thread still alive (they unwind) and uninstalls itself.
  ~HeadlessDriver() override;
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  // Starts a procedure on a new thread and settles. Returns the thread number.
  int Start(ThreadProc proc, std::string name = {});
  // By registered name; returns "" or why not (unknown procedure).
  std::string StartNamed(std::string_view name);
  // Runs ready threads until every thread waits, answering message boxes from the scripted
  // answers (AnswerNext) as they appear.
  void Settle();

  // The window actions act on: the one chosen with UseWindow while it is open, else the most
  // recently opened window that accepts input, else the most recently opened one.
  Window* Target() const;
  std::string UseWindow(std::string_view title);  // by title, blanks at the ends ignored

  std::string Type(int control, std::string_view utf8);      // type the text and leave the field
  std::string TypeOnly(int control, std::string_view utf8);  // type without leaving
  std::string Press(int control);
  std::string ChooseMenu(std::string_view item_text);  // "&" and blanks at the ends ignored
  std::string ChooseMenu(int item);                    // by (negative) number
  std::string ChooseRow(int list, int row);
  std::string ChooseTab(int sheet, int tab);
  std::string Key(int keycode, int control = 0);
  std::string Focus(int control);
  std::string Close();
  std::string FireTimer();
  std::string Resize(Rect rect);
  std::string Activate(bool gained);
  // Answers the oldest waiting message box with the button of that text ("&JA", "Ja", "nein":
  // "&" and case ignored).
  std::string Answer(std::string_view button);
  std::string AnswerPopup(int item);
  // Right click on list control `list` and choose the popup item whose text (without "&") is
  // `item_text`; an unknown or disabled item closes the popup unanswered and says so.
  std::string ChoosePopup(int list, std::string_view item_text);
  // The list's scroll events (kEventScrollUp ... kEventScrollBottom), and a thumb drag to
  // `percent` (0..100).
  std::string Scroll(int list, int event);
  std::string DragThumb(int list, int percent);
  // Queues an answer for a message box that a later action raises.
  void AnswerNext(std::string button) { scripted_.push_back(std::move(button)); }

  // --- observations ---
  std::vector<std::string> Titles() const;  // open windows, in order opened
  Window* FindWindow(std::string_view title) const;
  const std::vector<ShownMessage>& Messages() const { return messages_; }
  // The message boxes that wait for an answer, as "TITLE: TEXT" lines; "" when none.
  std::string Unanswered() const;
  // The oldest message box that waits for an answer, as an index into Messages(); -1 when
  // none waits, -2 when only a popup waits.
  int OldestWaiting() const;
  // What keeps an action from the window a person has in front (the chosen window while it is
  // open, else the most recently opened window that is the innermost of its thread): a message
  // box that its thread waits for, or one of a thread that has no open window. Its index into
  // Messages(); -2 for a popup; -1 when nothing blocks.
  int BlockingFront() const;
  const std::vector<std::pair<int, int>>& Beeps() const { return beeps_; }
  const std::vector<StandardAction>& Actions() const { return actions_; }
  int BusyChanges() const { return busy_changes_; }

  // --- WindowBackend ---
  void WindowOpened(Window&) override {}
  void WindowClosed(Window& window) override;
  void Changed(Window&, int) override {}
  void Focus(Window&, int) override {}
  void ShowMessageBox(int id, int thread, const MessageRequest& request) override;
  void ShowPopup(int id, int thread, const std::string& menu, int x, int y) override;
  void RunStandardAction(Window&, StandardAction action) override { actions_.push_back(action); }
  void Beep(int sound, int duration) override { beeps_.emplace_back(sound, duration); }
  void SetBusy(bool) override { ++busy_changes_; }

 private:
  std::string Act(const std::function<std::string(Window&)>& action);
  bool AnswerScripted();

  WindowBackend* previous_backend_ = nullptr;
  MessagePresenter* previous_presenter_ = nullptr;
  int chosen_window_ = 0;
  std::vector<ShownMessage> messages_;
  std::vector<std::pair<int, int>> message_ids_;  // request id -> index in messages_
  std::deque<std::string> scripted_;
  std::vector<std::pair<int, int>> beeps_;
  std::vector<StandardAction> actions_;
  int busy_changes_ = 0;
};

// True when `typed` names `label`: "&" and blanks at the ends ignored, case ignored.
bool SameButtonText(std::string_view typed, std::string_view label);

// What a script may ask of the data, supplied by the application (the driver knows no files).
struct ScriptHooks {
  // Starts the program's main frame; returns "" or why not. Unset: the procedure "Main".
  std::function<std::string()> start_frame;
  // The value of a record field by label ("LOH:LBEZ") as shown text; returns "" or why not.
  std::function<std::string(std::string_view label, std::string* value)> field_value;
  // The number of records of a data file ("lohn"); returns "" or why not.
  std::function<std::string(std::string_view file, long* count)> record_count;
  // Why the program has ended by itself (a fatal message was answered), or "" while it runs.
  std::function<std::string()> program_ended;
};

// Plays a script, one action or check per line ('#' starts a comment line):
//   start NAME | frame | window TITLE | menu TEXT | type N TEXT | press N | key CODE [N]
//   choose LIST ROW | tab SHEET TAB | answer BUTTON | close | timer
//   expect title TEXT | expect window TEXT | expect nowindow TEXT | expect text N TEXT
//   expect visible N | expect hidden N | expect enabled N | expect disabled N
//   expect message TITLE TEXT | expect field LABEL VALUE | expect count FILE N
// Words are separated by blanks; a text with blanks at its ends is written in double quotes
// ("  ENDE"), with \" for a quote and \\ for a backslash. "expect message" checks the next
// message shown that no earlier line checked.
// The whole script is read first: a line it cannot read is reported before anything runs.
// Then it prints the first failure with its line number to `out` and stops there. Failures
// besides a failed action or check: an action (menu, type, press, key, choose, tab, close,
// timer) while a message box blocks the window in front (reported at the line that raised the
// box); a message box still unanswered at the end (likewise); the program ending by itself
// (hooks.program_ended) before the last line (reported at the line where it ended); an
// exception that ended one of the program's threads.
// Returns 0 when everything passed, 1 on a failure, 2 on a line it cannot read.
int RunScript(std::istream& in, std::ostream& out, HeadlessDriver& driver,
              const ScriptHooks& hooks);

}  // namespace razazo
