/*
 * Drives the program's windows without a screen. HeadlessDriver sets itself as the window system's
 * backend, runs scheduler threads until none is ready, and performs user actions on the window in
 * front, settling before and after each; the actions cover typing, pressing, menus, lists,
 * scrolling, and answers to messages and context menus. Message boxes shown through it are kept in
 * order with their request ids, so answers and scripts can refer to them by index. RunScript reads
 * a whole script, returning 2 if any line cannot be parsed. It then runs each line through the
 * driver and checks expect lines against windows, controls, messages and hooks, returning 1 at the
 * first failure or 0 when every line passes.
 */
#include "platform/headless.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/encoding.h"

namespace razazo {

namespace {

// Drops every '&' and then trims, so " &Ok " becomes "Ok".
std::string Simplify(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '&') out += c;
  return std::string(Trim(out));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Compares after Simplify and lower-casing, so a typed "abbrechen" matches the label "&Abbrechen".
bool SameButtonText(std::string_view typed, std::string_view label) {
  return Lower(Simplify(typed)) == Lower(Simplify(label));
}

// Saves the current backend and presenter before replacing them, so the destructor can put them
// back.
HeadlessDriver::HeadlessDriver() {
  WindowSystem& ws = WindowSystem::Get();
  previous_backend_ = ws.backend();
  previous_presenter_ = &CurrentMessagePresenter();
  ws.SetBackend(this);
  ws.InstallPresenter();
}

// Ends all scheduler threads before restoring the previous backend and presenter.
HeadlessDriver::~HeadlessDriver() {
  Scheduler::Get().EndAll();
  WindowSystem& ws = WindowSystem::Get();
  ws.SetBackend(previous_backend_);
  SetMessagePresenter(previous_presenter_);
}

// Starts the thread with 0 as the scheduler's second argument. It settles before returning, so the
// thread has run until it blocks or ends.
int HeadlessDriver::Start(ThreadProc proc, std::string name) {
  int thread = Scheduler::Get().Start(std::move(proc), 0, std::move(name));
  Settle();
  return thread;
}

std::string HeadlessDriver::StartNamed(std::string_view name) {
  ThreadProc proc = FindProcedure(name);
  if (!proc) return "Die Prozedur " + std::string(name) + " gibt es nicht";
  Start(std::move(proc), std::string(name));
  return {};
}

// Runs ready threads repeatedly. It stops only when no scripted answer was given in the last round
// and no thread is ready, since an answer can wake a thread.
void HeadlessDriver::Settle() {
  Scheduler& s = Scheduler::Get();
  do {
    s.RunReady();
  } while (AnswerScripted() || s.AnyReady());
}

// Looks only at the first waiting request that is not a popup. One scripted button is consumed
// even when the answer fails, and true is returned only on success, so Settle does not loop on a
// bad answer.
bool HeadlessDriver::AnswerScripted() {
  if (scripted_.empty()) return false;
  const auto& waiting = WindowSystem::Get().WaitingRequests();
  for (const auto& w : waiting) {
    if (w.popup) continue;
    std::string button = scripted_.front();
    scripted_.pop_front();
    std::string why = Answer(button);
    return why.empty();
  }
  return false;
}

// Uses the chosen window while it is still open. Otherwise it takes the newest open window that
// accepts input, and otherwise the newest open window; it returns null when none is open.
Window* HeadlessDriver::Target() const {
  WindowSystem& ws = WindowSystem::Get();
  if (chosen_window_) {
    Window* w = ws.FindWindow(chosen_window_);
    if (w && !w->closed()) return w;
  }
  std::vector<Window*> open = ws.OpenWindows();
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if ((*it)->AcceptsInput()) return *it;
  return open.empty() ? nullptr : open.back();
}

// Searches newest first. Only the wanted title is simplified; each window title is just trimmed
// before the comparison.
Window* HeadlessDriver::FindWindow(std::string_view title) const {
  std::string want = Simplify(title);
  std::vector<Window*> open = WindowSystem::Get().OpenWindows();
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (std::string(Trim((*it)->Title())) == want) return *it;
  return nullptr;
}

// Keeps the window's id rather than a pointer. Target and BlockingFront then look it up again, and
// WindowClosed clears it.
std::string HeadlessDriver::UseWindow(std::string_view title) {
  Window* w = FindWindow(title);
  if (!w) return "Kein Fenster mit dem Titel \"" + std::string(title) + "\" ist offen";
  chosen_window_ = w->id();
  return {};
}

// Settles first so pending threads have finished before the target is chosen. It settles
// afterwards only when the action reported no error.
std::string HeadlessDriver::Act(const std::function<std::string(Window&)>& action) {
  Settle();
  Window* w = Target();
  if (!w) return "Kein Fenster ist offen";
  std::string why = action(*w);
  if (why.empty()) Settle();
  return why;
}

// Leaves the field after typing, so whatever runs on leaving a field happens as after a user's
// input. TypeOnly keeps the focus in the field.
std::string HeadlessDriver::Type(int control, std::string_view utf8) {
  return Act([&](Window& w) {
    std::string why = w.UserType(control, std::string(utf8));
    return why.empty() ? w.UserLeave(control) : why;
  });
}

std::string HeadlessDriver::TypeOnly(int control, std::string_view utf8) {
  return Act([&](Window& w) { return w.UserType(control, std::string(utf8)); });
}

std::string HeadlessDriver::Press(int control) {
  return Act([&](Window& w) { return w.UserPress(control); });
}

// Menu items are pressed like controls, under negative numbers.
std::string HeadlessDriver::ChooseMenu(int item) {
  return Act([&](Window& w) { return w.UserPress(item); });
}

std::string HeadlessDriver::ChooseMenu(std::string_view item_text) {
  // The menu bar is the frame's: look in the window in front first, then in the others.
  Settle();
  Window* target = Target();
  if (!target) return "Kein Fenster ist offen";
  std::vector<Window*> candidates{target};
  std::vector<Window*> open = WindowSystem::Get().OpenWindows();
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (*it != target) candidates.push_back(*it);
  for (Window* w : candidates) {
    const auto& menu = w->layout().menu;
    for (size_t i = 0; i < menu.size(); ++i) {
      // Submenu headers and separators cannot be chosen, so they are skipped even when their text
      // matches.
      if (menu[i].submenu || menu[i].separator || !SameButtonText(item_text, menu[i].text))
        continue;
      // Item index i is pressed as control -(i+1); the third item, i = 2, becomes -3.
      std::string why = w->UserPress(-static_cast<int>(i) - 1);
      if (why.empty()) Settle();
      return why;
    }
  }
  return "Kein offenes Fenster hat einen Menüpunkt \"" + std::string(item_text) + "\"";
}

std::string HeadlessDriver::ChooseRow(int list, int row) {
  return Act([&](Window& w) { return w.UserChooseRow(list, row); });
}

std::string HeadlessDriver::ChooseTab(int sheet, int tab) {
  return Act([&](Window& w) { return w.UserChooseTab(sheet, tab); });
}

std::string HeadlessDriver::Key(int keycode, int control) {
  return Act([&](Window& w) { return w.UserKey(keycode, control); });
}

std::string HeadlessDriver::Focus(int control) {
  return Act([&](Window& w) { return w.UserFocus(control); });
}

std::string HeadlessDriver::Close() {
  return Act([&](Window& w) { return w.UserClose(); });
}

std::string HeadlessDriver::FireTimer() {
  return Act([&](Window& w) -> std::string {
    if (w.Timer() <= 0) return "Das Fenster \"" + w.Title() + "\" hat keinen Zeitgeber";
    w.UserTimer();
    return {};
  });
}

std::string HeadlessDriver::Resize(Rect rect) {
  return Act([&](Window& w) {
    w.UserResize(rect);
    return std::string();
  });
}

std::string HeadlessDriver::Activate(bool gained) {
  return Act([&](Window& w) {
    w.UserActivate(gained);
    return std::string();
  });
}

// Only the first waiting request that is not a popup is considered. If none of its buttons
// matches, the error lists the buttons it has.
std::string HeadlessDriver::Answer(std::string_view button) {
  WindowSystem& ws = WindowSystem::Get();
  for (const auto& w : ws.WaitingRequests()) {
    if (w.popup) continue;
    for (auto& [text, answer] : MessageButtons(w.request)) {
      if (!SameButtonText(button, text)) continue;
      int id = w.id;
      // Records the chosen button's text on the message entries for this request id, so scripts
      // can see how it was answered.
      for (auto& [req, index] : message_ids_)
        if (req == id) messages_[static_cast<size_t>(index)].answer = text;
      ws.Answer(id, answer);
      Settle();
      return {};
    }
    std::string names;
    for (auto& [text, answer] : MessageButtons(w.request))
      names += (names.empty() ? "" : ", ") + text;
    return "Die Meldung \"" + w.request.title + "\" hat keine Schaltfläche \"" +
           std::string(button) + "\" (nur " + names + ")";
  }
  return "Keine Meldung wartet auf eine Antwort";
}

// Opens the menu with a right mouse-up on the list, then picks by simplified text. When the item
// is missing or disabled, the menu is answered with 0, so nothing stays waiting after the error.
std::string HeadlessDriver::ChoosePopup(int list, std::string_view item_text) {
  std::string why = Key(kKeyMouseRightUp, list);
  if (!why.empty()) return why;
  WindowSystem& ws = WindowSystem::Get();
  for (const auto& w : ws.WaitingRequests()) {
    if (!w.popup) continue;
    std::string want = Simplify(item_text);
    int item = 0;
    const std::vector<PopupItem> items = ParsePopupMenu(w.menu);
    for (size_t i = 0; i < items.size(); ++i) {
      if (Simplify(items[i].text) != want) continue;
      if (items[i].disabled) {
        ws.Answer(w.id, 0);
        Settle();
        return "der Eintrag \"" + want + "\" des Kontextmenüs ist gesperrt";
      }
      // Items are answered from 1, so the second item, i = 1, is answered as 2.
      item = static_cast<int>(i) + 1;
      break;
    }
    if (item == 0) {
      std::string menu = w.menu;
      ws.Answer(w.id, 0);
      Settle();
      return "das Kontextmenü hat keinen Eintrag \"" + want + "\" (" + menu + ")";
    }
    ws.Answer(w.id, item);
    Settle();
    return {};
  }
  return "die Liste " + std::to_string(list) + " zeigt kein Kontextmenü";
}

std::string HeadlessDriver::Scroll(int list, int event) {
  return Act([&](Window& w) { return w.UserScroll(list, event); });
}

std::string HeadlessDriver::DragThumb(int list, int percent) {
  return Act([&](Window& w) {
    // Checks the control here, before SetProperty is called with its number.
    if (!w.HasControl(list)) return std::string("kein Feld ") + std::to_string(list);
    // Sets the scroll position first, so the drag event that follows finds the new percent.
    w.SetProperty(list, kPropVScrollPos, Value::Long(percent));
    return w.UserScroll(list, kEventScrollDrag);
  });
}

// Answers the first waiting popup with the item number exactly as given.
std::string HeadlessDriver::AnswerPopup(int item) {
  WindowSystem& ws = WindowSystem::Get();
  for (const auto& w : ws.WaitingRequests()) {
    if (!w.popup) continue;
    ws.Answer(w.id, item);
    Settle();
    return {};
  }
  return "Kein Kontextmenü ist offen";
}

std::vector<std::string> HeadlessDriver::Titles() const {
  std::vector<std::string> out;
  for (Window* w : WindowSystem::Get().OpenWindows()) out.push_back(w->Title());
  return out;
}

// Lists every waiting request on its own line. A popup shows its menu text and a message shows
// title and text.
std::string HeadlessDriver::Unanswered() const {
  std::string out;
  for (const auto& w : WindowSystem::Get().WaitingRequests()) {
    if (!out.empty()) out += "\n";
    out += w.popup ? "Kontextmenü: " + w.menu : w.request.title + ": " + w.request.text;
  }
  return out;
}

// Returns the index of the oldest tracked message box that is waiting. It returns -1 when nothing
// waits, and -2 when only popups or untracked requests wait.
int HeadlessDriver::OldestWaiting() const {
  const auto& waiting = WindowSystem::Get().WaitingRequests();
  for (const auto& w : waiting) {
    if (w.popup) continue;
    for (const auto& [req, index] : message_ids_)
      if (req == w.id) return index;
  }
  return waiting.empty() ? -1 : -2;
}

// Finds the request that keeps an action from reaching the front window. It returns its message
// index, -2 for a popup, or -1 when nothing blocks.
int HeadlessDriver::BlockingFront() const {
  WindowSystem& ws = WindowSystem::Get();
  Window* front = nullptr;
  if (chosen_window_) {
    Window* w = ws.FindWindow(chosen_window_);
    if (w && !w->closed()) front = w;
  }
  // Without a chosen window, the front is the newest open window that is its thread's innermost.
  if (!front) {
    std::vector<Window*> open = ws.OpenWindows();
    for (auto it = open.rbegin(); it != open.rend() && !front; ++it)
      if (ws.Innermost((*it)->thread()) == *it) front = *it;
  }
  for (const auto& w : ws.WaitingRequests()) {
    // A box blocks its own thread's windows; one of a thread without an open window stands in
    // front of all, as nothing else would take it away.
    bool own_window = false;
    for (Window* mine : ws.WindowsOf(w.thread)) own_window = own_window || !mine->closed();
    // Skips a box whose thread still has an open window unless that thread owns the front window.
    if (own_window && (!front || w.thread != front->thread())) continue;
    if (w.popup) return -2;
    // A box with no recorded index does not block; the loop moves on to the next request.
    for (const auto& [req, index] : message_ids_)
      if (req == w.id) return index;
  }
  return -1;
}

void HeadlessDriver::WindowClosed(Window& window) {
  if (chosen_window_ == window.id()) chosen_window_ = 0;
}

void HeadlessDriver::ShowMessageBox(int id, int thread, const MessageRequest& request) {
  // The index stored with the request id is this message's position in messages_, which is the
  // number that OldestWaiting and BlockingFront return.
  message_ids_.emplace_back(id, static_cast<int>(messages_.size()));
  messages_.push_back({thread, request, {}});
}

// Does nothing; open popups are found through the window system's waiting requests instead.
void HeadlessDriver::ShowPopup(int, int, const std::string&, int, int) {}

// ---- scripts ----

namespace {

// Splits a script line into words; double quotes keep blanks, \" and \\ escape.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
  // A quoted word ends at its closing quote, so "a"b yields two words, a and b. A backslash
  // escapes only inside quotes.
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '\\' && i < line.size()) {
          // The escaped character is kept as it is, whichever character it is.
          word += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          word += c;
        }
      }
      // A backslash as the last character inside an open quote is kept, and the quote still counts
      // as unclosed.
      if (!closed) {
        *error = "ein Anführungszeichen wird nicht geschlossen";
        return false;
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
        word += line[i++];
    }
    words->push_back(word);
  }
  return true;
}

// The whole word must be consumed, so "12x" fails. A number out of int range throws and also
// fails.
bool ToInt(const std::string& s, int* out) {
  if (s.empty()) return false;
  size_t pos = 0;
  try {
    *out = std::stoi(s, &pos);
  } catch (...) {
    return false;
  }
  return pos == s.size();
}

// The words from index `from` on, joined by single blanks (a text given without quotes).
std::string Rest(const std::vector<std::string>& w, size_t from) {
  std::string out;
  // Several blanks between unquoted words become one, while blanks inside quotes are kept.
  for (size_t i = from; i < w.size(); ++i) out += (i > from ? " " : "") + w[i];
  return out;
}

// A control's number: a field or button from 1, a menu item below 0. Field 0 names no control.
bool ToControl(const std::string& s, int* out) { return ToInt(s, out) && *out != 0; }

// The list scroll event a `scroll` line names; 0 for none (thumb is handled apart).
int ScrollEvent(const std::string& word) {
  // Each name maps to its own scroll event. Every unknown word maps to 0, which Usage rejects.
  if (word == "top") return kEventScrollTop;
  if (word == "bottom") return kEventScrollBottom;
  if (word == "up") return kEventScrollUp;
  if (word == "down") return kEventScrollDown;
  if (word == "pageup") return kEventPageUp;
  if (word == "pagedown") return kEventPageDown;
  return 0;
}

// What is wrong with a line's words, as "erwartet: USAGE"; "" when it can run. Reads the numbers
// it takes into *a and *b.
std::string Usage(const std::vector<std::string>& w, int* a, int* b) {
  // w must not be empty; the caller drops empty lines. The numbers in *a and *b are only
  // meaningful when "" is returned.
  const std::string& cmd = w[0];
  if (cmd == "start") return w.size() == 2 ? "" : "start NAME";
  if (cmd == "frame" || cmd == "close" || cmd == "timer") return "";
  if (cmd == "window") return w.size() >= 2 ? "" : "window TITEL";
  if (cmd == "menu") return w.size() >= 2 ? "" : "menu TEXT";
  if (cmd == "type") return w.size() >= 2 && ToControl(w[1], a) ? "" : "type FELD TEXT";
  if (cmd == "press") return w.size() == 2 && ToControl(w[1], a) ? "" : "press FELD";
  if (cmd == "key") {
    // When the field is left out, *b keeps the caller's 0.
    bool ok = w.size() >= 2 && w.size() <= 3 && ToInt(w[1], a) && (w.size() == 2 || ToInt(w[2], b));
    return ok ? "" : "key CODE [FELD]";
  }
  if (cmd == "choose")
    return w.size() == 3 && ToControl(w[1], a) && ToInt(w[2], b) ? "" : "choose LISTE ZEILE";
  if (cmd == "tab")
    return w.size() == 3 && ToControl(w[1], a) && ToInt(w[2], b) ? "" : "tab REGISTER KARTE";
  if (cmd == "answer") return w.size() >= 2 ? "" : "answer SCHALTFLÄCHE";
  if (cmd == "popup") return w.size() >= 3 && ToControl(w[1], a) ? "" : "popup LISTE EINTRAG";
  if (cmd == "scroll") {
    // The thumb position must be a percent from 0 to 100, which DragThumb then sets directly.
    bool ok = w.size() >= 3 && ToControl(w[1], a) &&
              ((w.size() == 3 && ScrollEvent(w[2]) != 0) ||
               (w.size() == 4 && w[2] == "thumb" && ToInt(w[3], b) && *b >= 0 && *b <= 100));
    return ok ? "" : "scroll LISTE top|bottom|up|down|pageup|pagedown|thumb PROZENT";
  }
  if (cmd == "resize")
    return w.size() == 3 && ToInt(w[1], a) && ToInt(w[2], b) && *a > 0 && *b > 0
               ? ""
               : "resize BREITE HÖHE";
  if (cmd == "expect") {
    if (w.size() < 2) return "expect WAS ...";
    const std::string& what = w[1];
    if (what == "title" || what == "window" || what == "nowindow") return "";
    if (what == "text" || what == "visible" || what == "hidden" || what == "enabled" ||
        what == "disabled")
      return w.size() >= 3 && ToInt(w[2], a) ? "" : "expect " + what + " FELD";
    if (what == "message") return w.size() >= 3 ? "" : "expect message TITEL TEXT";
    if (what == "field") return w.size() >= 3 ? "" : "expect field FELDNAME WERT";
    // The expected count is the fourth word and is read into *a.
    if (what == "count") return w.size() == 4 && ToInt(w[3], a) ? "" : "expect count DATEI ANZAHL";
    if (what == "rows")
      return w.size() == 4 && ToControl(w[2], a) && ToInt(w[3], b) ? ""
                                                                   : "expect rows LISTE ANZAHL";
    if (what == "selected")
      return w.size() == 4 && ToControl(w[2], a) && ToInt(w[3], b) ? ""
                                                                   : "expect selected LISTE ZEILE";
    if (what == "cell") {
      // The column is checked here only; the cell check reads it again when the line runs.
      int col = 0;
      return w.size() >= 5 && ToControl(w[2], a) && ToInt(w[3], b) && *b >= 1 &&
                     ToInt(w[4], &col) && col >= 1
                 ? ""
                 : "expect cell LISTE ZEILE SPALTE TEXT";
    }
    return "expect title|window|nowindow|text|visible|hidden|enabled|disabled|message|field|count|"
           "rows|cell|selected";
  }
  // An unknown command gets the list of all commands.
  return "start, frame, window, menu, type, press, key, choose, tab, answer, popup, scroll, "
         "resize, close, timer, expect";
}

// Lines that act on the window in front, and so cannot run behind a message box.
bool ActsOnWindow(const std::string& cmd) {
  // Start, frame, window, answer and expect are missing here, so they run even while a box is
  // waiting.
  return cmd == "menu" || cmd == "type" || cmd == "press" || cmd == "key" || cmd == "choose" ||
         cmd == "tab" || cmd == "close" || cmd == "timer" || cmd == "popup" || cmd == "scroll" ||
         cmd == "resize";
}

// A parsed line: its number in the file, kept for error messages, and its words.
struct Step {
  int line = 0;
  std::vector<std::string> words;
};

std::string MessageShown(const MessageRequest& m) {
  return "die Meldung \"" + m.title + "\": \"" + m.text + "\"";
}

}  // namespace

// Returns 2 when a line cannot be read, 1 when a line fails or something is left waiting at the
// end, and 0 otherwise.
int RunScript(std::istream& in, std::ostream& out, HeadlessDriver& driver,
              const ScriptHooks& hooks) {
  // Read every line first, so that a line that cannot be read stops the script before it runs.
  std::vector<Step> steps;
  {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      // Strips the carriage return of CRLF line endings, so the last word does not carry it.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string_view trimmed = Trim(line);
      // Skips blank lines and lines whose first non-blank character is '#'; their numbers still
      // count.
      if (trimmed.empty() || trimmed.front() == '#') continue;
      Step step;
      step.line = number;
      std::string error;
      if (!SplitWords(line, &step.words, &error)) {
        out << "Zeile " << number << ": " << error << "\n";
        return 2;
      }
      if (step.words.empty()) continue;  // tabs and other white space only
      int a = 0, b = 0;
      std::string usage = Usage(step.words, &a, &b);
      if (!usage.empty()) {
        out << "Zeile " << number << ": unlesbar, erwartet: " << usage << "\n";
        return 2;
      }
      steps.push_back(std::move(step));
    }
    // Reports the line after the last one read, since that is where reading broke off.
    if (in.bad()) {
      out << "Zeile " << number + 1 << ": das Skript lässt sich nicht weiterlesen\n";
      return 2;
    }
  }

  size_t checked_messages = 0;
  std::vector<int> raised_at;  // per message shown: the line after which it was seen
  auto note_messages = [&](int line) {
    while (raised_at.size() < driver.Messages().size()) raised_at.push_back(line);
  };
  auto raised_line = [&](int index) {
    return index >= 0 && static_cast<size_t>(index) < raised_at.size() ? raised_at[index] : 0;
  };
  const size_t escaped_before = Scheduler::Get().Escaped().size();
  note_messages(0);

  for (size_t s = 0; s < steps.size(); ++s) {
    const std::vector<std::string>& w = steps[s].words;
    const int number = steps[s].line;
    const std::string& cmd = w[0];
    int a = 0, b = 0;
    // Parsing already succeeded, so this only fills a and b again for this step.
    Usage(w, &a, &b);
    auto fail = [&](const std::string& why) {
      out << "Zeile " << number << ": " << why << "\n";
      return 1;
    };
    if (ActsOnWindow(cmd)) {
      driver.Settle();
      note_messages(s > 0 ? steps[s - 1].line : number);  // raised while the last line settled
      // -2 means a popup blocks; a value of 0 or more is the index of the blocking message.
      int blocking = driver.BlockingFront();
      if (blocking == -2) return fail("ein Kontextmenü wartet auf eine Auswahl");
      if (blocking >= 0) {
        // A person would have to answer the box first; the action would reach another window.
        out << "Zeile " << raised_line(blocking) << ": "
            << MessageShown(driver.Messages()[static_cast<size_t>(blocking)].request)
            << " wartet auf eine Antwort, bevor Zeile " << number << " (" << cmd
            << ") laufen kann\n";
        return 1;
      }
    }
    std::string why;
    if (cmd == "start") {
      why = driver.StartNamed(w[1]);
    } else if (cmd == "frame") {
      // Without a start_frame hook, this starts the procedure named Main.
      why = hooks.start_frame ? hooks.start_frame() : driver.StartNamed("Main");
      driver.Settle();
    } else if (cmd == "window") {
      why = driver.UseWindow(Rest(w, 1));
    } else if (cmd == "menu") {
      why = driver.ChooseMenu(Rest(w, 1));
    } else if (cmd == "type") {
      why = driver.Type(a, Rest(w, 2));
    } else if (cmd == "press") {
      why = driver.Press(a);
    } else if (cmd == "key") {
      why = driver.Key(a, b);
    } else if (cmd == "choose") {
      why = driver.ChooseRow(a, b);
    } else if (cmd == "tab") {
      why = driver.ChooseTab(a, b);
    } else if (cmd == "answer") {
      // Settles first, so a box raised by a thread that is still running is waiting before it is
      // answered.
      driver.Settle();
      why = driver.Answer(Rest(w, 1));
    } else if (cmd == "popup") {
      why = driver.ChoosePopup(a, Rest(w, 2));
    } else if (cmd == "scroll") {
      why = w[2] == "thumb" ? driver.DragThumb(a, b) : driver.Scroll(a, ScrollEvent(w[2]));
    } else if (cmd == "resize") {
      // Keeps the window's position and changes only its width and height. With no window, Act
      // reports that none is open.
      Window* target = driver.Target();
      Rect at = target ? target->size() : Rect{};
      why = driver.Resize({at.x, at.y, a, b});
    } else if (cmd == "close") {
      why = driver.Close();
    } else if (cmd == "timer") {
      why = driver.FireTimer();
    } else {  // expect
      // Settles so the checks see the state after every pending thread has run.
      driver.Settle();
      const std::string& what = w[1];
      Window* target = driver.Target();
      if (what == "title") {
        std::string want = Rest(w, 2);
        // Unlike window and nowindow, this compares the title exactly, with no '&' removed and no
        // trim.
        if (!target)
          why = "kein Fenster offen, erwartet \"" + want + "\"";
        else if (target->Title() != want)
          why = "Fenstertitel \"" + target->Title() + "\", erwartet \"" + want + "\"";
      } else if (what == "window" || what == "nowindow") {
        std::string want = Rest(w, 2);
        bool open = driver.FindWindow(want) != nullptr;
        if (what == "window" && !open) why = "kein Fenster \"" + want + "\" offen";
        if (what == "nowindow" && open) why = "das Fenster \"" + want + "\" ist noch offen";
      } else if (what == "text" || what == "visible" || what == "hidden" || what == "enabled" ||
                 what == "disabled") {
        if (!target) {
          why = "kein Fenster offen";
        } else if (!target->HasControl(a)) {
          why = "das Fenster \"" + target->Title() + "\" hat kein Feld " + w[2];
        } else if (what == "text") {
          std::string want = Rest(w, 3);
          std::string shown = target->ShownText(a);
          if (shown != want)
            why = "Feld " + w[2] + " zeigt \"" + shown + "\", erwartet \"" + want + "\"";
        } else if (what == "visible" && !target->IsVisible(a)) {
          why = "Feld " + w[2] + " ist nicht sichtbar";
        } else if (what == "hidden" && target->IsVisible(a)) {
          why = "Feld " + w[2] + " ist sichtbar";
        } else if (what == "enabled" && !target->control(a).enabled) {
          why = "Feld " + w[2] + " ist gesperrt";
        } else if (what == "disabled" && target->control(a).enabled) {
          why = "Feld " + w[2] + " ist nicht gesperrt";
        }
      } else if (what == "message") {
        std::string title = w[2];
        std::string text = Rest(w, 3);
        const auto& shown = driver.Messages();
        // Each expect message line checks the next shown message in order, whether or not it was
        // answered.
        if (checked_messages >= shown.size()) {
          why = "keine (weitere) Meldung, erwartet \"" + title + "\": \"" + text + "\"";
        } else {
          const MessageRequest& m = shown[checked_messages++].request;
          // With only a title given, the text is not compared.
          if (m.title != title || (w.size() > 3 && m.text != text))
            why = "Meldung \"" + m.title + "\": \"" + m.text + "\", erwartet \"" + title +
                  "\": \"" + text + "\"";
        }
      } else if (what == "field") {
        if (!hooks.field_value) {
          why = "Feldwerte sind hier nicht verfügbar";
        } else {
          std::string value;
          why = hooks.field_value(w[2], &value);
          std::string want = Rest(w, 3);
          if (why.empty() && value != want)
            why = w[2] + " ist \"" + value + "\", erwartet \"" + want + "\"";
        }
      } else if (what == "rows" || what == "cell" || what == "selected") {
        if (!target) {
          why = "kein Fenster offen";
        } else if (!target->HasControl(a)) {
          why = "das Fenster \"" + target->Title() + "\" hat kein Feld " + w[2];
        } else {
          const ControlState& list = target->control(a);
          const int rows = static_cast<int>(list.rows.size());
          if (what == "rows" && rows != b) {
            why = "Liste " + w[2] + " zeigt " + std::to_string(rows) + " Zeilen, erwartet " + w[3];
          } else if (what == "selected" && list.selection != b) {
            why = "in Liste " + w[2] + " ist Zeile " + std::to_string(list.selection) +
                  " gewählt, erwartet " + w[3];
          } else if (what == "cell") {
            int col = 0;
            // Usage ensured that row b and column col are at least 1. The zero-based access
            // therefore uses b-1 and col-1, so row 2, column 3 reads rows[1][2].
            ToInt(w[4], &col);
            std::string want = Rest(w, 5);
            if (b > rows) {
              why = "Liste " + w[2] + " zeigt nur " + std::to_string(rows) + " Zeilen";
            } else if (col > static_cast<int>(list.rows[b - 1].size())) {
              why = "Liste " + w[2] + " hat keine Spalte " + w[4];
            } else if (list.rows[b - 1][col - 1] != want) {
              why = "Liste " + w[2] + " Zeile " + w[3] + " Spalte " + w[4] + " zeigt \"" +
                    list.rows[b - 1][col - 1] + "\", erwartet \"" + want + "\"";
            }
          }
        }
      } else {  // count
        if (!hooks.record_count) {
          why = "Satzzahlen sind hier nicht verfügbar";
        } else {
          long count = 0;
          why = hooks.record_count(w[2], &count);
          if (why.empty() && count != a)
            why = w[2] + " hat " + std::to_string(count) + " Sätze, erwartet " + w[3];
        }
      }
    }
    // Messages shown while this line ran are attributed to it.
    note_messages(number);
    if (!why.empty()) return fail(why);
    const auto& escaped = Scheduler::Get().Escaped();
    // Only errors that escaped after the script began count; the newest is reported.
    if (escaped.size() > escaped_before)
      return fail("ein Ablauf des Programms brach mit einem Fehler ab: " + escaped.back());
    std::string ended = hooks.program_ended ? hooks.program_ended() : "";
    if (!ended.empty()) {
      // The program ending on the last line is a success, while ending earlier fails and names the
      // first line that did not run.
      if (s + 1 == steps.size()) return 0;  // the script ends where the program did
      return fail(ended + "; Zeile " + std::to_string(steps[s + 1].line) +
                  " und die folgenden liefen nicht mehr");
    }
  }
  // Settles and notes once more, so boxes raised by the last line are found.
  driver.Settle();
  note_messages(steps.empty() ? 0 : steps.back().line);
  int open = driver.OldestWaiting();
  // -2 also results when only untracked requests wait, and it is reported as a waiting context
  // menu.
  if (open == -2) {
    out << "Ende des Skripts: ein Kontextmenü wartet noch auf eine Auswahl\n";
    return 1;
  }
  if (open >= 0) {
    out << "Zeile " << raised_line(open) << ": "
        << MessageShown(driver.Messages()[static_cast<size_t>(open)].request)
        << " wurde bis zum Ende des Skripts nicht beantwortet\n";
    return 1;
  }
  return 0;
}

}  // namespace razazo
