#include "platform/message_box.h"

namespace razazo {
namespace {

RecordingPresenter& DefaultPresenter() {
  static RecordingPresenter p;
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
  return CurrentMessagePresenter().Show({text, title, icon, buttons, default_button});
}

void Beep(int sound, int duration) { CurrentMessagePresenter().Beep(sound, duration); }

int RecordingPresenter::Show(const MessageRequest& request) {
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
