/*
 * Keeps a popup menu's items in POPUPITEMS and turns them into the runtime's POPUP string and
 * back. Items are added with prefix flags parsed off their text, and MakeName gives each a unique
 * name. BuildMenuString first brings mimicking items in line with their buttons. AskPopup maps the
 * chosen number back to an item and posts its event to MYTHREAD. InitPopup sets that thread, and
 * AppendItem calls it when no list exists yet.
 */
#include "framework/window/popup_menu.h"

#include "platform/runtime_thread.h"
#include "platform/window.h"

namespace razazo {
namespace {

bool IsSeparator(const PopupMenu::Item& item) { return item.TEXT == "-"; }

}  // namespace

void PopupMenu::InitPopup() {
  POPUPITEMS = std::make_unique<std::vector<Item>>();
  CLEARKEYCODE = 1;
  // Events of chosen items go to the thread that created the list, not to whichever thread later
  // shows the menu.
  MYTHREAD = CurrentThread();
}

void PopupMenu::ReleasePopup() { POPUPITEMS.reset(); }

std::string PopupMenu::MakeName(std::string_view text) const {
  std::string base;
  if (text == "-") {
    base = "Separator";
  } else {
    for (char c : text)
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
        base += c;
  }
  std::string name = base;
  // Clashes get a number: a third "&Neu" tries "Neu" and "Neu1" before taking "Neu2".
  for (int n = 1; FindItem(name); ++n) name = base + std::to_string(n);
  return name;
}

std::string PopupMenu::AppendItem(std::string_view text) {
  if (!POPUPITEMS) InitPopup();
  Item item;
  item.NAME = MakeName(text);
  if (text != "-") {
    // Flags may be stacked, so "~+Bold" is disabled and checked with the text "Bold"; a lone "-"
    // skips this and stays a separator.
    while (!text.empty() && (text[0] == '~' || text[0] == '+' || text[0] == '-')) {
      if (text[0] == '~') item.DISABLED = 1;
      if (text[0] == '+') item.CHECK = 1;
      if (text[0] == '-') item.CHECK = 2;
      text.remove_prefix(1);
    }
  }
  item.TEXT = std::string(text);
  POPUPITEMS->push_back(item);
  return item.NAME;
}

std::string PopupMenu::AppendEventItem(std::string_view text, uint16_t event, int16_t control) {
  // The lookup is by name, so a text equal to an existing item's name reuses that item instead of
  // adding one.
  Item* item = Find(text);
  if (!item) item = Find(AppendItem(text));
  item->CONTROLID = control;
  item->EVENT = event;
  item->MIMICMODE = 0;
  item->ONTOOLBOX = 1;
  return item->NAME;
}

std::string PopupMenu::AppendMirrorItem(std::string_view text, std::string_view mimic_text,
                                        int16_t control) {
  std::string name = AppendEventItem(text, kEventAccepted, control);
  Item* item = Find(name);
  item->TEXT = std::string(mimic_text);
  item->MIMICMODE = 1;
  item->ONTOOLBOX = 1;
  return name;
}

PopupMenu::Item* PopupMenu::Find(std::string_view name) {
  // One search serves both the const and the mutable lookup.
  return const_cast<Item*>(FindItem(name));
}

const PopupMenu::Item* PopupMenu::FindItem(std::string_view name) const {
  if (!POPUPITEMS) return nullptr;
  for (const Item& item : *POPUPITEMS)
    if (item.NAME == name) return &item;
  return nullptr;
}

void PopupMenu::SetItemEnabled(std::string_view name, bool enabled) {
  Item* item = Find(name);
  if (item && !IsSeparator(*item)) item->DISABLED = enabled ? 2 : 1;
}

void PopupMenu::SetItemChecked(std::string_view name, bool checked) {
  Item* item = Find(name);
  if (item && !IsSeparator(*item)) item->CHECK = checked ? 1 : 2;
}

void PopupMenu::SetItemImage(std::string_view name, std::string_view icon) {
  Item* item = Find(name);
  if (item && !IsSeparator(*item)) item->ICON = std::string(icon);
}

void PopupMenu::RemoveItem(std::string_view name) {
  if (!POPUPITEMS) return;
  std::erase_if(*POPUPITEMS, [&](const Item& item) { return item.NAME == name; });
}

void PopupMenu::Synchronise(Item& item, Window& window) {
  if (!item.MIMICMODE || !window.HasControl(item.CONTROLID)) return;
  const ControlState& button = window.control(item.CONTROLID);
  // The button's text replaces an empty text or one starting with "!"; a "!" left over, when the
  // button has no text, is dropped, so "!Ändern" shows "Ändern".
  if (!button.text.empty() && (item.TEXT.empty() || item.TEXT[0] == '!')) item.TEXT = button.text;
  if (!item.TEXT.empty() && item.TEXT[0] == '!') item.TEXT.erase(0, 1);
  // The button's state is read on every display, so the item follows it as it changes.
  item.DISABLED = button.enabled ? 2 : 1;
  if (item.ICON.empty()) item.ICON = button.icon;
}

std::string PopupMenu::BuildMenuString(Window& window) {
  std::string menu;
  if (!POPUPITEMS) return menu;
  for (size_t i = 0; i < POPUPITEMS->size(); ++i) {
    Item& item = (*POPUPITEMS)[i];
    if (i > 0) menu += '|';
    if (IsSeparator(item)) {
      menu += '-';
      continue;
    }
    Synchronise(item, window);
    // Flags come back in the same prefix form AppendItem parses, for example "Neu|-|~+Ändern".
    if (item.DISABLED == 1) menu += '~';
    if (item.CHECK == 1) menu += '+';
    if (item.CHECK == 2) menu += '-';
    menu += item.TEXT;
  }
  return menu;
}

std::string PopupMenu::AskPopup(Window& window, int x, int y) {
  if (!POPUPITEMS || POPUPITEMS->empty()) return {};
  std::string menu = BuildMenuString(window);
  int chosen = Popup(menu, x, y);
  if (chosen <= 0) return {};
  // POPUP numbers items from 1 and skips separators: with Neu, -, Ändern, a choice of 2 is Ändern.
  int n = 0;
  for (const Item& item : *POPUPITEMS) {
    if (IsSeparator(item)) continue;
    if (++n != chosen) continue;
    LASTSELECTION = item.NAME;
    if (item.EVENT != 0 || item.MIMICMODE) {
      WindowSystem& ws = WindowSystem::Get();
      // When CLEARKEYCODE is set, the pending key code is cleared before the event is posted.
      if (CLEARKEYCODE) ws.SetKeyCode(0, MYTHREAD);
      ws.Post(item.MIMICMODE ? static_cast<int>(kEventAccepted) : item.EVENT, item.CONTROLID,
              MYTHREAD);
    }
    return item.NAME;
  }
  return {};
}

}  // namespace razazo
