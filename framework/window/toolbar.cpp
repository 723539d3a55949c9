/*
 * Keeps a list of targets keyed by id and one current id. AddTarget fills the list, creating it on
 * first use, and SelectTarget chooses the current target. ShowTarget and HandleToolbarButton
 * forward to the current target only. ReleaseToolbar drops the list, after which Find returns
 * nullptr and every forwarding call does nothing.
 */
#include "framework/window/toolbar.h"

namespace razazo {

void ToolbarDispatcher::InitToolbar() {
  TARGETS = std::make_unique<std::vector<Target>>();
  current_ = 0;
}

ToolbarDispatcher::Target* ToolbarDispatcher::Find(int32_t id) {
  if (!TARGETS) return nullptr;
  for (Target& t : *TARGETS)
    if (t.ID == id) return &t;
  return nullptr;
}

void ToolbarDispatcher::AddTarget(int32_t id, ToolbarTarget& target) {
  if (!TARGETS) InitToolbar();
  if (Target* t = Find(id)) {
    t->OBJECT = &target;
    return;
  }
  TARGETS->push_back({id, &target});
}

void ToolbarDispatcher::SelectTarget(int32_t id) {
  if (!HasTargets()) return;
  if (id != 0) {
    Target* t = Find(id);
    if (!t) return;
    current_ = id;
    t->OBJECT->TakeToolbar();
    return;
  }
  Target* chosen = nullptr;
  for (Target& t : *TARGETS)
    if (t.OBJECT->WantsToolbar()) chosen = &t;
  if (chosen) {
    current_ = chosen->ID;
    chosen->OBJECT->TakeToolbar();
  }
}

void ToolbarDispatcher::ShowTarget() {
  if (Target* t = Find(current_)) t->OBJECT->DisplayButtons();
}

void ToolbarDispatcher::ReleaseToolbar() {
  TARGETS.reset();
  current_ = 0;
}

void ToolbarDispatcher::HandleToolbarButton(int button, int32_t& navigation_request) {
  if (!HasTargets()) return;
  if (Target* t = Find(current_)) t->OBJECT->HandleButton(button, navigation_request);
}

ToolbarDispatcher& FrameToolbar() {
  static ToolbarDispatcher toolbar;
  return toolbar;
}

}  // namespace razazo
