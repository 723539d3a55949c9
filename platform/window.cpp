/*
 * Keeps the live state of windows built from layout declarations and moves input between the
 * program and the display. Each control is created from its declaration, numbered from 1 (menu
 * items from -1), and may be bound to a use variable, a getter/setter pair that Display reads and
 * ParseInto writes. Simulated user actions (the User* methods) are checked by CheckInput and
 * turned into queued events. The owning thread pulls these events one at a time through WaitEvent,
 * which first applies the event's data in TakeOverTypedText and, on the next call, runs
 * DefaultProcessing. WindowSystem owns every window, tracks a key code per thread, and suspends
 * threads in message boxes or popups until Answer is called, telling the backend of changes
 * through Notify.
 */
#include "platform/window.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "platform/encoding.h"
#include "platform/picture.h"
#include "platform/record.h"
#include "platform/threads.h"

namespace razazo {

// ---- layouts and use variables ----

namespace {

// Created on first use as a function-local static. ResolveUse falls back to it for names that were
// never registered.
UseResolver& Resolver() {
  static UseResolver r;
  return r;
}

// Control types that accept-all may visit; NextAcceptAllStep skips every other type.
bool TakesInput(ControlType t) {
  switch (t) {
    case kControlEntry:
    case kControlText:
    case kControlSpin:
    case kControlCombo:
    case kControlCheck:
    case kControlDropList:
    case kControlOption:
      return true;
    default:
      return false;
  }
}

// A combo that sends an event per keystroke (kPropImm on).
bool ImmediateCombo(const ControlState& c) {
  // The property must be present and non-zero; a combo without kPropImm is not immediate.
  auto it = c.properties.find(kPropImm);
  return it != c.properties.end() && it->second.AsLong() != 0;
}

// The key code of a typed character (Windows-1252): letters by their capital with Shift for a
// capital, digits and blank as themselves; 0 for any other character.
int KeyOfCharacter(unsigned char ch) {
  // Lowercase letters map to the plain capital code and uppercase letters add the Shift bit: 'a'
  // gives 'A', while 'A' gives 'A' | kKeyShift.
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 'A';
  if (ch >= 'A' && ch <= 'Z') return ch | kKeyShift;
  if ((ch >= '0' && ch <= '9') || ch == ' ') return ch;
  return 0;
}

// These are the types whose text ParseInto turns into a use value. Check, option and drop list
// take input but are excluded here.
bool IsTyped(ControlType t) {
  return t == kControlEntry || t == kControlText || t == kControlSpin || t == kControlCombo;
}

// A single '&' is dropped and "&&" becomes one literal '&'. For example, "&Save && Exit" becomes
// "Save & Exit", and a trailing lone '&' disappears.
std::string WithoutMnemonic(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace

// Throws out_of_range for a field the layout lacks. Both lambdas keep a pointer to the buffer, so
// the buffer must outlive the returned UseVar.
UseVar UseField(RecordBuffer& buffer, std::string_view field) {
  int index = buffer.layout().FieldIndex(field);
  if (index < 0) throw std::out_of_range("unknown field " + std::string(field));
  RecordBuffer* b = &buffer;
  return {[b, index] { return b->Get(index); },
          [b, index](const Value& v) { return b->Set(index, v); }};
}

// The lambdas capture the variable's address, so it must outlive the binding. The setter always
// reports success.
UseVar UseReal(double& var) {
  double* p = &var;
  return {[p] { return Value::Real(*p); },
          [p](const Value& v) {
            *p = v.AsReal();
            return true;
          }};
}

// Values outside int32_t are narrowed by static_cast. The setter never fails.
UseVar UseLong(int32_t& var) {
  int32_t* p = &var;
  return {[p] { return Value::Long(*p); },
          [p](const Value& v) {
            *p = static_cast<int32_t>(v.AsLong());
            return true;
          }};
}

// Holds a pointer to the string, so the string must outlive every control bound to it.
UseVar UseText(std::string& var) {
  std::string* p = &var;
  return {[p] { return Value::Text(*p); },
          [p](const Value& v) {
            *p = v.AsText();
            return true;
          }};
}

// Registered names still win over this resolver (see ResolveUse).
void SetUseResolver(UseResolver resolver) { Resolver() = std::move(resolver); }

namespace {
// std::less<> allows find with a string_view without building a std::string.
std::map<std::string, UseVar, std::less<>>& UseNames() {
  static std::map<std::string, UseVar, std::less<>> m;
  return m;
}
}  // namespace

// Registering the same name again replaces the earlier binding.
void RegisterUseName(std::string name, UseVar use) { UseNames()[std::move(name)] = std::move(use); }

// Lookup order is registered names first, then the resolver, then an empty UseVar, which tests
// false wherever controls check `if (c.use)`.
UseVar ResolveUse(std::string_view name) {
  auto it = UseNames().find(name);
  if (it != UseNames().end()) return it->second;
  return Resolver() ? Resolver()(name) : UseVar{};
}

// Columns are separated by '|'. Each has optional width digits, an optional L, C or R alignment,
// skipped modifiers and an optional header between '~'. For example, "20L~Name~|5R" gives {20,
// 'L', "Name"} and {5, 'R'}. A trailing '|' adds no empty column.
std::vector<ListColumn> ParseListFormat(std::string_view format) {
  std::vector<ListColumn> out;
  size_t i = 0;
  while (i < format.size()) {
    ListColumn col;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
      col.width = col.width * 10 + (format[i++] - '0');
    if (i < format.size() && (format[i] == 'L' || format[i] == 'C' || format[i] == 'R'))
      col.align = format[i++];
    // Skip modifiers up to the header or the column's end.
    while (i < format.size() && format[i] != '~' && format[i] != '|') ++i;
    if (i < format.size() && format[i] == '~') {
      // An unclosed header runs to the end. Then i goes past the size, which every later loop
      // condition treats as the end.
      size_t end = format.find('~', i + 1);
      if (end == std::string_view::npos) end = format.size();
      col.header = std::string(format.substr(i + 1, end - i - 1));
      i = end + 1;
    }
    while (i < format.size() && format[i] != '|') ++i;
    if (i < format.size()) ++i;
    out.push_back(std::move(col));
  }
  return out;
}

// ---- Window ----

Window::Window(const WindowLayout& layout, int thread, int id)
    : layout_(&layout),
      thread_(thread),
      id_(id),
      title_(layout.title),
      timer_(layout.timer),
      size_(layout.at) {
  // Controls are numbered 1, 2, … in declaration order. control(number) indexes controls_ at
  // number - 1, so this order must match the layout.
  int n = 0;
  for (const ControlDecl& d : layout.controls) {
    ControlState c;
    c.number = ++n;
    c.type = d.type;
    c.decl = &d;
    c.text = d.text;
    c.enabled = !d.disabled;
    c.hidden = d.hidden;
    c.at = d.at;
    c.picture = d.picture;
    c.icon = d.icon;
    // A sheet starts on its first tab, which is what IsVisible compares tab positions against.
    if (d.type == kControlSheet) c.selection = 1;
    // Only list-like controls are seeded from items, and each item becomes a row with one cell.
    if (!d.items.empty() && (d.type == kControlDropList || d.type == kControlCombo ||
                             d.type == kControlList || d.type == kControlSpin)) {
      for (const std::string& item : d.items) c.rows.push_back({item});
    }
    // The use name is resolved once, here. Later registrations reach this control only through
    // Bind.
    if (!d.use.empty()) c.use = ResolveUse(d.use);
    controls_.push_back(std::move(c));
  }
  // Stores the 1-based number from the pointer difference. If several controls are flagged, the
  // last one wins.
  for (const ControlDecl& d : layout.controls)
    if (d.default_button)
      window_properties_[kPropDefault] = Value::Long(&d - &layout.controls[0] + 1);
  // Menu entries get -1, -2, …, which control() and HasControl map to menu_[-number - 1].
  int m = 0;
  for (const MenuDecl& d : layout.menu) {
    ControlState c;
    c.number = --m;
    c.type = kControlMenuBar;
    c.text = d.text;
    c.icon = d.icon;
    menu_.push_back(std::move(c));
  }
}

Window::~Window() = default;

// Throws invalid_argument when no layout has that name.
Window& Window::Open(std::string_view layout_name) {
  const WindowLayout* layout = FindWindowLayout(layout_name);
  if (!layout) throw std::invalid_argument("unknown window layout " + std::string(layout_name));
  return Open(*layout);
}

// The window is heap-owned by windows_, so `ref` stays valid when the vector grows. The owner is
// the scheduler's running thread, or CurrentThread() outside it.
Window& Window::Open(const WindowLayout& layout) {
  WindowSystem& ws = WindowSystem::Get();
  int thread = Scheduler::Get().OnThread() ? Scheduler::Get().Running() : CurrentThread();
  std::unique_ptr<Window> w(new Window(layout, thread, ws.NextWindowId()));
  Window& ref = *w;
  ws.windows_.push_back(std::move(w));
  ref.Display(0);  // before the backend draws: it sees the values at once
  // The open event is the first event the window's loop returns.
  ref.Enqueue({kEventOpenWindow, 0, 0, std::nullopt, {}});
  // Notify is silent until drawn_ is set, so Display(0) above sends no change notices.
  ref.drawn_ = true;
  // The backend hears of the window only once its values and first event are in place.
  if (ws.backend_) ws.backend_->WindowOpened(ref);
  return ref;
}

// Each call first finishes the previous event: DefaultProcessing runs unless EndEvent set a
// non-zero value, and a negative value also ends the loop. It returns true with event_ filled, or
// false on close, LeaveLoop, an ending scheduler, or when no scheduler thread can wait.
bool Window::WaitEvent() {
  if (event_open_) {
    event_open_ = false;
    if (end_how_ == 0) DefaultProcessing();
    if (end_how_ < 0) leave_ = true;
  }
  if (leave_) {
    leave_ = false;
    return false;
  }
  // Checks run in a fixed order: closed, leave request, queued event, accept-all step, then
  // suspend. Enqueue, LeaveLoop, Close and SelectAll wake the thread so it passes through this
  // loop again.
  for (;;) {
    if (closed_) return false;
    if (leave_) {
      leave_ = false;
      return false;
    }
    if (!queue_.empty()) {
      event_ = std::move(queue_.front());
      // Events are taken oldest first.
      queue_.erase(queue_.begin());
      break;
    }
    // Accept-all runs only while the queue is empty, so user events already queued come first.
    if (accept_all_ > 0 && NextAcceptAllStep()) {
      // Accept-all has taken the control over already; nothing for TakeOverTypedText to do.
      end_how_ = 0;
      event_open_ = true;
      return true;
    }
    if (!Scheduler::Get().OnThread()) return false;  // nobody to wait for in the main context
    if (Scheduler::Get().Ending()) return false;
    Scheduler::Get().Suspend();
  }
  end_how_ = 0;
  event_open_ = true;
  // Only a non-zero key code replaces the thread's last key.
  if (event_.keycode != 0) WindowSystem::Get().keycodes_[thread_] = event_.keycode;
  TakeOverTypedText();
  return true;
}

// Takes effect when WaitEvent is called next.
void Window::EndEvent(int how) { end_how_ = how; }

// The key code is kept per thread, shared by all of that thread's windows.
int Window::KeyCode() const { return WindowSystem::Get().KeyCode(thread_); }

void Window::SetKeyCode(int code) { WindowSystem::Get().SetKeyCode(code, thread_); }

// Applies what the event carries, on the window's own thread, before the procedure sees it.
void Window::TakeOverTypedText() {
  // A window event: the sized event brings the window's new size.
  if (event_.number == kEventSized && event_.control == 0) size_ = event_.size;
  // Window events and menu items stop here; only positive control numbers get their event data
  // applied.
  if (event_.control == 0 || !HasControl(event_.control) || event_.control < 0) return;
  ControlState& c = control(event_.control);
  switch (event_.number) {
    case kEventAccepted:
      if (IsTyped(c.type) && event_.text) {
        // On a parse failure the event turns into a rejection, and the user's text stays shown and
        // marked edited.
        if (!ParseInto(c, *event_.text)) {
          event_.number = kEventRejected;
          c.text = *event_.text;
          c.edited = true;
        }
        Notify(c.number);
      } else if (c.type == kControlCheck) {
        // Toggles: a selection of 0 becomes 1, and any other value becomes 0.
        bool on = c.selection == 0;
        c.selection = on ? 1 : 0;
        if (c.use) {
          const ControlDecl& d = *c.decl;
          if (on) {
            // With no declared value the on state writes Long 1; otherwise it writes the declared
            // text.
            c.use.set(d.value.empty() ? Value::Long(1) : Value::Text(Utf8ToCp1252(d.value)));
          } else {
            // Writes Long 0 only when both the on and off values are empty. Otherwise it writes
            // the off text, which is empty when only the on value was declared.
            c.use.set(d.off_value.empty() && d.value.empty()
                          ? Value::Long(0)
                          : Value::Text(Utf8ToCp1252(d.off_value)));
          }
        }
        Notify(c.number);
      } else if (c.type == kControlOption && event_.text) {
        // Radios are counted only if their parent is this option, in control order, giving a
        // 1-based position. Text that matches no radio leaves the selection unchanged.
        int index = 0;
        for (const ControlState& r : controls_) {
          if (r.decl->parent != c.number || r.type != kControlRadio) continue;
          ++index;
          if (r.decl->value == *event_.text) c.selection = index;
        }
        if (c.use) c.use.set(Value::Text(Utf8ToCp1252(*event_.text)));
        Notify(c.number);
      } else if (c.type == kControlDropList && event_.text) {
        // The row comes as text, and non-numeric text gives 0. The use variable is written only
        // for an in-range row that has at least one cell.
        int row = std::atoi(event_.text->c_str());
        c.selection = row;
        if (c.use && row >= 1 && row <= static_cast<int>(c.rows.size()) && !c.rows[row - 1].empty())
          c.use.set(Value::Text(Utf8ToCp1252(c.rows[row - 1][0])));
        Notify(c.number);
      }
      break;
    case kEventNewSelection:
      // A mouse choice in a combo goes to the else branch and only moves the selection.
      if (c.type == kControlCombo && event_.keycode != kKeyMouseLeft && event_.text) {
        // A keystroke in an immediate combo: its use variable follows what is typed, while the
        // entry stays as typed (and not yet accepted).
        const std::string shown = c.text;
        const bool edited = c.edited;
        // On success ParseInto replaced the text with the formatted value; restoring it keeps what
        // was typed. On failure ParseInto leaves the text untouched.
        if (ParseInto(c, *event_.text)) {
          c.text = shown;
          c.edited = edited;
        }
        Notify(c.number);
      } else if (event_.text) {
        c.selection = std::atoi(event_.text->c_str());
        Notify(c.number);
      }
      break;
    case kEventSelected:
      // Focus moves here, on the window's thread, when the Selected event is processed.
      focused_ = c.number;
      break;
    default:
      break;
  }
}

// Runs after the procedure has handled the event, unless EndEvent asked otherwise.
void Window::DefaultProcessing() {
  switch (event_.number) {
    case kEventCloseWindow:
    case kEventCloseDown:
      Close();
      break;
    case kEventAccepted: {
      StandardAction action = StandardAction::kNone;
      // Menu items take their action from the MenuDecl, and controls from their declaration.
      if (event_.control < 0) {
        if (const MenuDecl* m = MenuItem(event_.control)) action = m->action;
      } else if (HasControl(event_.control)) {
        action = control(event_.control).decl->action;
      }
      if (action == StandardAction::kClose) {
        // Close is posted, not done at once, so the procedure still sees kEventCloseWindow, and
        // that event's default processing then closes the window.
        Post(kEventCloseWindow);
      } else if (action != StandardAction::kNone && WindowSystem::Get().backend_) {
        WindowSystem::Get().backend_->RunStandardAction(*this, action);
      }
      break;
    }
    default:
      break;
  }
}

// accept_all_ is the 1-based number of the next control to visit, and 0 means off. Each call
// yields at most one event. Example with three controls where only control 2 qualifies: the first
// call skips 1 and accepts 2; the second skips 3 and emits Completed, resetting to 0; the third
// returns false.
bool Window::NextAcceptAllStep() {
  while (accept_all_ > 0 && accept_all_ <= ControlCount()) {
    ControlState& c = controls_[accept_all_ - 1];
    ++accept_all_;
    if (!c.use || !TakesInput(c.type) || !c.enabled || !IsVisible(c.number)) continue;
    event_ = {kEventAccepted, c.number, 0, std::nullopt, {}};
    if (IsTyped(c.type)) {
      // Only edited text is parsed again. A required field rejects a zero or blank use value even
      // when it was not edited.
      bool bad = c.edited && !ParseInto(c, c.text);
      if (!bad && c.decl->required && c.use.get().IsZeroOrBlank()) bad = true;
      if (bad) {
        event_.number = kEventRejected;
        accept_all_ = 0;
        focused_ = c.number;
        // A rejection stops accept-all and focuses the failing control. Notify(0) lets the backend
        // see that kPropAcceptAll is now empty.
        Notify(0);
      }
    }
    // Eligible controls that are not typed yield a plain Accepted event.
    return true;
  }
  if (accept_all_ > 0) {
    accept_all_ = 0;
    event_ = {kEventCompleted, 0, 0, std::nullopt, {}};
    Notify(0);
    return true;
  }
  return false;
}

// The UTF-8 input is converted to Windows-1252 and parsed through the picture if there is one. A
// failed parse or a refused set returns false and leaves the control unchanged. On success the
// text becomes the formatted use value, or the raw input when the control is unbound.
bool Window::ParseInto(ControlState& c, const std::string& utf8) {
  std::string typed = Utf8ToCp1252(utf8);
  Value v;
  if (!c.picture.empty()) {
    PictureInput in = ParsePictureInput(typed, c.picture);
    if (!in.ok()) return false;
    v = in.value;
  } else {
    v = Value::Text(typed);
  }
  if (c.use && !c.use.set(v)) return false;
  c.text = c.use ? FormatUse(c) : utf8;
  c.edited = false;
  return true;
}

// Uses the picture's format when one is set, otherwise plain text. The result is trimmed and
// converted back to UTF-8.
std::string Window::FormatUse(const ControlState& c) const {
  if (!c.use) return c.text;
  Value v = c.use.get();
  std::string shown = c.picture.empty() ? v.AsText() : FormatPicture(v, c.picture);
  return Cp1252ToUtf8(Trim(shown));
}

// Copies use values into controls: 0 means all controls, and negative numbers are ignored. List
// and drop-list controls are only notified; their text and rows stay as they are.
void Window::Display(int number) {
  auto show = [this](ControlState& c) {
    if (!c.use) return;
    if (c.type == kControlCheck) {
      Value v = c.use.get();
      const ControlDecl& d = *c.decl;
      // Without a declared value, any non-zero, non-blank value means on. With one, the clipped
      // text must match the declared value under CompareText.
      bool on = d.value.empty() ? !v.IsZeroOrBlank()
                                : CompareText(Clip(v.AsText()), Utf8ToCp1252(d.value)) == 0;
      c.selection = on ? 1 : 0;
    } else if (c.type == kControlOption) {
      // The selection falls back to 0 when no radio's value matches.
      std::string v(Clip(c.use.get().AsText()));
      int index = 0;
      c.selection = 0;
      for (const ControlState& r : controls_) {
        if (r.decl->parent != c.number || r.type != kControlRadio) continue;
        ++index;
        if (Utf8ToCp1252(r.decl->value) == v) c.selection = index;
      }
    } else if (c.type == kControlSheet) {
      // A sheet's use variable holds the 1-based index of its selected tab.
      c.selection = static_cast<int>(c.use.get().AsLong());
    } else if (c.type != kControlList && c.type != kControlDropList) {
      const std::string shown = FormatUse(c);
      // An immediate combo whose use variable already holds what is being typed keeps it typed.
      if (!(c.type == kControlCombo && c.edited && ImmediateCombo(c) && shown == c.text)) {
        c.text = shown;
        c.edited = false;
      }
    }
    Notify(c.number);
  };
  if (number == 0) {
    for (ControlState& c : controls_) show(c);
  } else if (HasControl(number) && number > 0) {
    show(control(number));
  }
}

// Parses every edited typed control and returns false if any fails. ParseInto comes first in the
// && so later controls are still parsed after a failure.
bool Window::Update(int number) {
  bool ok = true;
  auto take = [&](ControlState& c) {
    if (c.use && IsTyped(c.type) && c.edited) ok = ParseInto(c, c.text) && ok;
  };
  if (number == 0) {
    for (ControlState& c : controls_) take(c);
  } else if (HasControl(number) && number > 0) {
    take(control(number));
  }
  return ok;
}

void Window::Enable(int number, bool enabled) {
  if (!HasControl(number)) return;
  control(number).enabled = enabled;
  Notify(number);
}

void Window::Hide(int number, bool hidden) {
  if (!HasControl(number)) return;
  control(number).hidden = hidden;
  Notify(number);
}

// Calling this cancels any running accept-all. The backend is asked to focus the control only
// after Open and before Close.
void Window::Select(int number) {
  if (accept_all_ > 0) {
    accept_all_ = 0;
    Notify(0);
  }
  if (!HasControl(number) || number <= 0) return;
  focused_ = number;
  Enqueue({kEventSelected, number, 0, std::nullopt, {}});
  if (!drawn_ || closed_) return;
  if (WindowBackend* b = WindowSystem::Get().backend_) b->Focus(*this, number);
}

// Starts accept-all at control 1 and wakes the thread so an idle WaitEvent begins stepping.
void Window::SelectAll() {
  accept_all_ = 1;
  Notify(0);
  Scheduler::Get().Wake(thread_);
}

// Returns 0 for a number with no control.
int Window::Choice(int number) const { return HasControl(number) ? control(number).selection : 0; }

void Window::SetChoice(int number, int selection) {
  if (!HasControl(number)) return;
  control(number).selection = selection;
  Notify(number);
}

// Does not notify; call Display to show the new variable's value.
void Window::Bind(int number, UseVar use) {
  if (!HasControl(number) || number <= 0) return;
  control(number).use = std::move(use);
}

// Number 0 means window-wide alerts. Any other number goes through control(), which throws for an
// unknown control. Slot 0 takes the lowest free slot from 1: with slots {1, 2, 4} it takes 3. A
// given slot is overwritten.
void Window::Alert(int number, int keycode, int slot) {
  std::map<int, int>& alerts = number == 0 ? window_alerts_ : control(number).alerts;
  if (slot == 0) {
    slot = 1;
    while (alerts.count(slot)) ++slot;
  }
  alerts[slot] = keycode;
}

void Window::ClearAlerts(int number) {
  if (number == 0) {
    window_alerts_.clear();
  } else if (HasControl(number)) {
    control(number).alerts.clear();
  }
}

// Window-wide alerts match for every control.
bool Window::IsAlerted(int number, int keycode) const {
  for (auto& [slot, code] : window_alerts_)
    if (code == keycode) return true;
  if (number != 0 && HasControl(number))
    for (auto& [slot, code] : control(number).alerts)
      if (code == keycode) return true;
  return false;
}

// The selection is clamped to the new row count: selection 5 with 3 rows becomes 3, and an empty
// list gives 0.
void Window::SetRows(int number, std::vector<std::vector<std::string>> rows) {
  if (!HasControl(number)) return;
  ControlState& c = control(number);
  c.rows = std::move(rows);
  if (c.selection > static_cast<int>(c.rows.size())) c.selection = static_cast<int>(c.rows.size());
  Notify(number);
}

// Marks the text as not edited, so Update and UserLeave will not parse it.
void Window::SetText(int number, std::string utf8) {
  if (!HasControl(number)) return;
  ControlState& c = control(number);
  c.text = std::move(utf8);
  c.edited = false;
  Notify(number);
}

// Number 0 reads window properties: fixed cases first, then the window_properties_ map. An unset
// property gives an empty Value.
Value Window::GetProperty(int number, int property) const {
  if (number == 0) {
    switch (property) {
      case kPropText:
        return Value::Text(Utf8ToCp1252(title_));
      case kPropTimer:
        return Value::Long(timer_);
      case kPropAcceptAll:
        return Value::Text(accept_all_ > 0 ? "1" : "");
      case kPropXPos:
        return Value::Long(size_.x);
      case kPropYPos:
        return Value::Long(size_.y);
      case kPropWidth:
        return Value::Long(size_.width);
      case kPropHeight:
        return Value::Long(size_.height);
      case kPropNextField:
        // The window's next field is control 1 when any control exists.
        return Value::Long(ControlCount() > 0 ? 1 : 0);
      default: {
        auto it = window_properties_.find(property);
        return it == window_properties_.end() ? Value() : it->second;
      }
    }
  }
  if (!HasControl(number)) return Value();
  const ControlState& c = control(number);
  // Combos keep their selection start and end as properties, reading 0 when unset.
  if (c.type == kControlCombo && (property == kPropSelStart || property == kPropSelEnd)) {
    auto it = c.properties.find(property);
    return it == c.properties.end() ? Value::Long(0) : it->second;
  }
  switch (property) {
    case kPropText:
    case kPropScreenText:
      return Value::Text(Utf8ToCp1252(c.text));
    case kPropEnabled:
      return Value::Long(c.enabled ? 1 : 0);
    case kPropDisable:
      return Value::Long(c.enabled ? 0 : 1);
    case kPropHidden:
      return Value::Long(c.hidden ? 1 : 0);
    case kPropVisible:
      return Value::Long(IsVisible(number) ? 1 : 0);
    case kPropSelection:
    case kPropSelected:
    case kPropChecked:
      return Value::Long(c.selection);
    case kPropXPos:
      return Value::Long(c.at.x);
    case kPropYPos:
      return Value::Long(c.at.y);
    case kPropWidth:
      return Value::Long(c.at.width);
    case kPropHeight:
      return Value::Long(c.at.height);
    case kPropPicture:
      return Value::Text(c.picture);
    case kPropIcon:
      return Value::Text(c.icon);
    case kPropFormat: {
      auto it = c.properties.find(property);
      // A stored format overrides the declared format.
      return it != c.properties.end() ? it->second : Value::Text(c.decl ? c.decl->format : "");
    }
    case kPropTip:
    case kPropStatusText: {
      auto it = c.properties.find(property);
      if (it != c.properties.end()) return it->second;
      if (!c.decl) return Value::Text("");
      return Value::Text(Utf8ToCp1252(property == kPropTip ? c.decl->tip : c.decl->status));
    }
    case kPropNextField:
      // Gives number + 1 up to the last control, and 0 after it or for menu items.
      return Value::Long(number > 0 && number < ControlCount() ? number + 1 : 0);
    case kPropItems: {
      // A backend that draws the list says how many rows fit; headless, a row is 10 units high.
      auto it = c.properties.find(property);
      if (it != c.properties.end()) return it->second;
      // For example, height 45 gives 4 rows, and height 5 still gives 1. Non-list controls give 0.
      return Value::Long(c.type == kControlList ? std::max(1, c.at.height / 10) : 0);
    }
    case kPropDefault: {
      auto it = window_properties_.find(kPropDefault);
      // Reads 1 only for the control recorded as the window's default.
      return Value::Long(it != window_properties_.end() && it->second.AsLong() == number ? 1 : 0);
    }
    default: {
      auto it = c.properties.find(property);
      return it == c.properties.end() ? Value() : it->second;
    }
  }
}

// Mirrors GetProperty. Window text and timer go through setters that notify themselves, so they
// return early.
void Window::SetProperty(int number, int property, const Value& value) {
  if (number == 0) {
    switch (property) {
      case kPropText:
        SetTitle(Cp1252ToUtf8(value.AsText()));
        return;
      case kPropTimer:
        SetTimer(static_cast<int>(value.AsLong()));
        return;
      case kPropXPos:
        size_.x = static_cast<int>(value.AsLong());
        break;
      case kPropYPos:
        size_.y = static_cast<int>(value.AsLong());
        break;
      case kPropWidth:
        size_.width = static_cast<int>(value.AsLong());
        break;
      case kPropHeight:
        size_.height = static_cast<int>(value.AsLong());
        break;
      default:
        // Unknown window properties are stored as given; UserResize reads its size limits from
        // here.
        window_properties_[property] = value;
        break;
    }
    Notify(0);
    return;
  }
  if (!HasControl(number)) return;
  ControlState& c = control(number);
  if (c.type == kControlCombo && (property == kPropSelStart || property == kPropSelEnd)) {
    c.properties[property] = value;
    Notify(number);
    return;
  }
  switch (property) {
    case kPropText:
      c.text = Cp1252ToUtf8(value.AsText());
      c.edited = false;
      break;
    case kPropScreenText:
      // What shows changes; whether it was typed does not.
      c.text = Cp1252ToUtf8(value.AsText());
      break;
    case kPropEnabled:
      c.enabled = value.AsLong() != 0;
      break;
    case kPropDisable:
      c.enabled = value.AsLong() == 0;
      break;
    case kPropHidden:
      c.hidden = value.AsLong() != 0;
      break;
    case kPropVisible:
      c.hidden = value.AsLong() == 0;
      break;
    case kPropSelection:
    case kPropSelected:
    case kPropChecked:
      c.selection = static_cast<int>(value.AsLong());
      break;
    case kPropXPos:
      c.at.x = static_cast<int>(value.AsLong());
      break;
    case kPropYPos:
      c.at.y = static_cast<int>(value.AsLong());
      break;
    case kPropWidth:
      c.at.width = static_cast<int>(value.AsLong());
      break;
    case kPropHeight:
      c.at.height = static_cast<int>(value.AsLong());
      break;
    case kPropPicture:
      c.picture = value.AsText();
      break;
    case kPropIcon:
      c.icon = value.AsText();
      break;
    // A non-zero value makes this control the default, replacing any other. Clearing removes the
    // entry only if this control is the current default.
    case kPropDefault:
      if (value.AsLong() != 0) {
        window_properties_[kPropDefault] = Value::Long(number);
      } else if (GetProperty(number, kPropDefault).AsLong() != 0) {
        window_properties_.erase(kPropDefault);
      }
      break;
    default:
      c.properties[property] = value;
      break;
  }
  Notify(number);
}

void Window::SetTitle(std::string utf8) {
  title_ = std::move(utf8);
  Notify(0);
}

void Window::SetTimer(int hundredths) {
  timer_ = hundredths;
  Notify(0);
}

// Gives the character of the current event's key, or 0 when Ctrl or Alt is held. Letters come out
// lowercase unless Shift is held: 'A' gives 'a', and 'A' | Shift gives 'A'. Digits count only
// without Shift.
int Window::KeyChar() const {
  int code = event_.keycode;
  if (code & (kKeyCtrl | kKeyAlt)) return 0;
  int key = code & 255;
  if (key >= 'A' && key <= 'Z') return (code & kKeyShift) ? key : key - 'A' + 'a';
  // The umlaut keys give their upper-case letter's code (Windows-1252); ß has no capital.
  if (key == kKeyAe || key == kKeyOe || key == kKeyUe) return (code & kKeyShift) ? key : key + 32;
  if (key == kKeySz) return key;
  if ((key >= '0' && key <= '9' && !(code & kKeyShift)) || key == ' ') return key;
  return 0;
}

// WaitEvent returns false at its next check. The wake lets a suspended loop reach that check.
void Window::LeaveLoop() {
  leave_ = true;
  Scheduler::Get().Wake(thread_);
}

void Window::Post(int event, int number) { Enqueue({event, number, 0, std::nullopt, {}}); }
void Window::Post(WindowEvent event) { Enqueue(std::move(event)); }

// Events posted after Close are dropped. Each event wakes the owning thread.
void Window::Enqueue(WindowEvent event) {
  if (closed_) return;
  queue_.push_back(std::move(event));
  Scheduler::Get().Wake(thread_);
}

// Repeated calls do nothing. Clearing the queue and accept-all leaves WaitEvent nothing to return.
// The window stays in windows_ until CloseWindowsOf removes it.
void Window::Close() {
  if (closed_) return;
  closed_ = true;
  queue_.clear();
  accept_all_ = 0;
  if (WindowBackend* b = WindowSystem::Get().backend_) b->WindowClosed(*this);
  // Its loop (or the loop of the thread's next window) must notice.
  Scheduler::Get().Wake(thread_);
}

// Only the thread's newest open window takes input, and only while that thread is not waiting in a
// message box or popup.
bool Window::AcceptsInput() const {
  WindowSystem& ws = WindowSystem::Get();
  return !closed_ && ws.Innermost(thread_) == this && !ws.ThreadWaitsForAnswer(thread_);
}

// -1 maps to menu_[0] and 3 to controls_[2]. at() throws for anything outside, including 0, so
// callers check HasControl first.
const ControlState& Window::control(int number) const {
  if (number < 0) return menu_.at(static_cast<size_t>(-number - 1));
  return controls_.at(static_cast<size_t>(number - 1));
}

ControlState& Window::control(int number) {
  if (number < 0) return menu_.at(static_cast<size_t>(-number - 1));
  return controls_.at(static_cast<size_t>(number - 1));
}

// Number 0 is never a control.
bool Window::HasControl(int number) const {
  if (number < 0) return -number <= static_cast<int>(menu_.size());
  return number >= 1 && number <= ControlCount();
}

// Reads the layout's menu declarations, not the runtime state in menu_.
const MenuDecl* Window::MenuItem(int number) const {
  if (number >= 0 || -number > static_cast<int>(layout_->menu.size())) return nullptr;
  return &layout_->menu[static_cast<size_t>(-number - 1)];
}

// Caption-like controls have their mnemonic markers removed; entry texts are returned as stored.
std::string Window::ShownText(int number) const {
  if (!HasControl(number)) return {};
  const ControlState& c = control(number);
  if (c.type == kControlButton || c.type == kControlPrompt || c.type == kControlCheck ||
      c.type == kControlRadio || c.type == kControlTab || c.type == kControlGroup ||
      c.type == kControlOption || c.type == kControlMenuBar)
    return WithoutMnemonic(c.text);
  return c.text;
}

// Walks up through parents: a hidden ancestor hides the control, and a tab is hidden unless its
// sheet selects it. The guard stops after 64 steps if parents form a cycle. Menu items always
// count as visible.
bool Window::IsVisible(int number) const {
  if (!HasControl(number)) return false;
  if (number < 0) return true;
  int guard = 0;
  while (number > 0 && guard++ < 64) {
    const ControlState& c = control(number);
    if (c.hidden) return false;
    int parent = c.decl->parent;
    // A tab's index is its 1-based position among the tabs of the same sheet, in control order.
    if (parent > 0 && HasControl(parent) && c.type == kControlTab) {
      // A tab is shown when its sheet has it selected.
      int index = 0;
      for (const ControlState& t : controls_) {
        if (t.type != kControlTab || t.decl->parent != parent) continue;
        ++index;
        if (t.number == number) break;
      }
      if (control(parent).selection != index) return false;
    }
    number = parent;
  }
  return true;
}

// Silent before Open marks the window drawn and after Close. Number 0 stands for the whole window.
void Window::Notify(int number) {
  if (!drawn_ || closed_) return;
  if (WindowBackend* b = WindowSystem::Get().backend_) b->Changed(*this, number);
}

// An empty result means the input is allowed; otherwise it returns a message. Menu items must be
// enabled commands, and visibility is not checked for them.
std::string Window::CheckInput(int number) const {
  if (closed_) return "Das Fenster \"" + title_ + "\" ist geschlossen";
  if (!AcceptsInput()) return "Das Fenster \"" + title_ + "\" nimmt gerade keine Eingaben an";
  if (number == 0) return {};
  if (!HasControl(number))
    return "Das Fenster \"" + title_ + "\" hat kein Feld " + std::to_string(number);
  const ControlState& c = control(number);
  if (number < 0) {
    const MenuDecl* m = MenuItem(number);
    // m is non-null here: HasControl passed, and menu_ holds one entry per layout menu
    // declaration.
    if (m->submenu || m->separator)
      return "Der Menüpunkt " + std::to_string(number) + " ist kein Befehl";
    if (!c.enabled) return "Der Menüpunkt \"" + WithoutMnemonic(c.text) + "\" ist gesperrt";
    return {};
  }
  if (!IsVisible(number)) return "Feld " + std::to_string(number) + " ist nicht sichtbar";
  if (!c.enabled) return "Feld " + std::to_string(number) + " ist gesperrt";
  return {};
}

// Replaces the whole text. Moving focus first leaves the previously focused edited control, so its
// Accepted event is queued ahead of anything this call queues.
std::string Window::UserType(int number, std::string utf8) {
  std::string why = CheckInput(number);
  if (!why.empty()) return why;
  ControlState& c = control(number);
  if (!IsTyped(c.type) || (c.decl && c.decl->read_only))
    return "In Feld " + std::to_string(number) + " kann man nicht schreiben";
  if (focused_ != number) {
    if (focused_ > 0 && HasControl(focused_) && control(focused_).edited) UserLeave(focused_);
    focused_ = number;
  }
  c.text = std::move(utf8);
  c.edited = true;
  if (c.type == kControlCombo && ImmediateCombo(c)) {
    const std::string typed = Utf8ToCp1252(c.text);
    // The selection start is placed after the last character, 1-based, and end 0 means no range:
    // "abc" gives start 4.
    c.properties[kPropSelStart] = Value::Long(static_cast<int64_t>(typed.size()) + 1);
    c.properties[kPropSelEnd] = Value::Long(0);
    // Takes the key of the last typed character, which is 0 for anything other than letters,
    // digits and blank.
    int key = typed.empty() ? 0 : KeyOfCharacter(static_cast<unsigned char>(typed.back()));
    WindowSystem::Get().keycodes_[thread_] = key;
    Enqueue({kEventNewSelection, number, key, c.text, {}});
  }
  Notify(number);
  return {};
}

// Only an edited control queues Accepted with its text; the parsing happens later in
// TakeOverTypedText.
std::string Window::UserLeave(int number) {
  std::string why = CheckInput(number);
  if (!why.empty()) return why;
  ControlState& c = control(number);
  if (c.edited) {
    c.edited = false;  // taken over when the thread processes the event
    Enqueue({kEventAccepted, number, 0, c.text, {}});
  }
  return {};
}

// A press first commits a pending edit in another focused control. Menu items and buttons queue
// Accepted. A radio is reported as Accepted on its parent option, with the radio's value as the
// text.
std::string Window::UserPress(int number) {
  std::string why = CheckInput(number);
  if (!why.empty()) return why;
  if (number > 0 && focused_ > 0 && focused_ != number && HasControl(focused_) &&
      control(focused_).edited)
    UserLeave(focused_);
  if (number < 0) {
    Enqueue({kEventAccepted, number, kKeyMouseLeft, std::nullopt, {}});
    return {};
  }
  ControlState& c = control(number);
  switch (c.type) {
    case kControlButton:
    case kControlCheck:
      focused_ = number;
      Enqueue({kEventAccepted, number, kKeyMouseLeft, std::nullopt, {}});
      return {};
    case kControlRadio: {
      int option = c.decl->parent;
      if (!HasControl(option))
        return "Feld " + std::to_string(number) + " gehört zu keiner Auswahl";
      focused_ = number;
      Enqueue({kEventAccepted, option, kKeyMouseLeft, c.decl->value, {}});
      return {};
    }
    default:
      return "Feld " + std::to_string(number) + " ist keine Schaltfläche";
  }
}

// Rows are 1-based. Each choice queues NewSelection; a drop list also queues Accepted with the
// row. A combo queues Accepted with the row's first cell, which TakeOverTypedText parses as if
// typed.
std::string Window::UserChooseRow(int number, int row) {
  std::string why = CheckInput(number);
  if (!why.empty()) return why;
  ControlState& c = control(number);
  if (c.type != kControlList && c.type != kControlDropList && c.type != kControlCombo)
    return "Feld " + std::to_string(number) + " ist keine Liste";
  if (row < 1 || row > static_cast<int>(c.rows.size()))
    return "Die Liste " + std::to_string(number) + " hat keine Zeile " + std::to_string(row) +
           " (" + std::to_string(c.rows.size()) + " Zeilen)";
  focused_ = number;
  Enqueue({kEventNewSelection, number, kKeyMouseLeft, std::to_string(row), {}});
  if (c.type == kControlDropList)
    Enqueue({kEventAccepted, number, kKeyMouseLeft, std::to_string(row), {}});
  // A combo's entry takes the row's first cell, as if typed.
  if (c.type == kControlCombo) {
    const auto& cells = c.rows[static_cast<size_t>(row - 1)];
    c.edited = false;
    Enqueue({kEventAccepted, number, kKeyMouseLeft, cells.empty() ? std::string() : cells[0], {}});
  }
  return {};
}

// Tabs are counted among those whose parent is this sheet. The queued index becomes the sheet's
// selection in TakeOverTypedText.
std::string Window::UserChooseTab(int sheet, int tab) {
  std::string why = CheckInput(sheet);
  if (!why.empty()) return why;
  if (control(sheet).type != kControlSheet)
    return "Feld " + std::to_string(sheet) + " ist kein Register";
  int tabs = 0;
  for (const ControlState& t : controls_)
    if (t.type == kControlTab && t.decl->parent == sheet) ++tabs;
  if (tab < 1 || tab > tabs)
    return "Das Register " + std::to_string(sheet) + " hat keine Karte " + std::to_string(tab);
  Enqueue({kEventNewSelection, sheet, kKeyMouseLeft, std::to_string(tab), {}});
  return {};
}

// Number 0 means the focused control. The order is: move focus, edit an immediate combo on
// backspace, commit a pending edit, then alerts, Enter to the default button, double-click on a
// list, and otherwise only record the key.
std::string Window::UserKey(int keycode, int number) {
  if (number == 0) number = focused_;
  std::string why = CheckInput(number > 0 ? number : 0);
  if (!why.empty()) return why;
  if (number > 0 && number != focused_) {
    // A key pressed on another control: the focus moves there first.
    why = UserFocus(number);
    if (!why.empty()) return why;
  }
  if (keycode == kKeyBackspace && number > 0 && HasControl(number) &&
      control(number).type == kControlCombo && ImmediateCombo(control(number))) {
    ControlState& c = control(number);
    std::string text = Utf8ToCp1252(c.text);
    // Start is clamped to between 1 and length + 1. When end >= start, positions start..end
    // (inclusive, 1-based) are removed; otherwise the character before start is. "abcd" with start
    // 5, end 0 deletes 'd' and leaves start 4; start 2, end 3 deletes "bc".
    size_t start =
        static_cast<size_t>(std::max<int64_t>(1, GetProperty(number, kPropSelStart).AsLong()));
    size_t end =
        static_cast<size_t>(std::max<int64_t>(0, GetProperty(number, kPropSelEnd).AsLong()));
    start = std::min(start, text.size() + 1);
    if (end >= start) {
      text.erase(start - 1, std::min(end, text.size()) - (start - 1));
    } else if (start > 1) {
      text.erase(start - 2, 1);
      --start;
    }
    c.text = Cp1252ToUtf8(text);
    c.edited = true;
    c.properties[kPropSelStart] = Value::Long(static_cast<int64_t>(start));
    c.properties[kPropSelEnd] = Value::Long(0);
    WindowSystem::Get().keycodes_[thread_] = keycode;
    Enqueue({kEventNewSelection, number, keycode, c.text, {}});
    Notify(number);
    return {};
  }
  // Backspace is excluded so it does not commit the entry.
  if (number > 0 && HasControl(number) && control(number).edited && keycode != kKeyBackspace)
    UserLeave(number);
  // An alerted key queues only the alert event.
  if (IsAlerted(number, keycode)) {
    Enqueue({kEventAlertKey, number, keycode, std::nullopt, {}});
    return {};
  }
  if (keycode == kKeyEnter) {
    auto it = window_properties_.find(kPropDefault);
    // Enter presses the default button through UserPress, with all of its checks; with no default
    // it does nothing.
    if (it != window_properties_.end()) return UserPress(static_cast<int>(it->second.AsLong()));
    return {};
  }
  if (keycode == kKeyMouseLeft2 && number > 0 && control(number).type == kControlList) {
    Enqueue({kEventAccepted, number, keycode, std::nullopt, {}});
    return {};
  }
  // Any other key only updates the thread's key code and queues no event.
  WindowSystem::Get().keycodes_[thread_] = keycode;
  return {};
}

// Commits the previous control's edit, then queues Selected; focused_ changes only when the thread
// processes that event.
std::string Window::UserFocus(int number) {
  std::string why = CheckInput(number);
  if (!why.empty()) return why;
  if (focused_ > 0 && focused_ != number && HasControl(focused_) && control(focused_).edited)
    UserLeave(focused_);
  Enqueue({kEventSelected, number, 0, std::nullopt, {}});
  return {};
}

// The event number is passed through unchecked.
std::string Window::UserScroll(int number, int event) {
  std::string why = CheckInput(number);
  if (!why.empty()) return why;
  Enqueue({event, number, 0, std::nullopt, {}});
  return {};
}

std::string Window::UserClose() {
  std::string why = CheckInput(0);
  if (!why.empty()) return why;
  Enqueue({kEventCloseWindow, 0, 0, std::nullopt, {}});
  return {};
}

// Skips CheckInput, so focus changes reach windows that are not taking input; Enqueue still drops
// them once the window is closed.
void Window::UserActivate(bool gained) {
  Enqueue({gained ? kEventGainFocus : kEventLoseFocus, 0, 0, std::nullopt, {}});
}

// Minimums are applied before maximums, so the maximum wins when they conflict: min 300, max 200
// and width 100 give 300, then 200.
void Window::UserResize(Rect rect) {
  // The window keeps within the least and largest size the program gave it (0: no limit).
  auto limit = [this](int property) {
    auto it = window_properties_.find(property);
    return it == window_properties_.end() ? 0 : static_cast<int>(it->second.AsLong());
  };
  if (int least = limit(kPropMinWidth); least > 0) rect.width = std::max(rect.width, least);
  if (int least = limit(kPropMinHeight); least > 0) rect.height = std::max(rect.height, least);
  if (int most = limit(kPropMaxWidth); most > 0) rect.width = std::min(rect.width, most);
  if (int most = limit(kPropMaxHeight); most > 0) rect.height = std::min(rect.height, most);
  Enqueue({kEventSized, 0, 0, std::nullopt, rect});
}

// Timer ticks also bypass CheckInput.
void Window::UserTimer() { Enqueue({kEventTimer, 0, 0, std::nullopt, {}}); }

// ---- WindowSystem ----

namespace {

// Message boxes of runtime threads wait on their thread; elsewhere the previous presenter answers.
class WaitingPresenter : public MessagePresenter {
 public:
  // Every message box goes through WindowSystem::MessageBox, which decides between waiting and
  // delegating.
  int Show(const MessageRequest& request) override {
    return WindowSystem::Get().MessageBox(request);
  }
  // Uses the backend if there is one, otherwise the previous presenter; with neither, nothing
  // sounds.
  void Beep(int sound, int duration) override {
    if (WindowBackend* b = WindowSystem::Get().backend())
      b->Beep(sound, duration);
    else if (previous)
      previous->Beep(sound, duration);
  }
  MessagePresenter* previous = nullptr;
};

// The single presenter instance, which InstallPresenter chains in front of the previous one.
WaitingPresenter& Presenter() {
  static WaitingPresenter p;
  return p;
}

// Runs `f` when the scope is left, by return or by the thread being ended.
template <typename F>
class AtScopeExit {
 public:
  explicit AtScopeExit(F f) : f_(std::move(f)) {}
  // Runs f_ exactly once; copying is deleted so the action cannot run twice.
  ~AtScopeExit() { f_(); }
  AtScopeExit(const AtScopeExit&) = delete;
  AtScopeExit& operator=(const AtScopeExit&) = delete;

 private:
  F f_;
};

}  // namespace

WindowSystem::WindowSystem() {
  // When a scheduler thread ends, its windows are closed and removed from the system.
  Scheduler::Get().AddThreadEndHook([](int thread) { WindowSystem::Get().CloseWindowsOf(thread); });
}

WindowSystem& WindowSystem::Get() {
  static WindowSystem ws;
  return ws;
}

void WindowSystem::SetBackend(WindowBackend* backend) { backend_ = backend; }

// Closed windows stay in windows_ until their thread ends, so these lookups filter them out.
std::vector<Window*> WindowSystem::OpenWindows() const {
  std::vector<Window*> out;
  for (auto& w : windows_)
    if (!w->closed()) out.push_back(w.get());
  return out;
}

std::vector<Window*> WindowSystem::WindowsOf(int thread) const {
  std::vector<Window*> out;
  for (auto& w : windows_)
    if (!w->closed() && w->thread() == thread) out.push_back(w.get());
  return out;
}

// windows_ is in opening order, so walking backwards finds the thread's newest open window.
Window* WindowSystem::Innermost(int thread) const {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
    if (!(*it)->closed() && (*it)->thread() == thread) return it->get();
  return nullptr;
}

// Also finds closed windows that have not yet been removed.
Window* WindowSystem::FindWindow(int id) const {
  for (auto& w : windows_)
    if (w->id() == id) return w.get();
  return nullptr;
}

// Thread 0 means the calling thread.
void WindowSystem::EndEventLoops(int thread) {
  if (thread == 0)
    thread = Scheduler::Get().OnThread() ? Scheduler::Get().Running() : CurrentThread();
  for (Window* w : WindowsOf(thread)) w->LeaveLoop();
}

// Returns false when the thread has no open window to post to.
bool WindowSystem::Post(int event, int control, int thread) {
  if (thread == 0)
    thread = Scheduler::Get().OnThread() ? Scheduler::Get().Running() : CurrentThread();
  Window* w = Innermost(thread);
  if (!w) return false;
  w->Post(event, control);
  return true;
}

// Outside a scheduler thread it delegates to the previous presenter, or returns the default button
// when there is none. On a thread it records the wait, asks the backend, and suspends until
// Answer. If the scheduler is ending it returns the default button. end_wait clears the records on
// every exit.
int WindowSystem::MessageBox(const MessageRequest& request) {
  Scheduler& s = Scheduler::Get();
  if (!s.OnThread()) {
    MessagePresenter* p = Presenter().previous;
    return p && p != &Presenter() ? p->Show(request) : request.default_button;
  }
  Waiting w;
  w.id = ++last_request_id_;
  w.thread = s.Running();
  w.request = request;
  waiting_.push_back(w);
  // Waiting changes AcceptsInput for the thread's windows, so they are notified both before and
  // after.
  for (Window* win : WindowsOf(w.thread)) win->Notify(0);
  if (backend_) backend_->ShowMessageBox(w.id, w.thread, request);
  AtScopeExit end_wait([this, id = w.id] { EndWait(id); });
  while (!answers_.count(w.id)) {
    if (s.Ending()) return request.default_button;
    s.Suspend();
  }
  int answer = answers_[w.id];
  for (Window* win : WindowsOf(w.thread)) win->Notify(0);
  return answer;
}

// Follows the same wait protocol as MessageBox. It returns 0 outside a thread or when the
// scheduler is ending, and otherwise the backend's answer.
int WindowSystem::Popup(const std::string& menu, int x, int y) {
  Scheduler& s = Scheduler::Get();
  if (!s.OnThread()) return 0;
  Waiting w;
  w.id = ++last_request_id_;
  w.thread = s.Running();
  w.popup = true;
  w.menu = menu;
  waiting_.push_back(w);
  if (backend_) backend_->ShowPopup(w.id, w.thread, menu, x, y);
  AtScopeExit end_wait([this, id = w.id] { EndWait(id); });
  while (!answers_.count(w.id)) {
    if (s.Ending()) return 0;
    s.Suspend();
  }
  return answers_[w.id];
}

void WindowSystem::EndWait(int id) {
  // Only an unanswered request, such as one left because the thread is ending, is withdrawn from
  // the backend.
  if (!answers_.count(id) && backend_) backend_->Withdraw(id);
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                [id](const Waiting& x) { return x.id == id; }),
                 waiting_.end());
  answers_.erase(id);
}

// Returns false for an unknown id or a second answer. Otherwise it stores the answer and wakes the
// waiting thread.
bool WindowSystem::Answer(int id, int answer) {
  auto it =
      std::find_if(waiting_.begin(), waiting_.end(), [id](const Waiting& w) { return w.id == id; });
  if (it == waiting_.end() || answers_.count(id)) return false;
  answers_[id] = answer;
  Scheduler::Get().Wake(it->thread);
  return true;
}

bool WindowSystem::ThreadWaitsForAnswer(int thread) const {
  for (const Waiting& w : waiting_)
    if (w.thread == thread && !answers_.count(w.id)) return true;
  return false;
}

namespace {
int RunningThread() {
  return Scheduler::Get().OnThread() ? Scheduler::Get().Running() : CurrentThread();
}
}  // namespace

// Thread 0 means the running thread. A thread with no key recorded reads 0.
int WindowSystem::KeyCode(int thread) const {
  auto it = keycodes_.find(thread ? thread : RunningThread());
  return it == keycodes_.end() ? 0 : it->second;
}

void WindowSystem::SetKeyCode(int code, int thread) {
  keycodes_[thread ? thread : RunningThread()] = code;
}

// Nested calls are counted, and the backend hears only of changes between zero and non-zero. true,
// true, false sends SetBusy(true) once; a further false sends SetBusy(false). Surplus false calls
// stop at 0.
void WindowSystem::SetBusy(bool busy) {
  int before = busy_;
  busy_ += busy ? 1 : -1;
  if (busy_ < 0) busy_ = 0;
  if (backend_ && (before == 0) != (busy_ == 0)) backend_->SetBusy(busy_ > 0);
}

// The current presenter is remembered only if it is not this one, so installing twice keeps the
// original previous presenter and never chains to itself.
void WindowSystem::InstallPresenter() {
  MessagePresenter* current = &CurrentMessagePresenter();
  if (current != &Presenter()) Presenter().previous = current;
  SetMessagePresenter(&Presenter());
}

// Window pointers for this thread from WindowsOf, Innermost or FindWindow must not be used after
// this, because the windows are destroyed. The thread's key code is forgotten too.
void WindowSystem::CloseWindowsOf(int thread) {
  for (auto& w : windows_)
    if (w->thread() == thread) w->Close();
  windows_.erase(
      std::remove_if(windows_.begin(), windows_.end(),
                     [thread](const std::unique_ptr<Window>& w) { return w->thread() == thread; }),
      windows_.end());
  keycodes_.erase(thread);
}

// Items are separated by '|', and a part that trims to "-" is a separator and is skipped. Leading
// '~' disables an item, '+' checks it, and '-' is dropped. "~Cut|+Bold|-|Paste" gives three items.
// An empty menu gives one item with empty text.
std::vector<PopupItem> ParsePopupMenu(std::string_view menu) {
  std::vector<PopupItem> items;
  size_t start = 0;
  for (;;) {
    size_t bar = menu.find('|', start);
    std::string_view part =
        menu.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    if (Trim(part) != "-") {
      PopupItem item;
      while (!part.empty() && (part[0] == '~' || part[0] == '+' || part[0] == '-')) {
        if (part[0] == '~') item.disabled = true;
        if (part[0] == '+') item.checked = true;
        part.remove_prefix(1);
      }
      item.text = std::string(part);
      items.push_back(std::move(item));
    }
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return items;
}

}  // namespace razazo
