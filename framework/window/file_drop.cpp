/*
 * Fills a drop list, or a combo with typing, with every record the view yields, and keeps the
 * form's update fields in step with the chosen record. Set-up runs InitDrop (or InitCombo), then
 * AddDisplayField per column and AddUpdateField per copied field. ResetDrop then reads the records
 * into LISTQUEUE through buffer_ and shows them. Events run TakeEvent, HandleDropEvent,
 * HandleDropSelection or HandleDropAccepted, and then HandleDropChoice, which rereads the chosen
 * record by its stored position. The combo keeps typed_ and armed_ between keystrokes for
 * completion, and can add a record for text that matches no entry.
 */
#include "framework/window/file_drop.h"

#include <algorithm>
#include <utility>

#include "framework/data/file_manager.h"
#include "platform/encoding.h"
#include "platform/view.h"

namespace razazo {

FileDrop::~FileDrop() = default;

void FileDrop::InitDrop(int32_t control, WindowController& window, RelationManager& primary,
                        View& view) {
  LISTCONTROL = control;
  WINDOW = &window;
  if (Window* w = window.window()) {
    w->SetProperty(control, kPropImm, Value::Long(0));
    // A format is built only when the control has none. For example, width 120 and picture "s20"
    // give "104L@s20@".
    if (w->GetProperty(control, kPropFormat).AsText().empty()) {
      // One column as wide as the control less its drop button, in the control's picture.
      int64_t width = w->GetProperty(control, kPropWidth).AsLong() - 16;
      std::string picture = w->GetProperty(control, kPropPicture).AsText();
      w->SetProperty(control, kPropFormat,
                     Value::Text(std::to_string(width) + "L@" + picture + "@"));
    }
  }
  DISPLAYFIELDS = std::make_unique<FieldPairs>();
  DISPLAYFIELDS->InitPairs();
  UPDATEFIELDS = std::make_unique<FieldPairs>();
  UPDATEFIELDS->InitPairs();
  LISTQUEUE = std::make_unique<std::vector<Entry>>();
  // DEFAULTFILL makes ResetDrop select row 1 when no entry is current; INITSYNCPAIR makes
  // IsCurrentEntry compare the first update pair.
  DEFAULTFILL = 1;
  INITSYNCPAIR = 1;
  LOADED = 0;
  Initialize(view, primary);
}

void FileDrop::AddDisplayField(ValueRef view_field, std::string picture) {
  // The new column takes index j both in columns_ and in buffer_.cells. The custom reference
  // captures this and j, so RightFromLeft writes each view field straight into buffer_. Display
  // fields must be added before ResetDrop.
  size_t j = columns_.size();
  buffer_.cells.push_back(view_field.Convert(Value()));
  FieldType type = view_field.type();
  DISPLAYFIELDS->AppendPair(
      std::move(view_field),
      ValueRef::Custom([this, j] { return buffer_.cells[j]; },
                       [this, j](const Value& v) { buffer_.cells[j] = v; }, type));
  columns_.push_back({Picture::Parse(picture)});
}

void FileDrop::AddUpdateField(ValueRef view_field, ValueRef form_field) {
  // Only the first update pair is kept, because IsCurrentEntry tests only that one.
  if (!first_update_) first_update_ = FieldPairs::Pair{view_field, form_field};
  UPDATEFIELDS->AppendPair(std::move(view_field), std::move(form_field));
}

uint8_t FileDrop::IsCurrentEntry() {
  // Returns 0 when syncing is off or no update field was added, so nothing counts as current.
  if (!INITSYNCPAIR || !first_update_) return 0;
  // The form field already holds this record's value.
  return Compare(first_update_->LEFT.Get(), first_update_->RIGHT.Get()) == 0 ? 1 : 0;
}

void FileDrop::SetDropRecord() {
  // The position is stored in the entry so that HandleDropChoice can reread this record later.
  VIEWPOSITION = CurrentPosition();
  buffer_.position = VIEWPOSITION;
  DISPLAYFIELDS->RightFromLeft();
}

int32_t FileDrop::ResetDrop(int force) {
  Window* w = window();
  if (!w || !LISTQUEUE) return 0;
  // Without a range change, a force or a first load, the list is not reread and the control's
  // current choice is returned.
  if (!RefreshRangeIfChanged() && force == 0 && LOADED) return w->Choice(LISTCONTROL);
  LOADED = 1;
  BusyCursor busy;
  LISTQUEUE->clear();
  RecordBuffer& record = *PrimaryFile().RECORDADDRESS;
  const RecordBuffer before = record;
  int32_t selected = 0;
  RestartAtTop();
  while (Next() == SeverityNone) {
    SetDropRecord();
    LISTQUEUE->push_back(buffer_);
    // Only the first current entry is taken. EntryCount right after push_back is that entry's
    // 1-based row: a match on the third record read gives 3.
    if (selected == 0 && IsCurrentEntry()) selected = EntryCount();
  }
  if (selected == 0 && DEFAULTFILL && EntryCount() > 0) selected = 1;
  // Nothing is current: the file's buffer must not show the last record read.
  if (selected == 0) record = before;
  ShowEntries(selected);
  // Rereading the selected entry leaves the record buffer and the update fields on it, not on the
  // last record read.
  if (selected != 0) HandleDropChoice(LISTCONTROL);
  int64_t shown = w->GetProperty(LISTCONTROL, kPropItems).AsLong();
  // The scroll bar shows only when entries outnumber the shown rows: 12 entries with 8 shown gives
  // 1. It never shows when kPropItems is 0.
  w->SetProperty(LISTCONTROL, kPropVScroll, Value::Long(shown > 0 && EntryCount() > shown ? 1 : 0));
  return selected;
}

std::vector<std::string> FileDrop::ShownCells(int row) const {
  std::vector<std::string> cells;
  const Entry& e = (*LISTQUEUE)[static_cast<size_t>(row - 1)];
  // The loop is bounded by both sizes, so an entry with fewer cells than columns shows only those
  // it has.
  for (size_t j = 0; j < columns_.size() && j < e.cells.size(); ++j) {
    std::string text =
        columns_[j].parsed ? columns_[j].parsed->Format(e.cells[j]) : e.cells[j].AsText();
    cells.push_back(Cp1252ToUtf8(Trim(text)));
  }
  return cells;
}

std::string FileDrop::EntryValue(int row) const {
  const Entry& e = (*LISTQUEUE)[static_cast<size_t>(row - 1)];
  // An entry without cells yields an empty value, which matches only empty typed text.
  if (e.cells.empty()) return {};
  return std::string(Clip(e.cells[0].AsText()));
}

void FileDrop::ShowEntries(int32_t selected) {
  Window* w = window();
  if (!w) return;
  std::vector<std::vector<std::string>> rows;
  rows.reserve(static_cast<size_t>(EntryCount()));
  for (int i = 1; i <= EntryCount(); ++i) rows.push_back(ShownCells(i));
  w->SetRows(LISTCONTROL, std::move(rows));
  w->SetChoice(LISTCONTROL, selected);
}

// Does nothing here; the combo overrides it.
void FileDrop::HandleDropAccepted() {}

void FileDrop::HandleDropEvent() {
  Window* w = window();
  if (!w) return;
  switch (w->Event()) {
    case kEventAccepted:
      if (w->Field() == LISTCONTROL) HandleDropAccepted();
      break;
    case kEventNewSelection:
      HandleDropSelection(w->Field());
      break;
    default:
      break;
  }
}

void FileDrop::HandleDropSelection(int32_t control) {
  if (control == LISTCONTROL) HandleDropChoice(control);
}

void FileDrop::HandleDropChoice(int32_t control) {
  Window* w = window();
  if (!w || !LISTQUEUE) return;
  int row = w->Choice(control);
  // A choice outside the queue, such as 0 when nothing is chosen, or a failed reread blanks the
  // update fields rather than leaving a stale record's values.
  if (row >= 1 && row <= EntryCount()) {
    VIEWPOSITION = (*LISTQUEUE)[static_cast<size_t>(row - 1)].position;
    if (Reread(VIEWPOSITION) == SeverityNone) {
      UPDATEFIELDS->RightFromLeft();
    } else {
      UPDATEFIELDS->BlankRight();
    }
  } else {
    UPDATEFIELDS->BlankRight();
  }
  if (WINDOW) WINDOW->Refresh(0);
}

Severity FileDrop::TakeEvent() {
  HandleDropEvent();
  return SeverityNone;
}

void FileDrop::Shutdown() {
  // The view is closed before the base shutdown; the pairs are released before their owners are
  // reset.
  Close();
  ViewManager::Shutdown();
  if (DISPLAYFIELDS) DISPLAYFIELDS->ReleasePairs();
  DISPLAYFIELDS.reset();
  if (UPDATEFIELDS) UPDATEFIELDS->ReleasePairs();
  UPDATEFIELDS.reset();
  first_update_.reset();
  LISTQUEUE.reset();
  columns_.clear();
  LOADED = 0;
}

// ---- FileDropCombo ----

void FileDropCombo::InitCombo(ValueRef use_field, int32_t control, uint8_t case_sensitive,
                              uint8_t sync_view, uint8_t auto_add, ErrorManager& errors,
                              WindowController& window, RelationManager& primary, View& view) {
  InitDrop(control, window, primary, view);
  USEFIELD = std::move(use_field);
  ENTRYFIELD = control;
  LISTFIELD = control;
  CASESENSITIVEFLAG = case_sensitive;
  SYNCRONIZEVIEWFLAG = sync_view;
  AUTOADDFLAG = auto_add;
  ERRMGR = &errors;
  ENTRYCOMPLETION = 1;
}

uint8_t FileDropCombo::IsCurrentEntry() {
  if (INITSYNCPAIR) return FileDrop::IsCurrentEntry();
  // The caller has just pushed the entry, so EntryCount() is its row. It is current when the use
  // field's clipped text equals that row's first display value.
  if (!USEFIELD || DISPLAYFIELDS->size() == 0) return 0;
  // The form field holds the value of the entry's first display field.
  std::string value(Clip(USEFIELD->Get().AsText()));
  return EntryCount() > 0 && EntryValue(EntryCount()) == value ? 1 : 0;
}

uint8_t FileDropCombo::IsCompletionKey() {
  Window* w = window();
  if (!w) return 0;
  int code = w->event().keycode;
  // Ctrl/Alt chords and the arrow keys, shifted or not, never complete, so moving the caret leaves
  // the text alone.
  if (code & (kKeyCtrl | kKeyAlt)) return 0;
  if (code == kKeyLeft || code == kKeyRight || code == (kKeyLeft | kKeyShift) ||
      code == (kKeyRight | kKeyShift))
    return 0;
  return w->KeyChar() != 0 ? 1 : 0;
}

int FileDropCombo::FindEntry(const std::string& typed, bool whole) const {
  // Case-insensitive matching uppercases both sides in CP1252: "ab" finds "Abbey". The first match
  // in row order wins; 0 means none.
  const std::string wanted = CASESENSITIVEFLAG ? typed : Cp1252Upper(typed);
  for (int row = 1; row <= EntryCount(); ++row) {
    std::string value = EntryValue(row);
    if (!CASESENSITIVEFLAG) value = Cp1252Upper(value);
    if (whole ? value == wanted : value.compare(0, wanted.size(), wanted) == 0) return row;
  }
  return 0;
}

void FileDropCombo::Complete() {
  Window* w = window();
  if (!w) return;
  std::string typed;
  if (w->event().keycode == kKeyBackspace) {
    // Backspace drops the last character of the remembered typed_. Otherwise the text before the
    // 1-based caret is taken: caret 4 keeps three characters, and a caret below 1 keeps the whole
    // text.
    typed = typed_.empty() ? std::string() : typed_.substr(0, typed_.size() - 1);
  } else {
    std::string text = w->GetProperty(ENTRYFIELD, kPropScreenText).AsText();
    int64_t caret = w->GetProperty(ENTRYFIELD, kPropSelStart).AsLong();
    size_t up_to = caret >= 1 ? static_cast<size_t>(caret - 1) : text.size();
    typed = text.substr(0, std::min(up_to, text.size()));
  }
  // An unchanged prefix does nothing, so repeated selection events do not redo the completion.
  if (typed == typed_) return;
  typed_ = typed;
  if (typed.empty()) return;
  int row = FindEntry(typed, false);
  if (row == 0) {
    // Nothing begins with it: the rest is typed by hand until the combo is selected again.
    armed_ = false;
    return;
  }
  std::string value = EntryValue(row);
  w->SetChoice(LISTFIELD, row);
  if (SYNCRONIZEVIEWFLAG) {
    HandleDropChoice(LISTFIELD);
  } else {
    UPDATEFIELDS->RightFromLeft();
  }
  if (USEFIELD) USEFIELD->Set(Value::Text(value));
  w->SetProperty(ENTRYFIELD, kPropScreenText, Value::Text(value));
  // The completed tail is left selected so the next keystroke replaces it: typed "ab" completed to
  // "Abbey" gives start 3 and end 5.
  w->SetProperty(ENTRYFIELD, kPropSelStart, Value::Long(static_cast<int64_t>(typed.size()) + 1));
  w->SetProperty(ENTRYFIELD, kPropSelEnd, Value::Long(static_cast<int64_t>(value.size())));
}

void FileDropCombo::HandleDropEvent() {
  Window* w = window();
  if (!w) return;
  const int event = w->Event();
  const int control = w->Field();
  // The parts are resolved once, at window open (control 0). The list part falls back to the
  // control itself.
  if (event == kEventOpenWindow && control == 0) {
    // The combo's parts; the window model draws a combo as one control with its own list.
    ENTRYFIELD = LISTCONTROL;
    BUTTONFIELD = static_cast<int32_t>(w->GetProperty(LISTCONTROL, kPropButtonFeq).AsLong());
    LISTFIELD = static_cast<int32_t>(w->GetProperty(LISTCONTROL, kPropListFeq).AsLong());
    if (LISTFIELD == 0) LISTFIELD = LISTCONTROL;
    if (ENTRYCOMPLETION) {
      w->SetProperty(LISTFIELD, kPropImm, Value::Long(1));
      w->SetProperty(ENTRYFIELD, kPropEntryCompletion, Value::Long(0));
      if (BUTTONFIELD != 0 && BUTTONFIELD != LISTFIELD && BUTTONFIELD != ENTRYFIELD)
        w->SetProperty(BUTTONFIELD, kPropImm, Value::Long(0));
    }
    return;
  }
  if (event == kEventSelected && control == ENTRYFIELD) {
    // Each new entry into the field re-arms completion and forgets the earlier prefix.
    armed_ = ENTRYCOMPLETION != 0;
    typed_.clear();
    return;
  }
  if (event == kEventAccepted && control == ENTRYFIELD) {
    // Nothing is checked or added while the window accepts all fields.
    if (!w->InAcceptAll()) HandleDropAccepted();
    return;
  }
  if (event == kEventNewSelection) HandleDropSelection(control);
}

void FileDropCombo::HandleDropSelection(int32_t control) {
  Window* w = window();
  if (!w) return;
  const bool typed = IsCompletionKey() || w->event().keycode == kKeyBackspace;
  if (control == ENTRYFIELD && typed) {
    if (armed_ && ENTRYCOMPLETION) Complete();
    return;
  }
  if (control == LISTFIELD) HandleDropChoice(LISTFIELD);
}

void FileDropCombo::HandleDropAccepted() {
  Window* w = window();
  if (!w || !LISTQUEUE) return;
  std::string text(Clip(w->GetProperty(ENTRYFIELD, kPropScreenText).AsText()));
  if (USEFIELD) USEFIELD->Set(Value::Text(text));
  // Empty text or text with no exact entry leads to AddDropRecord; success reloads the list and
  // selects the new entry.
  int row = text.empty() ? 0 : FindEntry(text, true);
  if (row != 0) {
    w->SetChoice(LISTFIELD, row);
  } else if (!text.empty() && AddDropRecord()) {
    UPDATEFIELDS->RightFromLeft();
    // Clearing LOADED and forcing makes ResetDrop reread, so the added record appears.
    LOADED = 0;
    ResetDrop(1);
    row = FindEntry(text, true);
    w->SetChoice(LISTFIELD, row);
  } else {
    // Not a record of the file: the user is back in the entry, which stays empty.
    w->SetChoice(LISTFIELD, 0);
    if (USEFIELD) USEFIELD->Clear();
    w->Select(ENTRYFIELD);
  }
  HandleDropChoice(LISTFIELD);
}

uint8_t FileDropCombo::AddDropRecord() {
  if (!USEFIELD) return 0;
  const Value typed = USEFIELD->Get();
  // With an ask procedure the update form inserts; the result is 1 only when it completes. The
  // typed value is set again after PrepareNewRecord.
  if (ASKPROCEDURE != 0 && WINDOW) {
    (void)PrepareNewRecord();
    USEFIELD->Set(typed);
    return WINDOW->CallUpdate(ASKPROCEDURE, InsertRecord) == RequestCompleted ? 1 : 0;
  }
  if (AUTOADDFLAG && ERRMGR) {
    // Auto-add goes on only when the add-record message returns SeverityNone.
    if (ERRMGR->Raise(MsgAddNewRecord) != SeverityNone) return 0;
    (void)PrepareNewRecord();
    USEFIELD->Set(typed);
    return PrimaryFile().Insert() == SeverityNone ? 1 : 0;
  }
  return 0;
}

}  // namespace razazo
