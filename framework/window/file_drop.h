#pragma once
// File drop lists: a drop list (FileDrop) or a combo (FileDropCombo) filled with every record of
// a view. Picking an entry copies fields of that record into fields of the form (the update
// pairs). A combo also completes what is typed into its entry: each character selects the first
// entry that begins with the typed text (upper case unless case-sensitive), shows that entry's
// value with the completed part selected after the caret, and copies the entry's record.
//
// A window procedure sets one up in its Setup, after the window is open: InitDrop (or InitCombo),
// optionally an order (AddOrder) and ranges, AddDisplayField for each shown column and
// AddUpdateField for each copied field, then the controller's AddFileDrop. The controller passes
// it every event (TakeEvent), reloads it in Refresh (ResetDrop) and shuts it down in Teardown.
//
// Ownership: the drop owns its pair lists and its entry queue; the view, the relation manager,
// the controller and (for a combo) the error manager are referred to and must outlive it (or its
// Shutdown). The fields named by the pairs and USEFIELD belong to the procedure.
//
// While a drop loads, its view reads every record into the view's buffers; when no entry becomes
// the current one, the view file's buffer is put back as it was, so a combo showing a field of
// that file does not show the last record read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/data/field_pairs.h"
#include "framework/data/view_manager.h"
#include "framework/window/window_controller.h"
#include "platform/picture.h"

namespace razazo {

class FileDrop : public ViewManager, public WindowFileDrop {
 public:
  // One entry of LISTQUEUE: the value of each display pair's view field, and where the record
  // lies.
  struct Entry {
    std::vector<Value> cells;
    std::string position;
  };

  FileDrop() = default;
  ~FileDrop() override;

  // Stores the control, the controller, the primary file and the view; turns the control's
  // immediate mode off; gives a control without a list format one left-aligned column as wide as
  // the control less its drop button; creates the pair lists and the queue; DEFAULTFILL and
  // INITSYNCPAIR 1.
  // REQUIRES: the controller's window is open and shows `control`.
  void InitDrop(int32_t control, WindowController& window, RelationManager& primary, View& view);
  // A shown column: the view field's value, formatted with `picture` ("s50", "n8.`2").
  void AddDisplayField(ValueRef view_field, std::string picture);
  // Copied when an entry is picked: the view field (LEFT) into the form field (RIGHT).
  void AddUpdateField(ValueRef view_field, ValueRef form_field);

  // --- Virtual operations, in slot order after the view manager's ----------------------------
  // 1 when the record just read is the one the form holds (see the combo for its own test).
  virtual uint8_t IsCurrentEntry();
  // Reloads the entries when forced, never loaded or the range changed; returns the selected
  // row (0 none). A selected row is shown and its record copied (HandleDropChoice).
  int32_t ResetDrop(int force) override;
  // The record just read into the queue's buffer: its position and the display values.
  virtual void SetDropRecord();
  virtual void HandleDropAccepted();
  virtual void HandleDropEvent();
  virtual void HandleDropSelection(int32_t control);
  // The chosen entry's record is read again and the update pairs copied into the form (cleared
  // when there is no entry or it has gone); then the window is refreshed.
  virtual void HandleDropChoice(int32_t control);

  void Shutdown() override;

  // --- WindowFileDrop ---------------------------------------------------------------------
  Severity TakeEvent() override;
  void Teardown() override { Shutdown(); }

  // --- Reading the state ------------------------------------------------------------------
  int EntryCount() const { return LISTQUEUE ? static_cast<int>(LISTQUEUE->size()) : 0; }
  // The cells of entry `row` (1-based) as the control shows them (UTF-8).
  std::vector<std::string> ShownCells(int row) const;

  // --- Members ------------------------------------------------------------------------------
  std::unique_ptr<FieldPairs> DISPLAYFIELDS;
  std::unique_ptr<FieldPairs> UPDATEFIELDS;
  WindowController* WINDOW = nullptr;
  uint8_t DEFAULTFILL = 1;
  uint8_t INITSYNCPAIR = 1;
  int32_t LISTCONTROL = 0;
  std::unique_ptr<std::vector<Entry>> LISTQUEUE;
  uint8_t LOADED = 0;
  std::string VIEWPOSITION;  // the position of the entry in the queue's buffer

 protected:
  Window* window() const { return WINDOW ? WINDOW->window() : nullptr; }
  // The control shows the queue (rows) and `selected`.
  void ShowEntries(int32_t selected);
  // The first display value of entry `row`, without trailing blanks (Windows-1252).
  std::string EntryValue(int row) const;

 private:
  struct Column {
    std::optional<Picture> parsed;
  };
  std::vector<Column> columns_;
  Entry buffer_;  // the queue's buffer: DISPLAYFIELDS' right side
  // The first update pair, which tells the current entry (INITSYNCPAIR).
  std::optional<FieldPairs::Pair> first_update_;
};

class FileDropCombo : public FileDrop {
 public:
  // InitDrop, then the combo's own members; completion on. `use_field` is the form field the
  // combo edits (the field its control shows).
  void InitCombo(ValueRef use_field, int32_t control, uint8_t case_sensitive, uint8_t sync_view,
                 uint8_t auto_add, ErrorManager& errors, WindowController& window,
                 RelationManager& primary, View& view);

  // A typed value that matches no entry: adds it as a record (ASKPROCEDURE, else with
  // AUTOADDFLAG after asking message 5). 1 when a record was added.
  virtual uint8_t AddDropRecord();
  // 1 when the current event's key is one that completes: a character without Ctrl or Alt,
  // other than the arrow keys.
  virtual uint8_t IsCompletionKey();

  uint8_t IsCurrentEntry() override;
  void HandleDropAccepted() override;
  void HandleDropEvent() override;
  void HandleDropSelection(int32_t control) override;

  uint16_t ASKPROCEDURE = 0;
  std::optional<ValueRef> USEFIELD;
  int32_t LISTFIELD = 0;
  int32_t BUTTONFIELD = 0;
  int32_t ENTRYFIELD = 0;
  uint8_t ENTRYCOMPLETION = 1;
  ErrorManager* ERRMGR = nullptr;
  uint8_t AUTOADDFLAG = 0;
  uint8_t CASESENSITIVEFLAG = 0;
  uint8_t SYNCRONIZEVIEWFLAG = 1;

 private:
  // Completes the text typed so far (a new selection in the entry with a completion key).
  void Complete();
  // The first entry whose value begins with `typed` (or equals it when `whole`); 0 none.
  int FindEntry(const std::string& typed, bool whole) const;

  bool armed_ = false;  // a selected event armed completion; a typed text that matched nothing
                        // disarms it until the combo is selected again
  std::string typed_;   // the text completed last (Windows-1252)
};

}  // namespace razazo
