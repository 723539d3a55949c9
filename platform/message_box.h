#pragma once
// The runtime's message box as an interface: the calculation engine, the error manager and the
// windows show every message through it. The GUI draws it; tests and the command line record it.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace razazo {

// Button set bits and the button a box returns.
enum MessageButton : int {
  kButtonOk = 1,
  kButtonYes = 2,
  kButtonNo = 4,
  kButtonAbort = 8,
  kButtonRetry = 16,
  kButtonIgnore = 32,
  kButtonCancel = 64,
};

enum class MessageIcon { kNone, kInformation, kExclamation, kQuestion, kHand };

// A message as shown. Texts are UTF-8 (they meet the screen); "|" breaks a line.
struct MessageRequest {
  std::string text;
  std::string title;
  MessageIcon icon = MessageIcon::kNone;
  int buttons = kButtonOk;
  int default_button = kButtonOk;
  // The program's own buttons ("&JA", "&NEIN"): when given they replace `buttons`, the box
  // returns the 1-based number of the one pressed and `default_button` is such a number.
  std::vector<std::string> button_texts;
};

// The buttons a box shows, in order, with the answer each returns: the program's own texts, or
// the German texts of the standard buttons ("OK", "&Ja", "&Nein", "Abbrechen", ...).
std::vector<std::pair<std::string, int>> MessageButtons(const MessageRequest& request);

// MessageBox with the program's own button texts; returns the 1-based number pressed.
int ShowMessageButtons(const std::string& text, const std::string& title, MessageIcon icon,
                       std::vector<std::string> buttons, int default_number = 1);

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Shows the box and returns the button pressed (one of the bits of request.buttons).
  virtual int Show(const MessageRequest& request) = 0;
  // The runtime's BEEP (sound number, duration); silent by default.
  virtual void Beep(int /*sound*/, int /*duration*/) {}
};

// The presenter in use; never null (until one is set, messages go to standard error and the
// default button answers).
// The caller keeps ownership of what it sets; set nullptr to go back to the default.
MessagePresenter& CurrentMessagePresenter();
void SetMessagePresenter(MessagePresenter* presenter);

// MessageBox and BEEP of the runtime, through the current presenter.
int ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                int buttons = kButtonOk, int default_button = kButtonOk);
void Beep(int sound = 0, int duration = 0);

// Records every message and answers from a script of buttons (or the default button when the
// script is empty). Used by the command line and by tests.
class RecordingPresenter : public MessagePresenter {
 public:
  struct Shown {
    MessageRequest request;
    int answer;
  };
  int Show(const MessageRequest& request) override;
  void Beep(int sound, int duration) override { beeps.push_back({sound, duration}); }
  void Answer(int button) { script.push_back(button); }

  std::vector<Shown> shown;
  std::vector<std::pair<int, int>> beeps;
  std::deque<int> script;
};

// Installs a presenter for the lifetime of the guard and puts the previous one back.
class ScopedMessagePresenter {
 public:
  explicit ScopedMessagePresenter(MessagePresenter& p);
  ~ScopedMessagePresenter();
  ScopedMessagePresenter(const ScopedMessagePresenter&) = delete;
  ScopedMessagePresenter& operator=(const ScopedMessagePresenter&) = delete;

 private:
  MessagePresenter* previous_;
};

}  // namespace razazo
