#pragma once
// The step locator: a typed character moves a browse list to the first record whose free key
// element begins at or after that character. Pressing the same character again steps to the next
// record while it still begins with it, and back to the first such record when it does not.
// A browse list refers to one locator per sort order (SortOrder::LOCATOR); the window procedure
// owns the locators and must keep them alive as long as the list.
#include <cstdint>

#include "framework/data/field_pairs.h"

namespace razazo {

class BrowseList;

class Locator {
 public:
  Locator() = default;
  virtual ~Locator() = default;
  Locator(const Locator&) = delete;
  Locator& operator=(const Locator&) = delete;

  // REQUIRES: `browse` outlives the locator; `free_element` is the free key element of the
  // order the locator is set on (SortOrder::FREEELEMENT's field), never a field a range fixes.
  void InitLocator(BrowseList& browse, int32_t control, ValueRef free_element, uint8_t nocase);

  // --- Virtual operations, in slot order --------------------------------------------------
  virtual void ResetLocator() {}
  virtual void RefreshLocator() {}
  virtual void ShowLocator() {}
  // The character keys (letters and umlauts with and without Shift, ß, digits, blank) become
  // alert keys of the list, so that typing on the list reaches the locator.
  virtual void ArmLocatorKeys();
  // A control of the locator's own was accepted: the step locator has none (0).
  virtual uint8_t HandleLocatorControl() { return 0; }
  // The alert key of the current event (its KEYCHAR). 1: the free element holds the value to
  // position on (the list then positions and reloads); 0: the key is not the locator's.
  virtual uint8_t HandleLocatorKey();
  virtual void UpdateLocator() { ShowLocator(); }

  // HandleLocatorKey for a character (Windows-1252); 0 is no character.
  uint8_t TakeCharacter(int c);
  // The locator's control follows whether the list has rows.
  void EnableControl(bool rows);

  BrowseList* VIEWMANAGER = nullptr;
  int32_t CONTROL = 0;
  ValueRef FREEELEMENT;
  uint8_t NOCASE = 0;
  // The last key stepped to the next row, which already begins with the character: the list
  // stays on that row instead of searching by value (which would find the first of equal
  // values again and never get past them).
  uint8_t STEPPED = 0;
};

}  // namespace razazo
