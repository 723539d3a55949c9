#include "platform/headless.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/encoding.h"

namespace razazo {

namespace {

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

bool SameButtonText(std::string_view typed, std::string_view label) {
  return Lower(Simplify(typed)) == Lower(Simplify(label));
}

HeadlessDriver::HeadlessDriver() {
  WindowSystem& ws = WindowSystem::Get();
  previous_backend_ = ws.backend();
  previous_presenter_ = &CurrentMessagePresenter();
  ws.SetBackend(this);
  ws.InstallPresenter();
}

HeadlessDriver::~HeadlessDriver() {
  Scheduler::Get().EndAll();
  WindowSystem& ws = WindowSystem::Get();
  ws.SetBackend(previous_backend_);
  SetMessagePresenter(previous_presenter_);
}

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

void HeadlessDriver::Settle() {
  Scheduler& s = Scheduler::Get();
  do {
    s.RunReady();
  } while (AnswerScripted() || s.AnyReady());
}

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

Window* HeadlessDriver::FindWindow(std::string_view title) const {
  std::string want = Simplify(title);
  std::vector<Window*> open = WindowSystem::Get().OpenWindows();
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (std::string(Trim((*it)->Title())) == want) return *it;
  return nullptr;
}

std::string HeadlessDriver::UseWindow(std::string_view title) {
  Window* w = FindWindow(title);
  if (!w) return "Kein Fenster mit dem Titel \"" + std::string(title) + "\" ist offen";
  chosen_window_ = w->id();
  return {};
}

std::string HeadlessDriver::Act(const std::function<std::string(Window&)>& action) {
  Settle();
  Window* w = Target();
  if (!w) return "Kein Fenster ist offen";
  std::string why = action(*w);
  if (why.empty()) Settle();
  return why;
}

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
      if (menu[i].submenu || menu[i].separator || !SameButtonText(item_text, menu[i].text))
        continue;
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

std::string HeadlessDriver::Answer(std::string_view button) {
  WindowSystem& ws = WindowSystem::Get();
  for (const auto& w : ws.WaitingRequests()) {
    if (w.popup) continue;
    for (auto& [text, answer] : MessageButtons(w.request)) {
      if (!SameButtonText(button, text)) continue;
      int id = w.id;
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

std::string HeadlessDriver::Unanswered() const {
  std::string out;
  for (const auto& w : WindowSystem::Get().WaitingRequests()) {
    if (!out.empty()) out += "\n";
    out += w.popup ? "Kontextmenü: " + w.menu : w.request.title + ": " + w.request.text;
  }
  return out;
}

void HeadlessDriver::WindowClosed(Window& window) {
  if (chosen_window_ == window.id()) chosen_window_ = 0;
}

void HeadlessDriver::ShowMessageBox(int id, int thread, const MessageRequest& request) {
  message_ids_.emplace_back(id, static_cast<int>(messages_.size()));
  messages_.push_back({thread, request, {}});
}

void HeadlessDriver::ShowPopup(int, int, const std::string&, int, int) {}

// ---- scripts ----

namespace {

// Splits a script line into words; double quotes keep blanks, \" and \\ escape.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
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
          word += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          word += c;
        }
      }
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
  for (size_t i = from; i < w.size(); ++i) out += (i > from ? " " : "") + w[i];
  return out;
}

}  // namespace

int RunScript(std::istream& in, std::ostream& out, HeadlessDriver& driver,
              const ScriptHooks& hooks) {
  std::string line;
  int number = 0;
  size_t checked_messages = 0;
  auto fail = [&](const std::string& why) {
    out << "Zeile " << number << ": " << why << "\n";
    return 1;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    std::vector<std::string> w;
    std::string error;
    if (!SplitWords(line, &w, &error)) {
      out << "Zeile " << number << ": " << error << "\n";
      return 2;
    }
    const std::string& cmd = w[0];
    auto bad = [&](const std::string& usage) {
      out << "Zeile " << number << ": unlesbar, erwartet: " << usage << "\n";
      return 2;
    };
    int a = 0, b = 0;
    std::string why;
    if (cmd == "start") {
      if (w.size() != 2) return bad("start NAME");
      why = driver.StartNamed(w[1]);
    } else if (cmd == "frame") {
      why = hooks.start_frame ? hooks.start_frame() : driver.StartNamed("Main");
      driver.Settle();
    } else if (cmd == "window") {
      if (w.size() < 2) return bad("window TITEL");
      why = driver.UseWindow(Rest(w, 1));
    } else if (cmd == "menu") {
      if (w.size() < 2) return bad("menu TEXT");
      why = driver.ChooseMenu(Rest(w, 1));
    } else if (cmd == "type") {
      if (w.size() < 2 || !ToInt(w[1], &a)) return bad("type FELD TEXT");
      why = driver.Type(a, Rest(w, 2));
    } else if (cmd == "press") {
      if (w.size() != 2 || !ToInt(w[1], &a)) return bad("press FELD");
      why = driver.Press(a);
    } else if (cmd == "key") {
      if (w.size() < 2 || w.size() > 3 || !ToInt(w[1], &a) || (w.size() == 3 && !ToInt(w[2], &b)))
        return bad("key CODE [FELD]");
      why = driver.Key(a, b);
    } else if (cmd == "choose") {
      if (w.size() != 3 || !ToInt(w[1], &a) || !ToInt(w[2], &b)) return bad("choose LISTE ZEILE");
      why = driver.ChooseRow(a, b);
    } else if (cmd == "tab") {
      if (w.size() != 3 || !ToInt(w[1], &a) || !ToInt(w[2], &b)) return bad("tab REGISTER KARTE");
      why = driver.ChooseTab(a, b);
    } else if (cmd == "answer") {
      if (w.size() < 2) return bad("answer SCHALTFLÄCHE");
      driver.Settle();
      why = driver.Answer(Rest(w, 1));
    } else if (cmd == "close") {
      why = driver.Close();
    } else if (cmd == "timer") {
      why = driver.FireTimer();
    } else if (cmd == "expect") {
      if (w.size() < 2) return bad("expect WAS ...");
      driver.Settle();
      const std::string& what = w[1];
      Window* target = driver.Target();
      if (what == "title") {
        std::string want = Rest(w, 2);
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
        if (w.size() < 3 || !ToInt(w[2], &a)) return bad("expect " + what + " FELD");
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
        if (w.size() < 3) return bad("expect message TITEL TEXT");
        std::string title = w[2];
        std::string text = Rest(w, 3);
        const auto& shown = driver.Messages();
        if (checked_messages >= shown.size()) {
          why = "keine (weitere) Meldung, erwartet \"" + title + "\": \"" + text + "\"";
        } else {
          const MessageRequest& m = shown[checked_messages++].request;
          if (m.title != title || (w.size() > 3 && m.text != text))
            why = "Meldung \"" + m.title + "\": \"" + m.text + "\", erwartet \"" + title +
                  "\": \"" + text + "\"";
        }
      } else if (what == "field") {
        if (w.size() < 3) return bad("expect field FELDNAME WERT");
        if (!hooks.field_value) {
          why = "Feldwerte sind hier nicht verfügbar";
        } else {
          std::string value;
          why = hooks.field_value(w[2], &value);
          std::string want = Rest(w, 3);
          if (why.empty() && value != want)
            why = w[2] + " ist \"" + value + "\", erwartet \"" + want + "\"";
        }
      } else if (what == "count") {
        if (w.size() != 4 || !ToInt(w[3], &a)) return bad("expect count DATEI ANZAHL");
        if (!hooks.record_count) {
          why = "Satzzahlen sind hier nicht verfügbar";
        } else {
          long count = 0;
          why = hooks.record_count(w[2], &count);
          if (why.empty() && count != a)
            why = w[2] + " hat " + std::to_string(count) + " Sätze, erwartet " + w[3];
        }
      } else {
        return bad(
            "expect "
            "title|window|nowindow|text|visible|hidden|enabled|disabled|message|field|count");
      }
    } else {
      return bad(
          "start, frame, window, menu, type, press, key, choose, tab, answer, close, timer, "
          "expect");
    }
    if (!why.empty()) return fail(why);
    // A box raised by this line and left open would block every later line of its window.
  }
  driver.Settle();
  std::string open = driver.Unanswered();
  if (!open.empty()) {
    out << "Ende des Skripts: eine Meldung wartet noch auf eine Antwort: " << open << "\n";
    return 1;
  }
  return 0;
}

}  // namespace razazo
