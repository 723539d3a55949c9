/*
 * Routes every runtime message box and beep through one global presenter pointer. When none is
 * set, a console presenter writes the message to standard error and returns the default button.
 * ShowMessage and ShowMessageButtons only build a MessageRequest and hand it to whichever
 * presenter is current, and MessageButtons turns a request into the ordered buttons with their
 * answers. RecordingPresenter answers from a queue. ScopedMessagePresenter swaps the pointer for
 * its lifetime and restores the one it found, so nested guards have to end in reverse order.
 */
#include "platform/message_box.h"

#include <cstdio>

namespace razazo {
namespace {

// Where no window system is installed (the command line), a message must not vanish: it goes
// to standard error, "|" as line breaks, and the default button answers.
class ConsolePresenter : public MessagePresenter {
 public:
  int Show(const MessageRequest& request) override {
    std::string text = request.text;
    for (char& c : text)
      if (c == '|') c = '\n';
    // Title and text share one output line, so a text "A|B" with title "Fehler" prints "Fehler: A"
    // and then "B" on the next line.
    std::fprintf(stderr, "%s: %s\n", request.title.c_str(), text.c_str());
    return request.default_button;
  }
};

MessagePresenter& DefaultPresenter() {
  // A function-local static, so the console presenter exists before any SetMessagePresenter call
  // and the reference stays valid.
  static ConsolePresenter p;
  return p;
}
MessagePresenter* g_presenter = nullptr;

}  // namespace

MessagePresenter& CurrentMessagePresenter() {
  return g_presenter ? *g_presenter : DefaultPresenter();
}

void SetMessagePresenter(MessagePresenter* presenter) { g_presenter = presenter; }

int ShowMessage(const std::string& text, const std::string& title, MessageIcon icon, int buttons,
                int default_button) {
  // The empty braces leave button_texts empty, so the answer is one of the standard button bits.
  return CurrentMessagePresenter().Show({text, title, icon, buttons, default_button, {}});
}

std::vector<std::pair<std::string, int>> MessageButtons(const MessageRequest& request) {
  std::vector<std::pair<std::string, int>> out;
  if (!request.button_texts.empty()) {
    for (size_t i = 0; i < request.button_texts.size(); ++i)
      out.emplace_back(request.button_texts[i], static_cast<int>(i) + 1);
    return out;
  }
  // The table order, not the bit values in `buttons`, fixes the order shown. Abort and Cancel
  // differ only by the "&".
  static const std::pair<int, const char*> kStandard[] = {{kButtonOk, "OK"},
                                                          {kButtonYes, "&Ja"},
                                                          {kButtonNo, "&Nein"},
                                                          {kButtonAbort, "&Abbrechen"},
                                                          {kButtonRetry, "&Wiederholen"},
                                                          {kButtonIgnore, "&Ignorieren"},
                                                          {kButtonCancel, "Abbrechen"}};
  for (auto [bit, text] : kStandard)
    if (request.buttons & bit) out.emplace_back(text, bit);
  return out;
}

int ShowMessageButtons(const std::string& text, const std::string& title, MessageIcon icon,
                       std::vector<std::string> buttons, int default_number) {
  // kButtonOk only matters when `buttons` is empty, because MessageButtons ignores the mask once
  // texts are given.
  MessageRequest r{text, title, icon, kButtonOk, default_number, std::move(buttons)};
  return CurrentMessagePresenter().Show(r);
}

void Beep(int sound, int duration) { CurrentMessagePresenter().Beep(sound, duration); }

int RecordingPresenter::Show(const MessageRequest& request) {
  // Each Show takes one scripted answer off the front. With the queue empty the default answers,
  // and either way the request and its answer are recorded.
  int answer = request.default_button;
  if (!script.empty()) {
    answer = script.front();
    script.pop_front();
  }
  shown.push_back({request, answer});
  return answer;
}

ScopedMessagePresenter::ScopedMessagePresenter(MessagePresenter& p) : previous_(g_presenter) {
  g_presenter = &p;
}
ScopedMessagePresenter::~ScopedMessagePresenter() { g_presenter = previous_; }

}  // namespace razazo
