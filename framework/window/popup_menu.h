#pragma once
// The popup menu of a list (and of other windows): a list of items, each of which either posts an
// event to a control or mimics a button of the window: choosing it presses the button, and the
// item shows the button's own text and is disabled while the button is. Items are addressed by a
// name made from their text ("&Ändern" is "ndern", a second "&Neu" "Neu1").
//
// Texts are UTF-8, as the window's control texts are. The menu is shown with the runtime's POPUP
// (platform/window.h Popup), which takes items separated by "|", "-" for a separator, "~" for a
// disabled and "+" for a checked item; it knows no icons and no submenus, so the menu hands it
// neither.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace razazo {

class Window;

class PopupMenu {
 public:
  struct Item {
    int16_t CONTROLID = 0;
    uint16_t DEPTH = 1;
    uint16_t EVENT = 0;     // posted to CONTROLID when chosen (0 = none)
    uint8_t MIMICMODE = 0;  // 1: mimics the button CONTROLID
    uint8_t DISABLED = 0;   // 0 not yet known (taken from the button), 1 disabled, 2 enabled
    uint8_t CHECK = 0;      // 0 no check mark, 1 checked, 2 unchecked
    uint8_t ONTOOLBOX = 0;
    std::string ICON;
    std::string NAME;
    std::string TEXT;  // for a mimicking item a leading "!": the button's text when it has one
  };

  PopupMenu() = default;
  virtual ~PopupMenu() = default;
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // Creates the item list; events are posted to the calling runtime thread.
  void InitPopup();
  void ReleasePopup();

  // Adds an item at the end ("-" is a separator; leading "~" disabled, "+" checked, "-"
  // unchecked); returns its name.
  std::string AppendItem(std::string_view text);
  // An item that presses the button `control`; `mimic_text` is shown ("!" first: the button's
  // own text when it has one).
  std::string AppendMirrorItem(std::string_view text, std::string_view mimic_text, int16_t control);
  // The item of that name (added from `text` when there is none) posts `event` to `control`.
  std::string AppendEventItem(std::string_view text, uint16_t event, int16_t control);
  void SetItemEnabled(std::string_view name, bool enabled);
  void SetItemChecked(std::string_view name, bool checked);
  void SetItemImage(std::string_view name, std::string_view icon);
  void RemoveItem(std::string_view name);
  size_t ItemCount() const { return POPUPITEMS ? POPUPITEMS->size() : 0; }
  const Item* FindItem(std::string_view name) const;

  // The menu text for POPUP, with every mimicking item first brought in line with its button
  // in `window`.
  std::string BuildMenuString(Window& window);
  // Shows the menu on the running thread and waits for the user. Returns the chosen item's name
  // ("" when nothing was chosen, and then nothing is posted); a chosen item's event (the
  // accepted event for a mimicking one) is posted to its control.
  std::string AskPopup(Window& window, int x = 0, int y = 0);

  // The name an item of this text gets: its letters A-Z, a-z, digits and "_", made unique.
  std::string MakeName(std::string_view text) const;

  uint8_t CLEARKEYCODE = 1;
  std::string LASTSELECTION;
  std::unique_ptr<std::vector<Item>> POPUPITEMS;
  int MYTHREAD = 0;

 private:
  Item* Find(std::string_view name);
  void Synchronise(Item& item, Window& window);
};

}  // namespace razazo
