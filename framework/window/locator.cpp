/*
 * Connects a browse list's typing to its step locator. ArmLocatorKeys makes the character keys
 * alert keys of the list, and HandleLocatorKey reads the current event's key. TakeCharacter then
 * moves the list one row and either stays there or puts the character into the free key element
 * for the list to search by. STEPPED tells the list which of the two happened.
 */
#include "framework/window/locator.h"

#include <string>

#include "framework/window/browse_list.h"
#include "framework/window/scroll_step.h"

namespace razazo {
namespace {

// Alert slots of the character keys on the list (below the list's own 248..255).
constexpr int kFirstCharacterSlot = 100;

}  // namespace

void Locator::InitLocator(BrowseList& browse, int32_t control, ValueRef free_element,
                          uint8_t nocase) {
  VIEWMANAGER = &browse;
  CONTROL = control;
  FREEELEMENT = std::move(free_element);
  NOCASE = nocase;
}

void Locator::ArmLocatorKeys() {
  Window* w = VIEWMANAGER ? VIEWMANAGER->window() : nullptr;
  if (!w || !w->HasControl(VIEWMANAGER->LISTCONTROL)) return;
  // Each key takes the next slot: 26 letters twice, three umlauts twice, ß, ten digits and the
  // blank use 70 slots, 100 to 169.
  int slot = kFirstCharacterSlot;
  auto arm = [&](int code) { w->Alert(VIEWMANAGER->LISTCONTROL, code, slot++); };
  for (int c = 'A'; c <= 'Z'; ++c) {
    arm(c);
    arm(c + kKeyShift);
  }
  for (int c : {kKeyAe, kKeyOe, kKeyUe}) {
    arm(c);
    arm(c + kKeyShift);
  }
  arm(kKeySz);
  for (int c = '0'; c <= '9'; ++c) arm(c);
  arm(' ');
}

uint8_t Locator::HandleLocatorKey() {
  Window* w = VIEWMANAGER ? VIEWMANAGER->window() : nullptr;
  return TakeCharacter(w ? w->KeyChar() : 0);
}

uint8_t Locator::TakeCharacter(int c) {
  STEPPED = 0;
  if (c == 0 || !VIEWMANAGER) return 0;
  uint8_t answer = 0;
  // The step comes first, so the comparison below sees the row just read.
  if (VIEWMANAGER->RowCount() > 0) {
    VIEWMANAGER->ScrollByRow(kEventScrollDown);
    VIEWMANAGER->RowToBuffer();
    answer = 1;
  }
  std::string typed(1, static_cast<char>(c));
  std::string current = FREEELEMENT.Get().AsText();
  std::string first = current.substr(0, 1);
  if (NOCASE) {
    typed = KeyCaseText(typed);
    first = KeyCaseText(first);
  }
  // The same character again: stay on the next record, which still begins with it.
  if (first == typed) {
    STEPPED = answer;
    return answer;
  }
  // Otherwise the list searches by the single character, as when S is typed on a run of M rows;
  // this returns 1 even when the list has no rows.
  FREEELEMENT.Set(Value::Text(std::string(1, static_cast<char>(c))));
  return 1;
}

void Locator::EnableControl(bool rows) {
  Window* w = VIEWMANAGER ? VIEWMANAGER->window() : nullptr;
  if (w && CONTROL && w->HasControl(CONTROL))
    w->SetProperty(CONTROL, kPropDisable, Value::Long(rows ? 0 : 1));
}

}  // namespace razazo
