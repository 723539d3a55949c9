#pragma once
// BrowseList shows the records of a view in a list control one screenful at a time. It keeps in
// its queue only as many rows as the list shows (kPropItems), reads further records from the view
// as the user scrolls, keeps the selected record in the record buffers, jumps by typed characters
// (a Locator per order) and by the scroll thumb (a ScrollStep per order), and calls the window's
// update form for insert, change and delete (WindowController::CallUpdate), reloading itself
// around the result so that the selected record stays on its screen row where it can
// (RETAINROW).
//
// A window procedure sets it up in its Setup, in this order (after the base Setup, which made
// the controller's queues): Setup with the list control, the controller, the primary file's
// relation manager and the view; AddListOrder per sort order (with its ranges, SetLocator and
// AddResetField); AddField for every column and AddHiddenField for every further field a row
// carries; then, after the window is open, INSERTCONTROL / CHANGECONTROL / DELETECONTROL /
// ASKPROCEDURE and the controller's ArmKeys. The controller drives it through WindowBrowse.
//
// Ownership: the list owns its orders (SORT), row queue, field pairs and popup menu; locators,
// scroll steps, the view, the relation manager and the controller are referred to and must
// outlive the list (or its Shutdown, which the controller's Teardown runs).
//
// A locator or the thumb writes only the order's free key element, and only when the order has
// one (HasFreeElement): on an order whose every key component a range fixes, typing and thumb
// drags by value do nothing, so a linking field is never overwritten.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/data/field_pairs.h"
#include "framework/data/view_manager.h"
#include "framework/window/popup_menu.h"
#include "framework/window/window_controller.h"
#include "platform/picture.h"

namespace razazo {

class Locator;
class ScrollStep;

class BrowseList : public ViewManager, public WindowBrowse {
 public:
  // One row of LISTQUEUE: the value of every field pair's view field, and where the record lies.
  struct Row {
    std::vector<Value> cells;
    std::string position;
  };
  // How a field pair shows in the list: shown columns in the order added.
  struct Column {
    bool shown = true;
    std::string picture;
    std::optional<Picture> parsed;
  };
  // Directions of ReadPage.
  enum Direction : uint8_t { ReadUpwards = 1, ReadDownwards = 2 };
  // Modes of ReloadRows.
  enum ReloadMode : uint8_t { AroundRows = 1, FromViewPosition = 2 };

  BrowseList() = default;
  ~BrowseList() override;

  // --- Set-up -------------------------------------------------------------------------------
  // Stores the list control, the controller, the primary file and the view; creates the orders,
  // field pairs, row queue and popup menu; registers with the controller (AddBrowse: select mode
  // when the window was called with request 4, and then the primary record buffer is saved
  // until the window closes).
  // REQUIRES: the controller's base Setup has run; the relation manager is open.
  void Setup(int32_t list_control, WindowController& window, RelationManager& primary, View& view);
  // Adds a sort order over key `key` (0-based key index of the primary file's layout; -1 record
  // order) with a scroll step (or nullptr) and makes it current. Returns its number (1-based).
  int AddListOrder(ScrollStep* step, int key);
  // The locator of the current order.
  void SetLocator(Locator& locator);
  // A column shown with `picture` ("s20", "n10.`2"); its value is the view field's.
  void AddField(ValueRef view_field, std::string picture);
  // A field each row carries without showing it (RowToBuffer puts it back).
  void AddHiddenField(ValueRef view_field);
  // A field whose change reloads the list (the current order's RESETS).
  void AddResetField(ValueRef watched);

  // --- Virtual operations, in slot order after the view manager's ----------------------------
  virtual uint8_t RequestUpdate(uint8_t request);
  virtual uint8_t RequestInPlaceEdit(uint8_t request);
  virtual void ReadPage(uint8_t direction);
  virtual void ReloadAfterUpdate(uint8_t& request, uint8_t response);
  virtual void ReloadAtFreeElement();
  virtual void ReloadAtRecord();
  virtual void RefreshThumbRange();
  virtual void ReloadRows(uint8_t mode);
  virtual bool ApplyOrderChoice(uint8_t force);
  virtual void ScrollToEnd(int32_t event);
  virtual void ScrollByRow(int32_t event);
  virtual void ScrollByPage(int32_t event);
  void ArmKeys() override;
  virtual void FillRow();
  virtual bool SelectOrder(int order, uint8_t force);
  virtual void HandleEvent();
  virtual int HandleKey();
  virtual void ApplyQueryForm() {}
  virtual void HandleRowChange();
  virtual void HandleScroll(int32_t event);
  virtual void HandleNavigation(int32_t code);
  virtual void RowToBuffer();
  virtual void RereadSelected();
  void RedrawControls() override;

  // Overrides of the view manager: the watched fields come back after the end of the data; a
  // fatal read closes the window.
  Severity Next() override;
  Severity Previous() override;
  void Shutdown() override;

  // Whether the list must reload: the rows the control shows, the range or a watched field
  // changed. When yes, a load is pending until the next Refresh.
  bool NeedsReload();

  // --- WindowBrowse -------------------------------------------------------------------------
  void SetSelecting(bool on) override { SELECTING = on ? 1 : 0; }
  Severity TakeEvent() override;
  bool NeedsRefresh() override { return NeedsReload(); }
  void ApplySortOrder(int force) override { ApplyOrderChoice(static_cast<uint8_t>(force)); }
  void UpdateBuffer() override { RereadSelected(); }
  void Teardown() override { Shutdown(); }

  // --- Reading the state ----------------------------------------------------------------------
  Window* window() const { return WINDOW ? WINDOW->window() : nullptr; }
  int RowCount() const { return LISTQUEUE ? static_cast<int>(LISTQUEUE->size()) : 0; }
  const Row& RowAt(int row) const { return (*LISTQUEUE)[static_cast<size_t>(row - 1)]; }
  // The cells of row `row` (1-based) as the list shows them (UTF-8).
  std::vector<std::string> ShownCells(int row) const;

  // --- Members --------------------------------------------------------------------------------
  uint8_t ACTIVEINVISIBLE = 0;
  uint8_t ALLOWUNFILLED = 0;
  uint16_t ASKPROCEDURE = 0;
  uint16_t BUFFER = 0;
  int32_t CHANGECONTROL = 0;
  int32_t CURRENTCHOICE = 0;
  int32_t CURRENTEVENT = 0;
  int32_t DELETECONTROL = 0;
  std::unique_ptr<FieldPairs> FIELDS;
  uint8_t FILELOADED = 0;
  uint8_t HASTHUMB = 0;
  uint8_t HIDESELECT = 0;
  int32_t INSERTCONTROL = 0;
  int32_t ITEMSTOFILL = 0;
  int32_t LASTCHOICE = 0;
  int32_t LASTITEMS = 0;
  int32_t LISTCONTROL = 0;
  std::unique_ptr<std::vector<Row>> LISTQUEUE;
  uint8_t LOADED = 0;
  uint8_t LOADPENDING = 0;
  uint8_t RETAINROW = 1;
  int32_t PRINTCONTROL = 0;
  uint16_t PRINTPROCEDURE = 0;
  std::unique_ptr<PopupMenu> POPUP;
  int32_t QUERYCONTROL = 0;
  uint8_t QUICKSCAN = 0;
  int32_t SELECTCONTROL = 0;
  uint8_t SELECTING = 0;
  uint8_t SELECTWHOLERECORD = 0;
  std::unique_ptr<std::vector<SortOrder>> SORT;
  uint8_t STARTATCURRENT = 0;
  int32_t TOOLCONTROL = 0;
  std::string VIEWPOSITION;
  WindowController* WINDOW = nullptr;

 protected:
  // The rows the list control shows (kPropItems), at least 1.
  int ShownRows() const;
  // Positions the view by the current order's free element (the range values first put into
  // the components the range fixes, so the search stays inside the range).
  void PositionByFreeElement();
  // The current order's scroll step when it can act: a step and a free element.
  ScrollStep* ActiveStep();
  Locator* ActiveLocator();
  // The list control shows LISTQUEUE and selects CURRENTCHOICE.
  void ShowRows();
  // Selects CURRENTCHOICE in the control and posts it a new selection.
  void SelectRowWithEvent();
  // Presses a button: accepted event to it, redraw, the row selected again.
  void PressButton(int32_t control);
  void UpdateScrollBar();
  void SetThumbByCount();
  void HandleThumbDrag();
  void AfterLocatorTook();
  int FindRow(const std::string& position) const;
  void ClearPrimaryBuffer();
  bool ButtonPresent(int32_t control) const;

 private:
  std::vector<Column> columns_;
  Row row_buffer_;  // the queue's buffer: FIELDS' right side
  // The end of the data the last fetch ran into (a Direction: the top reading upwards, the
  // bottom reading downwards), 0 when it read every row it wanted. The thumb by count stands at
  // 0 or 100 only at that end.
  uint8_t last_fetch_end_ = 0;
  bool buffer_saved_ = false;  // BUFFER holds the caller's record (select mode)
};

}  // namespace razazo
