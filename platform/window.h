#pragma once
// The window model: windows opened from layouts, their controls, events and the runtime's window
// statements, without any toolkit. The model owns all state (controls, properties, event queues);
// a WindowBackend only draws it and feeds user input back through the User* calls, so every
// window can run headless and deterministically (HeadlessDriver, platform/headless.h) or on
// screen (the Qt backend).
//
// Threads: a window belongs to the runtime thread that opened it (platform/threads.h). A thread
// waits in Window::WaitEvent until an event arrives for its innermost open window; events for
// its other windows stay queued until their loop runs again. Everything here runs on the one
// program thread; the User* calls come from the main context (or from a test).
//
// Texts in the model (titles, control texts, screen texts, list cells) are UTF-8; values of use
// variables are runtime Values (texts in Windows-1252) and are converted with the picture.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"
#include "platform/value.h"
#include "platform/window_layout.h"

namespace razazo {

// ---- numbers of the runtime -------------------------------------------------------------

// Event numbers.
enum EventNumber : int {
  kEventNone = 0,
  kEventAccepted = 1,
  kEventNewSelection = 2,
  kEventScrollUp = 3,
  kEventScrollDown = 4,
  kEventPageUp = 5,
  kEventPageDown = 6,
  kEventScrollTop = 7,
  kEventScrollBottom = 8,
  kEventLocate = 9,
  kEventAlertKey = 15,
  kEventScrollDrag = 20,  // the thumb was dragged; the list's property kPropVScrollPos holds it
  kEventRejected = 26,
  kEventSelected = 257,  // a control got the focus
  kEventCloseWindow = 513,
  kEventCloseDown = 514,
  kEventOpenWindow = 515,
  kEventLoseFocus = 517,
  kEventGainFocus = 518,
  kEventTimer = 523,
  kEventCompleted = 549,
  kEventSized = 561,
};

// Key codes: the key's code (Windows virtual-key numbering) plus 256 Shift, 512 Ctrl, 1024 Alt;
// mouse buttons below 8, +128 when released.
enum KeyCode : int {
  kKeyMouseLeft = 1,
  kKeyMouseRight = 2,
  kKeyMouseLeft2 = 5,  // double-click
  kKeyMouseLeftUp = 129,
  kKeyMouseRightUp = 130,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeyPgUp = 33,
  kKeyPgDn = 34,
  kKeyEnd = 35,
  kKeyHome = 36,
  kKeyLeft = 37,
  kKeyUp = 38,
  kKeyRight = 39,
  kKeyDown = 40,
  kKeyInsert = 45,
  kKeyDelete = 46,
  kKeyShift = 256,
  kKeyCtrl = 512,
  kKeyAlt = 1024,
  kKeyCtrlEnter = 525,
  kKeyCtrlQuote = 734,  // Ctrl+' recalls a field's last saved value
  // The German letter keys: the Windows-1252 code of the upper-case letter (with Shift the
  // capital, without it the small letter); ß is one key without a capital.
  kKeyAe = 196,
  kKeyOe = 214,
  kKeyUe = 220,
  kKeySz = 223,
};

// Properties read and written by number (GetProperty/SetProperty). The named members of
// ControlState hold most of them; these numbers map onto them or onto the free property bag.
enum PropertyNumber : int {
  kPropText = 31000,       // caption, prompt text or the entry's screen text
  kPropEnabled = 31001,    // 1/0
  kPropHidden = 31002,     // 1/0
  kPropSelection = 31003,  // CHOICE: list row, tab number, radio number (1-based, 0 none)
  kPropTimer = 31004,      // window timer in hundredths of a second (0 off)
  kPropMinWidth = 31005,
  kPropMinHeight = 31006,
  kPropMaxWidth = 31007,
  kPropMaxHeight = 31008,
  kPropXPos = 31010,
  kPropYPos = 31011,
  kPropWidth = 31012,
  kPropHeight = 31013,
  kPropPicture = 31015,
  kPropTip = 31016,
  kPropStatusText = 31017,
  kPropChecked = 31018,    // check box state 1/0
  kPropButtonFeq = 31250,  // combo: its drop button
  kPropListFeq = 31251,    // combo: its list
  kPropMouseDownRow = 31776,
  kPropDisable = 31839,   // 1 disabled, 0 enabled (the inverse of kPropEnabled)
  kPropSelected = 31887,  // the list's selected row (1-based, 0 none); same as kPropSelection
  // A combo's caret: where the selected part of its entry text starts (1-based), and where it
  // ends (0 none). Typing in a combo puts the caret after the typed text.
  kPropSelStart = 31887,
  kPropSelEnd = 31888,
  kPropVScrollPos = 31902,  // list thumb position 0..100
  kPropDefault = 31838,     // the button Enter presses
  kPropIconize = 31849,
  kPropIcon = 31848,
  kPropImm = 31850,  // send events at once (resizing, typing)
  kPropMaximize = 31855,
  kPropFormat = 31877,  // list format: columns
  kPropTransparent = 31880,
  kPropVScroll = 31883,  // list shows its vertical scroll bar
  kPropItems = 31886,    // rows a list shows (the backend sets it; headless: height / 10)
  kPropEntryCompletion = 31889,
  kPropAcceptAll = 31898,   // non-empty while accept-all mode runs
  kPropVisible = 31911,     // 1 when shown (not hidden, and every parent shown)
  kPropScreenText = 31930,  // an entry's or combo's text as on the screen (Windows-1252)
  kPropDeferMove = 31933,   // deferred-move count (window-wide)
  kPropNextField = 32011,   // the next control number after the given one, 0 at the end
};

// ---- use variables ------------------------------------------------------------------------

// Where a control reads and writes its value: a record field or a global. Empty = none.
struct UseVar {
  std::function<Value()> get;
  std::function<bool(const Value&)> set;  // false when the value does not fit (kept as before)
  explicit operator bool() const { return static_cast<bool>(get); }
};
class RecordBuffer;
UseVar UseField(RecordBuffer& buffer, std::string_view field);  // REQUIRES: field exists
UseVar UseReal(double& var);
UseVar UseLong(int32_t& var);
UseVar UseText(std::string& var);  // Windows-1252
// Resolves a layout's `use` name when a window opens ("LOH:LBEZ" -> the global buffer's field).
// The application installs one (the data dictionary's); names it cannot resolve stay unbound
// until the procedure binds them with Window::Bind.
using UseResolver = std::function<UseVar(std::string_view name)>;
void SetUseResolver(UseResolver resolver);
// Globals by name ("RunningNet"), consulted before the resolver. Later registrations win.
void RegisterUseName(std::string name, UseVar use);
// The use variable a layout's name stands for (the names, then the resolver); empty if none.
UseVar ResolveUse(std::string_view name);

// ---- state ------------------------------------------------------------------------------

struct ListColumn {
  std::string header;
  int width = 0;
  char align = 'L';  // 'L', 'C', 'R'
};
// The list format "width align ~header~ | ...", e.g. "200L~Lohn  / Bezeichnung~|60C~Lohn /Std~".
std::vector<ListColumn> ParseListFormat(std::string_view format);

struct ControlState {
  int number = 0;
  ControlType type = kControlString;
  const ControlDecl* decl = nullptr;  // the layout's declaration (lives as long as the layout)
  std::string text;                   // caption / prompt / literal, or an entry's screen text
  bool edited = false;                // the screen text was typed and not yet taken over
  bool enabled = true;
  bool hidden = false;
  int selection = 0;
  std::vector<std::vector<std::string>> rows;  // list / drop list rows, cells in column order
  Rect at;
  std::string picture;
  std::string icon;
  UseVar use;
  std::map<int, int> alerts;        // alert slot -> key code
  std::map<int, Value> properties;  // every other property by number
};

struct WindowEvent {
  int number = kEventNone;
  int control = 0;  // 0 for window events; negative for menu items
  int keycode = 0;
  std::optional<std::string> text;  // typed text of an entry (UTF-8), carried with the event
  Rect size;                        // kEventSized: the new size
};

class Window;

// What a backend must do. Called on the program thread, from runtime threads as well as from
// the main context; a backend must not run a nested event loop inside any of these.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // Draw the window from its state (layout, controls, menu).
  virtual void WindowOpened(Window& window) = 0;
  // The window is closing; drop everything that refers to it.
  virtual void WindowClosed(Window& window) = 0;
  // Some state changed: control 0 = the window itself (title, timer, accept-all, size); a
  // negative number = a menu item; otherwise that control. Read the new state from the model.
  virtual void Changed(Window& window, int control) = 0;
  // The control was selected (SELECT): give it the focus.
  virtual void Focus(Window& window, int control) = 0;
  // A message box is waiting for an answer: show it without blocking and, when the user has
  // answered, call WindowSystem::Answer(id, button). Only the thread's own windows are blocked.
  virtual void ShowMessageBox(int id, int thread, const MessageRequest& request) = 0;
  // POPUP: `menu` is the runtime's menu text (items separated by "|", "-" a separator,
  // "~" disabled, "+" checked). Answer with WindowSystem::Answer(id, chosen item 1-based / 0).
  virtual void ShowPopup(int id, int thread, const std::string& menu, int x, int y) = 0;
  // A message box or popup that waits no more (its thread ended): take it away unanswered.
  virtual void Withdraw(int /*id*/) {}
  // A standard action of a menu item or button (print set-up, clipboard, tiling, help).
  virtual void RunStandardAction(Window& window, StandardAction action) = 0;
  virtual void Beep(int sound, int duration) = 0;
  virtual void SetBusy(bool busy) = 0;
};

// One open window. Created by Window::Open on a runtime thread; the thread runs its loop.
class Window {
 public:
  // OPEN: opens a window from a registered layout (or the given layout, which must outlive the
  // window) on the calling runtime thread, resolves the use variables, shows the use variables'
  // values (DISPLAY) and queues the open-window event. An unknown layout name is a programmer
  // error (std::invalid_argument).
  static Window& Open(std::string_view layout_name);
  static Window& Open(const WindowLayout& layout);

  // --- the event loop ---
  // ACCEPT: ends the current event (with default processing unless EndEvent said otherwise)
  // and waits for the next event of this window. Returns false when the window has closed:
  // the loop is over. Events for this window are never lost while another window of the
  // thread runs its loop; they wait here.
  bool WaitEvent();
  // Ends the current event: 0 default processing, 1 without, -1 leave the loop (the next
  // WaitEvent returns false; the window stays open until Close, which the controller calls).
  void EndEvent(int how);
  void EndLoop() { EndEvent(-1); }

  // --- the current event (EVENT, FIELD, ACCEPTED, KEYCODE) ---
  const WindowEvent& event() const { return event_; }
  int Event() const { return event_.number; }
  int Field() const { return event_.control; }
  int Accepted() const { return event_.number == kEventAccepted ? event_.control : 0; }
  // The thread's pending key code (KEYCODE): that of the last user key or mouse event.
  int KeyCode() const;
  void SetKeyCode(int code);  // SETKEYCODE; 0 clears it
  // KEYCHAR: the character of the current event's key (letters by Shift, umlauts and ß as
  // Windows-1252, digits, blank), else 0.
  int KeyChar() const;

  // --- statements on controls (control 0 = every control where that makes sense) ---
  void Display(int control = 0);  // use variable -> screen
  bool Update(int control = 0);   // screen -> use variable; false if a text did not parse
  void Enable(int control, bool enabled = true);
  void Disable(int control) { Enable(control, false); }
  void Hide(int control, bool hidden = true);
  void Unhide(int control) { Hide(control, false); }
  // SELECT (control): gives it the focus and queues the selected event; ends accept-all mode.
  void Select(int control);
  // SELECT without arguments: accept-all mode. Every enabled, visible control with a use
  // variable is taken over in order, each as an accepted event that the procedure sees; a
  // text that does not parse (or a required entry left blank or 0) raises rejected for that
  // control and ends the mode; a Select by the procedure ends it too; otherwise completed is
  // queued.
  void SelectAll();
  bool InAcceptAll() const { return accept_all_ > 0; }
  int Choice(int control) const;  // CHOICE
  void SetChoice(int control, int selection);
  int Focused() const { return focused_; }
  // Binds (or rebinds) a control's use variable.
  void Bind(int control, UseVar use);
  // Alert keys: `control` 0 alerts the key for the whole window.
  void Alert(int control, int keycode, int slot = 0);
  void ClearAlerts(int control);
  bool IsAlerted(int control, int keycode) const;
  void SetRows(int control, std::vector<std::vector<std::string>> rows);
  void SetText(int control, std::string utf8);  // caption; an entry's screen text

  // --- properties ---
  Value GetProperty(int control, int property) const;
  void SetProperty(int control, int property, const Value& value);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string utf8);
  void SetTimer(int hundredths);
  int Timer() const { return timer_; }

  // --- events to this window (POST) ---
  void Post(int event, int control = 0);
  void Post(WindowEvent event);
  // Leaves this window's loop at its next WaitEvent without closing the window (EndEventLoops
  // for every window of a thread: WindowSystem::EndEventLoops).
  void LeaveLoop();
  // Closes the window now (its loop sees WaitEvent() == false). Idempotent.
  void Close();

  // --- state for backends and drivers ---
  const WindowLayout& layout() const { return *layout_; }
  int thread() const { return thread_; }
  int id() const { return id_; }  // unique for the program run
  bool closed() const { return closed_; }
  // True when user input reaches this window: open, the innermost window of its thread and
  // the thread not waiting for a message box or popup.
  bool AcceptsInput() const;
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  // REQUIRES: 1 <= number <= ControlCount(), or a negative menu item number for MenuItem.
  const ControlState& control(int number) const;
  ControlState& control(int number);
  bool HasControl(int number) const;
  const MenuDecl* MenuItem(int number) const;
  // A control's text as a user reads it: the entry's screen text, a caption without "&".
  std::string ShownText(int number) const;
  // Shown: not hidden and every parent (tab, group, sheet) shown and, for a tab's children,
  // the tab selected.
  bool IsVisible(int number) const;
  Rect size() const { return size_; }
  void* backend_data = nullptr;  // for the backend's own per-window object (not owned)

  // --- user input, from a backend or a driver (main context) ---
  // Each checks that the window accepts input and that the control exists, is visible and
  // enabled; otherwise it changes nothing and returns a reason (German, for a test's message).
  // An empty result means done. Entry text is carried by the accepted event and taken over
  // with the picture when the thread processes it.
  // Typing; no event yet, except in a combo whose kPropImm is on: there each call is one
  // keystroke, a new-selection event with the key of the last character typed and the caret
  // after the text; when the thread takes the event, the combo's use variable gets the text
  // (the entry stays typed, so leaving it is still accepted).
  std::string UserType(int control, std::string utf8);
  std::string UserLeave(int control);  // leaving an edited entry: accepted
  std::string UserPress(int control);  // button, check, radio, menu item
  // List, drop list, combo: new selection; a drop list and a combo then take the row
  // (accepted; a combo's entry gets the row's first cell).
  std::string UserChooseRow(int control, int row);
  std::string UserChooseTab(int sheet, int tab);  // tab number 1-based among the tabs
  // 0 = the focused control. Backspace in a combo whose kPropImm is on deletes the selected
  // part of its text (or the character before the caret) and sends a new-selection event.
  std::string UserKey(int keycode, int control = 0);
  std::string UserFocus(int control);              // moves the focus: selected event
  std::string UserScroll(int control, int event);  // kEventScrollUp ... kEventScrollDrag
  std::string UserClose();                         // close box: close-window event
  void UserActivate(bool gained);                  // window focus: 518 / 517
  void UserResize(Rect rect);  // sized event, kept within kPropMin*/kPropMax* (0 none)
  void UserTimer();            // the window's timer fired

  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

 private:
  friend class WindowSystem;
  Window(const WindowLayout& layout, int thread, int id);
  void Enqueue(WindowEvent event);
  bool NextAcceptAllStep();
  void DefaultProcessing();
  void TakeOverTypedText();
  void Notify(int control);
  std::string CheckInput(int control) const;
  bool ParseInto(ControlState& c, const std::string& utf8);
  std::string FormatUse(const ControlState& c) const;

  const WindowLayout* layout_;
  int thread_;
  int id_;
  std::string title_;
  std::vector<ControlState> controls_;
  std::vector<ControlState> menu_;  // menu items' state (text, enabled), item -n at n-1
  std::vector<WindowEvent> queue_;
  WindowEvent event_;
  int end_how_ = 0;
  bool event_open_ = false;
  bool leave_ = false;
  bool closed_ = false;
  bool drawn_ = false;  // the backend has been told of the window
  int focused_ = 0;
  int accept_all_ = 0;  // next control to take over + 1 while the mode runs; 0 off
  int timer_ = 0;
  Rect size_;
  std::map<int, int> window_alerts_;
  std::map<int, Value> window_properties_;
};

// Program-wide part of the model: the backend, the open windows, message boxes and popups that
// wait on a runtime thread, POST across threads.
class WindowSystem {
 public:
  static WindowSystem& Get();

  // The backend that draws (not owned; nullptr = none, every drawing call is dropped).
  void SetBackend(WindowBackend* backend);
  WindowBackend* backend() const { return backend_; }

  // Every open window, in the order opened.
  std::vector<Window*> OpenWindows() const;
  std::vector<Window*> WindowsOf(int thread) const;
  // The thread's innermost open window (the one whose loop runs), or nullptr.
  Window* Innermost(int thread) const;
  Window* FindWindow(int id) const;

  // POST (event, control, thread): queues the event for the thread's innermost window;
  // thread 0 = the running thread. False when the thread has no open window.
  bool Post(int event, int control = 0, int thread = 0);

  // EndEventLoops: every loop of the thread (0 = the running one) ends at its next WaitEvent.
  void EndEventLoops(int thread = 0);

  // MessageBox on the running thread: the thread waits until Answer(id, button). Outside a
  // runtime thread (main context) nobody could wait, so the previous presenter answers.
  int MessageBox(const MessageRequest& request);
  // POPUP: the thread waits until Answer(id, item); returns the chosen item (0 none).
  int Popup(const std::string& menu, int x = 0, int y = 0);
  // The answer of a waiting message box or popup; false when no such request waits.
  bool Answer(int id, int answer);

  struct Waiting {
    int id = 0;
    int thread = 0;
    bool popup = false;
    MessageRequest request;  // message boxes
    std::string menu;        // popups
  };
  // Message boxes and popups that wait for an answer, oldest first.
  const std::vector<Waiting>& WaitingRequests() const { return waiting_; }
  bool ThreadWaitsForAnswer(int thread) const;

  // The pending key code (KEYCODE) of a thread (0 = the running one), and SETKEYCODE.
  int KeyCode(int thread = 0) const;
  void SetKeyCode(int code, int thread = 0);

  // Busy cursor: counted, so nested users are fine.
  void SetBusy(bool busy);

  // Installs the presenter that routes ShowMessage/Beep of runtime threads through
  // MessageBox (and to the backend); called once at start and by the headless driver.
  void InstallPresenter();

  // Called by the scheduler's end hook: closes every window of the thread.
  void CloseWindowsOf(int thread);
  int NextWindowId() { return ++last_window_id_; }

 private:
  WindowSystem();
  friend class Window;
  // Takes a message box or popup off the waiting list once its thread stops waiting; one that
  // was not answered is withdrawn from the screen.
  void EndWait(int id);
  WindowBackend* backend_ = nullptr;
  std::vector<std::unique_ptr<Window>> windows_;  // closed ones stay until their thread ends
  std::vector<Waiting> waiting_;
  std::map<int, int> answers_;
  std::map<int, int> keycodes_;  // per thread
  int last_window_id_ = 0;
  int last_request_id_ = 0;
  int busy_ = 0;
};

// Busy cursor for a scope.
class BusyCursor {
 public:
  BusyCursor() { WindowSystem::Get().SetBusy(true); }
  ~BusyCursor() { WindowSystem::Get().SetBusy(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// One choosable item of a POPUP menu text ("&Neu|-|~&Löschen|+Liste"): separators ("-") are no
// items, "~" marks a disabled item and "+" a checked one. Items are numbered from 1 in order.
struct PopupItem {
  std::string text;  // as written, "&" included (UTF-8)
  bool disabled = false;
  bool checked = false;
};
std::vector<PopupItem> ParsePopupMenu(std::string_view menu);

// POPUP on the running thread.
inline int Popup(const std::string& menu, int x = 0, int y = 0) {
  return WindowSystem::Get().Popup(menu, x, y);
}

}  // namespace razazo
