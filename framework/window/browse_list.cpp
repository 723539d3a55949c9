/*
 * Shows a page of records read through ViewManager, its base, in a list control and keeps one
 * selected row in step with the primary file's record buffer. Rows are cached in LISTQUEUE as
 * copies of row_buffer_, which the FIELDS pairs fill from view fields. ReadPage extends the page
 * from its top or bottom edge, and ReloadRows rebuilds it around the selected record. Scroll, key,
 * thumb and locator events end in a reload or a CURRENTCHOICE move followed by RowToBuffer and
 * ShowRows. Setup must come first: it creates the queues and pair lists and, for a selecting list,
 * saves the caller's record, which HandleEvent at close or Shutdown restores.
 */
#include "framework/window/browse_list.h"

#include <algorithm>

#include "framework/data/file_manager.h"
#include "framework/window/locator.h"
#include "framework/window/scroll_step.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/view.h"

namespace razazo {
namespace {

// Alert slots of the list's keys.
constexpr int kSlotRightPress = 248;
constexpr int kSlotRightRelease = 249;
constexpr int kSlotDoubleClick = 252;
constexpr int kSlotCtrlEnter = 253;
constexpr int kSlotDelete = 254;
constexpr int kSlotInsert = 255;

// Both press and release are alerted, so either may be the key code that stands for a right click.
bool IsRightButton(int keycode) { return keycode == kKeyMouseRight || keycode == kKeyMouseRightUp; }

// Row down, page down and bottom count as moves toward the end; every other event counts as upward
// in SetThumbByCount.
bool IsDownward(int32_t event) {
  return event == kEventScrollDown || event == kEventPageDown || event == kEventScrollBottom;
}

}  // namespace

BrowseList::~BrowseList() = default;

// ---- set-up ----

void BrowseList::Setup(int32_t list_control, WindowController& window, RelationManager& primary,
                       View& view) {
  // The pair lists and row queue must exist before Initialize hands over the sort list and
  // AddBrowse registers the list; RETAINROW 1 keeps the selected record on its screen row across
  // reloads.
  LISTCONTROL = list_control;
  WINDOW = &window;
  SORT = std::make_unique<std::vector<SortOrder>>();
  FIELDS = std::make_unique<FieldPairs>();
  FIELDS->InitPairs();
  LISTQUEUE = std::make_unique<std::vector<Row>>();
  POPUP = std::make_unique<PopupMenu>();
  POPUP->InitPopup();
  RETAINROW = 1;
  Initialize(view, primary, SORT.get());
  window.AddBrowse(*this);
  if (SELECTING && PRIMARY && PRIMARY->OWNFILE) {
    // The caller's record comes back unless a record is chosen.
    (void)PRIMARY->OWNFILE->EnsureOpen(UsageRead);
    // buffer_saved_ marks that one PopBuffer is still owed, paid by HandleEvent at close or by
    // Shutdown, whichever comes first.
    BUFFER = PRIMARY->OWNFILE->PushBuffer();
    buffer_saved_ = true;
  }
}

int BrowseList::AddListOrder(ScrollStep* step, int key) {
  // Each order gets its thumb step and an empty reset list; AddResetField and SetLocator work on
  // the current order, so they come after this.
  int n = AddOrder(key);
  CurrentOrder().THUMB = step;
  CurrentOrder().RESETS = std::make_unique<LinkPairs>();
  return n;
}

void BrowseList::SetLocator(Locator& locator) {
  // Order number 0 means no order, and the locator is dropped.
  if (CurrentOrderNumber() != 0) CurrentOrder().LOCATOR = &locator;
}

void BrowseList::AddField(ValueRef view_field, std::string picture) {
  // j fixes the column's index in row_buffer_.cells; the lambdas capture `this`, so they act on
  // whatever row is loaded into row_buffer_. FillRow copies view fields into the cells and
  // RowToBuffer copies them back.
  size_t j = columns_.size();
  row_buffer_.cells.push_back(view_field.Convert(Value()));
  FieldType type = view_field.type();
  FIELDS->AppendPair(
      std::move(view_field),
      ValueRef::Custom([this, j] { return row_buffer_.cells[j]; },
                       [this, j](const Value& v) { row_buffer_.cells[j] = v; }, type));
  Column c;
  c.shown = true;
  c.parsed = Picture::Parse(picture);
  c.picture = std::move(picture);
  columns_.push_back(std::move(c));
}

void BrowseList::AddHiddenField(ValueRef view_field) {
  AddField(std::move(view_field), {});
  // A hidden column travels with the row and returns to the view field, but ShownCells leaves it
  // out.
  columns_.back().shown = false;
}

void BrowseList::AddResetField(ValueRef watched) {
  if (CurrentOrderNumber() == 0) return;
  SortOrder& o = CurrentOrder();
  if (!o.RESETS) o.RESETS = std::make_unique<LinkPairs>();
  // The remembered value lives with the pair.
  auto remembered = std::make_shared<Value>(watched.Get());
  FieldType type = watched.type();
  o.RESETS->AppendPair(std::move(watched),
                       ValueRef::Custom([remembered] { return *remembered; },
                                        [remembered](const Value& v) { *remembered = v; }, type));
}

void BrowseList::ArmKeys() {
  Window* w = window();
  if (!w || !w->HasControl(LISTCONTROL)) return;
  // Alerted keys arrive as kEventAlertKey for HandleKey; the button keys are alerted only when
  // their button exists.
  w->Alert(LISTCONTROL, kKeyMouseLeft2, kSlotDoubleClick);
  w->Alert(LISTCONTROL, kKeyMouseRightUp, kSlotRightRelease);
  // The screen reports the right button as it goes down.
  w->Alert(LISTCONTROL, kKeyMouseRight, kSlotRightPress);
  if (ButtonPresent(INSERTCONTROL)) w->Alert(LISTCONTROL, kKeyInsert, kSlotInsert);
  if (ButtonPresent(CHANGECONTROL)) w->Alert(LISTCONTROL, kKeyCtrlEnter, kSlotCtrlEnter);
  if (ButtonPresent(DELETECONTROL)) w->Alert(LISTCONTROL, kKeyDelete, kSlotDelete);
  // Every list of the program is designed with a vertical scroll bar unless told otherwise.
  const ControlState& list = w->control(LISTCONTROL);
  auto designed = list.properties.find(kPropVScroll);
  // Example: no vertical-scroll property in the design gives HASTHUMB 1. The bar is switched off
  // here and UpdateScrollBar turns it on only for a full page.
  HASTHUMB = designed == list.properties.end() || designed->second.AsLong() != 0 ? 1 : 0;
  w->SetProperty(LISTCONTROL, kPropVScroll, Value::Long(0));
  if (ORDER)
    for (SortOrder& o : *ORDER)
      if (o.LOCATOR) o.LOCATOR->ArmLocatorKeys();
  // Filled only while empty, so arming again adds no duplicate items; each item mirrors a button
  // the window has.
  if (POPUP && POPUP->ItemCount() == 0) {
    struct Entry {
      int32_t control;
      const char* text;
      const char* mimic;
    };
    const Entry buttons[] = {{INSERTCONTROL, "&Neu", "!&Neu"},
                             {CHANGECONTROL, "&Ändern", "!&Ändern"},
                             {DELETECONTROL, "&Löschen", "!&Löschen"},
                             {PRINTCONTROL, "&Druck", "!&Druck"}};
    for (const Entry& e : buttons)
      if (ButtonPresent(e.control))
        POPUP->AppendMirrorItem(e.text, e.mimic, static_cast<int16_t>(e.control));
    if (ButtonPresent(QUERYCONTROL) && w->IsVisible(QUERYCONTROL)) {
      POPUP->AppendItem("-");
      POPUP->AppendMirrorItem("Ab&frage", "!Ab&frage", static_cast<int16_t>(QUERYCONTROL));
    }
    if (SELECTING && ButtonPresent(SELECTCONTROL))
      POPUP->AppendMirrorItem("&Auswahl", "!&Auswahl", static_cast<int16_t>(SELECTCONTROL));
    if (ButtonPresent(TOOLCONTROL)) {
      POPUP->AppendItem("-");
      POPUP->AppendMirrorItem("&Toolbox", "!&Toolbox", static_cast<int16_t>(TOOLCONTROL));
    }
  }
}

// Control 0 means the list has no such button.
bool BrowseList::ButtonPresent(int32_t control) const {
  Window* w = window();
  return control != 0 && w && w->HasControl(control);
}

// ---- reading pages ----

Severity BrowseList::Next() {
  Severity s = ViewManager::Next();
  // A notice means the read ran past an end of the data; a fatal result posts a window close.
  if (s == SeverityNotice && CurrentOrderNumber() && CurrentOrder().RESETS)
    CurrentOrder().RESETS->LeftFromRight();
  if (s == SeverityFatal && window()) window()->Post(kEventCloseWindow);
  return s;
}

Severity BrowseList::Previous() {
  Severity s = ViewManager::Previous();
  if (s == SeverityNotice && CurrentOrderNumber() && CurrentOrder().RESETS)
    CurrentOrder().RESETS->LeftFromRight();
  if (s == SeverityFatal && window()) window()->Post(kEventCloseWindow);
  return s;
}

void BrowseList::ReadPage(uint8_t direction) {
  // Reads up to ITEMSTOFILL rows beyond the page's top or bottom edge and leaves in ITEMSTOFILL
  // the number it could not read, which callers use. When positioning at the edge row fails,
  // reading goes on from where the view stands. Fast scan is only for multi-row reads and is
  // switched off on every exit.
  const bool up = direction == ReadUpwards;
  const bool quick = QUICKSCAN && ITEMSTOFILL > 1 && PRIMARY;
  if (quick) PRIMARY->SetFastScan(true);
  std::string edge;
  if (RowCount() > 0) {
    edge = up ? LISTQUEUE->front().position : LISTQUEUE->back().position;
    if (PositionAt(edge) == SeverityFatal) edge.clear();
  }
  bool first = !edge.empty();
  while (ITEMSTOFILL > 0) {
    Severity s = up ? Previous() : Next();
    if (s == SeverityNotice) break;
    if (s == SeverityFatal) {
      if (quick) PRIMARY->SetFastScan(false);
      return;
    }
    // Positioned at a row, the first read may give that row again.
    if (first) {
      first = false;
      if (CurrentPosition() == edge) continue;
    }
    // The page never exceeds LASTITEMS: with 10 of 10 rows, a row read downward erases the first
    // row before appending.
    if (RowCount() >= LASTITEMS) {
      if (up) {
        LISTQUEUE->pop_back();
      } else {
        LISTQUEUE->erase(LISTQUEUE->begin());
      }
    }
    FillRow();
    if (up) {
      LISTQUEUE->insert(LISTQUEUE->begin(), row_buffer_);
    } else {
      LISTQUEUE->push_back(row_buffer_);
    }
    --ITEMSTOFILL;
  }
  // A direction is kept only when the read stopped short, meaning the data ends that way; a full
  // read resets it to 0.
  last_fetch_end_ = ITEMSTOFILL == 0 ? 0 : direction;
  if (quick) PRIMARY->SetFastScan(false);
}

void BrowseList::FillRow() {
  // VIEWPOSITION follows the last row read.
  FIELDS->RightFromLeft();
  row_buffer_.position = CurrentPosition();
  VIEWPOSITION = row_buffer_.position;
}

// Rows count from 1; 0 means the position is not on the page.
int BrowseList::FindRow(const std::string& position) const {
  for (int i = 1; i <= RowCount(); ++i)
    if (RowAt(i).position == position) return i;
  return 0;
}

int BrowseList::ShownRows() const {
  Window* w = window();
  int n = w ? static_cast<int>(w->GetProperty(LISTCONTROL, kPropItems).AsLong()) : 0;
  // At least 1, so page sizes are never zero without a window or with an empty list.
  return std::max(1, n);
}

void BrowseList::ClearPrimaryBuffer() {
  if (PRIMARY && PRIMARY->OWNFILE && PRIMARY->OWNFILE->RECORDADDRESS)
    PRIMARY->OWNFILE->RECORDADDRESS->Clear();
}

// Reloads the page, keeping the selected record where it was (see the numbered steps).
void BrowseList::ReloadRows(uint8_t mode) {
  // o counts rows still needed above the selected record, r is the row it should end on. Example
  // (FromViewPosition, 10 rows, record on row 4): o=3, 7 rows are read down from the record,
  // locate gives CURRENTCHOICE 1 and o 3, step 9 reads 3 rows up, and locate gives row 4, o 0.
  Window* w = window();
  // 1. A hidden list loads when it is shown.
  if (!ACTIVEINVISIBLE && (!w || w->GetProperty(LISTCONTROL, kPropVisible).AsLong() == 0)) {
    // LOADPENDING makes the next SelectOrder reload once the list can show it.
    LOADPENDING = 1;
    return;
  }
  // 2.
  LOADED = 1;
  LOADPENDING = 0;
  BusyCursor busy;
  if (FILELOADED) {
    // A file-loaded list keeps every row, so reads run until the data ends.
    LASTITEMS = std::numeric_limits<int32_t>::max();
  } else if (LASTITEMS <= 0) {
    LASTITEMS = ShownRows();
  }
  // At least 1 so CURRENTCHOICE-1 never goes negative.
  CURRENTCHOICE = std::max(CURRENTCHOICE, 1);
  std::string p;
  int32_t o = 0;
  int32_t r = 0;
  bool was_empty = false;
  // 3.
  if (mode == AroundRows) {
    if (RowCount() > 0) {
      // p remembers the selected record; the view returns to the first row so the downward read
      // rebuilds the page from its old top. An empty page sets was_empty, which skips the upward
      // read, since a restart at top has nothing above.
      p = RowAt(std::min(CURRENTCHOICE, RowCount())).position;
      (void)PositionAt(RowAt(1).position);
    } else {
      was_empty = true;
      RestartAtTop();
    }
  } else if (RETAINROW) {
    // A page that has shrunk below the selected row keeps the record on its last row.
    CURRENTCHOICE = std::min(CURRENTCHOICE, LASTITEMS);
    // Example: CURRENTCHOICE 12 with LASTITEMS 10 gives 10, o 9.
    o = CURRENTCHOICE - 1;
  }
  // 4.
  if (RETAINROW) r = CURRENTCHOICE;
  // 5.
  LISTQUEUE->clear();
  // The o rows above come later, so only LASTITEMS-o are read down, starting at the record itself.
  ITEMSTOFILL = std::max(0, LASTITEMS - o);
  ReadPage(ReadDownwards);
  // Rows left unread mean the data ends below; step 10 does not read down again then.
  const bool hit_bottom = ITEMSTOFILL > 0;
  // 6.
  if (p.empty() && RowCount() > 0) p = RowAt(1).position;
  // CURRENTCHOICE becomes p's row (0 when gone); o turns positive when rows are still needed above
  // and negative when the record stands below row r.
  auto locate = [&] {
    CURRENTCHOICE = p.empty() ? 1 : FindRow(p);
    if (RETAINROW) o = r - CURRENTCHOICE;
  };
  locate();
  // 7.
  if (RowCount() == 0) RestartAtTop();
  // 8.
  ITEMSTOFILL = ALLOWUNFILLED ? 0 : LASTITEMS - RowCount();
  // 9. Rows above: the page topped up, and the selected record brought down to its row.
  if (!was_empty && (ITEMSTOFILL > 0 || o > 0)) {
    // One upward read covers both the shortfall and the rows that must move the record down.
    ITEMSTOFILL = std::max(ITEMSTOFILL, o);
    ReadPage(ReadUpwards);
    // When nothing came down, the last row read upward, the one nearest the start, is selected.
    if (p.empty() && RowCount() > 0) p = RowAt(RowCount()).position;
    locate();
  }
  // 10. Rows below, when the record stands lower than it did or the page is short.
  if (RETAINROW && (o < 0 || (RowCount() < LASTITEMS && !hit_bottom))) {
    // -o extra rows below let step 11 drop as many from the top.
    ITEMSTOFILL = std::max(-o, LASTITEMS - RowCount());
    ReadPage(ReadDownwards);
    locate();
  }
  // 11.
  while (RowCount() > LASTITEMS) {
    // Example: 12 rows, LASTITEMS 10, o -2: two top rows go and the record moves up two rows;
    // otherwise rows are cut from the bottom.
    if (o < 0) {
      LISTQUEUE->erase(LISTQUEUE->begin());
      ++o;
      --CURRENTCHOICE;
    } else {
      LISTQUEUE->pop_back();
    }
  }
  // 12.
  CURRENTCHOICE = std::max(CURRENTCHOICE, 1);
  if (Locator* l = ActiveLocator()) l->EnableControl(RowCount() > 0);
  if (RowCount() > 0) {
    CURRENTCHOICE = std::min(CURRENTCHOICE, RowCount());
    // An empty page blanks the primary record instead of showing a stale one.
    RowToBuffer();
  } else {
    ClearPrimaryBuffer();
  }
  ShowRows();
}

// ---- scrolling ----

void BrowseList::ScrollByRow(int32_t event) {
  // SetThumbByCount reads CURRENTEVENT to tell which way the list last moved.
  CURRENTEVENT = event;
  if (event == kEventScrollUp) {
    if (CURRENTCHOICE > 1) {
      --CURRENTCHOICE;
    } else if (!FILELOADED) {
      ITEMSTOFILL = 1;
      ReadPage(ReadUpwards);
      CURRENTCHOICE = 1;
    }
  } else {
    if (CURRENTCHOICE < RowCount()) {
      ++CURRENTCHOICE;
    } else if (!FILELOADED) {
      ITEMSTOFILL = 1;
      ReadPage(ReadDownwards);
      CURRENTCHOICE = RowCount();
    }
  }
}

void BrowseList::ScrollByPage(int32_t event) {
  CURRENTEVENT = event;
  const bool up = event == kEventPageUp;
  int32_t n = ShownRows();
  if (!FILELOADED) {
    ITEMSTOFILL = n;
    ReadPage(up ? ReadUpwards : ReadDownwards);
    // n becomes the rows not read. Example: 10 shown, page down with 4 more rows: 4 read, n 6, so
    // the selection moves 6 and is clamped to the last row; a full read leaves it on the same
    // screen row.
    n = ITEMSTOFILL;
  }
  CURRENTCHOICE += up ? -n : n;
  CURRENTCHOICE = std::clamp(CURRENTCHOICE, 1, std::max(1, RowCount()));
}

void BrowseList::ScrollToEnd(int32_t event) {
  CURRENTEVENT = event;
  const bool top = event == kEventScrollTop;
  if (!FILELOADED) {
    LISTQUEUE->clear();
    // After RestartAtTop, Next reads from the first record and Previous from the last, as
    // RefreshThumbRange also relies on, so one restart serves both ends.
    RestartAtTop();
    ITEMSTOFILL = LASTITEMS;
    ReadPage(top ? ReadDownwards : ReadUpwards);
  }
  // The list stands at an end of the data, whether the page could be filled or not.
  last_fetch_end_ = top ? ReadUpwards : ReadDownwards;
  CURRENTCHOICE = top ? 1 : std::max(1, RowCount());
}

void BrowseList::HandleScroll(int32_t event) {
  // An empty list ignores scrolling.
  if (RowCount() == 0) return;
  Window* w = window();
  // 0 means the window's current event; HandleNavigation passes its own.
  if (event == 0 && w) event = w->Event();
  switch (event) {
    case kEventScrollUp:
    case kEventScrollDown:
      ScrollByRow(event);
      break;
    case kEventPageUp:
    case kEventPageDown:
      ScrollByPage(event);
      break;
    case kEventScrollTop:
    case kEventScrollBottom:
      ScrollToEnd(event);
      break;
    default:
      return;
  }
  // Each move ends alike: rows shown with a selection event, locator text updated, thumb by count
  // when there is no step, record into the buffer.
  SelectRowWithEvent();
  if (Locator* l = ActiveLocator()) l->UpdateLocator();
  if (!ActiveStep()) SetThumbByCount();
  RowToBuffer();
}

void BrowseList::SetThumbByCount() {
  Window* w = window();
  if (!w) return;
  int thumb = 50;
  if (FILELOADED) {
    // Example: row 5 of 20 gives 25. An unloaded list only ever shows 0, 50 or 100: 100 needs the
    // data to have ended below, a downward move and the last row selected.
    thumb = RowCount() > 0 ? CURRENTCHOICE * 100 / RowCount() : 50;
  } else if (last_fetch_end_ == ReadDownwards && IsDownward(CURRENTEVENT) &&
             CURRENTCHOICE == RowCount()) {
    thumb = 100;
  } else if (last_fetch_end_ == ReadUpwards && !IsDownward(CURRENTEVENT) && CURRENTCHOICE == 1) {
    thumb = 0;
  }
  w->SetProperty(LISTCONTROL, kPropVScrollPos, Value::Long(thumb));
}

void BrowseList::UpdateScrollBar() {
  Window* w = window();
  if (!w || !w->HasControl(LISTCONTROL)) return;
  // The bar appears only when the design asked for one and the page is full.
  if (!HASTHUMB || RowCount() < ShownRows()) {
    w->SetProperty(LISTCONTROL, kPropVScroll, Value::Long(0));
    return;
  }
  w->SetProperty(LISTCONTROL, kPropVScroll, Value::Long(1));
  ScrollStep* step = ActiveStep();
  if (step && LOADED && !LOADPENDING) {
    // With a step, the thumb shows where the record's free-element value falls in the step's
    // range.
    Value current = PrimaryFile().RECORDADDRESS->Get(CurrentOrder().FREEELEMENT);
    w->SetProperty(LISTCONTROL, kPropVScrollPos, Value::Long(step->PercentileOf(current)));
  } else {
    SetThumbByCount();
  }
}

void BrowseList::HandleThumbDrag() {
  Window* w = window();
  if (!w) return;
  int64_t p = w->GetProperty(LISTCONTROL, kPropVScrollPos).AsLong();
  // Ends go through posted events, so HandleScroll handles them as keyboard moves.
  if (p <= 1) {
    w->Post(kEventScrollTop, LISTCONTROL);
  } else if (p >= 100) {
    w->Post(kEventScrollBottom, LISTCONTROL);
  } else if (ScrollStep* step = ActiveStep()) {
    // With a step, the free element takes the value at percent p and the list reloads there.
    PrimaryFile().RECORDADDRESS->Set(CurrentOrder().FREEELEMENT,
                                     Value::Text(step->ValueAt(static_cast<uint8_t>(p))));
    ReloadAtFreeElement();
    SelectRowWithEvent();
  } else if (FILELOADED) {
    if (RowCount() > 0) {
      // Example: p 40 over 25 rows gives row 10.
      CURRENTCHOICE = std::clamp(static_cast<int32_t>(p * RowCount() / 100), 1, RowCount());
      SelectRowWithEvent();
    }
  } else if (p < 50) {
    w->Post(kEventPageUp, LISTCONTROL);
  } else if (p > 50) {
    w->Post(kEventPageDown, LISTCONTROL);
  }
}

// ---- positioning ----

ScrollStep* BrowseList::ActiveStep() {
  // A step applies only to a current order with a free element.
  if (CurrentOrderNumber() == 0 || !HasFreeElement()) return nullptr;
  return CurrentOrder().THUMB;
}

Locator* BrowseList::ActiveLocator() {
  if (CurrentOrderNumber() == 0) return nullptr;
  return CurrentOrder().LOCATOR;
}

void BrowseList::PositionByFreeElement() {
  SortOrder& o = CurrentOrder();
  // Range-limited orders fill the key components the range fixes before restarting at the free
  // component.
  if (o.MAINKEY && o.RANGELIST &&
      (o.LIMITTYPE == LimitConstant || o.LIMITTYPE == LimitValue || o.LIMITTYPE == LimitParent)) {
    // The components the range fixes hold the range's own values, so the search starts inside
    // the range even when the buffer holds no record of it (an empty list).
    auto& pairs = o.RANGELIST->entries();
    RecordBuffer& rec = *PrimaryFile().RECORDADDRESS;
    for (size_t i = 0; i < pairs.size() && i < o.MAINKEY->components.size(); ++i)
      rec.Set(o.MAINKEY->components[i], pairs[i].RIGHT.Get());
  }
  Restart(FreeComponentNumber());
}

void BrowseList::ReloadAtFreeElement() {
  // Lists without a free element stay as they are.
  if (!HasFreeElement()) return;
  PositionByFreeElement();
  ReloadRows(FromViewPosition);
  RedrawControls();
}

void BrowseList::ReloadAtRecord() {
  // The list reloads only if the view can stand at the buffer's record.
  if (PositionAtCurrent() == SeverityFatal) return;
  ReloadRows(FromViewPosition);
}

void BrowseList::RefreshThumbRange() {
  ScrollStep* step = ActiveStep();
  if (!step || !step->WantsRange()) return;
  // A short page is left alone unless unfilled pages are allowed.
  if (!ALLOWUNFILLED && ShownRows() > RowCount()) return;
  BusyCursor busy;
  RecordBuffer& rec = *PrimaryFile().RECORDADDRESS;
  // Reading the ends must not change the record the list has put into the buffer.
  const std::vector<uint8_t> selected = rec.bytes();
  const int field = CurrentOrder().FREEELEMENT;
  RestartAtTop();
  // Previous after a restart reads the highest record and Next the lowest; the range is set only
  // when both reads succeed.
  bool read = Previous() == SeverityNone;
  Value high = rec.Get(field);
  RestartAtTop();
  read = read && Next() == SeverityNone;
  Value low = rec.Get(field);
  rec.bytes() = selected;
  if (read) step->SetRange(low, high);
}

bool BrowseList::ApplyOrderChoice(uint8_t force) {
  return SelectOrder(CurrentOrderNumber(), force);
}

bool BrowseList::SelectOrder(int order, uint8_t force) {
  bool changed = false;
  // A row's position holds the values of the order it was read in, which another order's keys
  // may not even have as many of: the selected record is read while the old order still
  // stands, and the new order is positioned at it.
  const bool reposition = RowCount() > 0 && LOADED && order != CurrentOrderNumber();
  if (reposition) RereadSelected();
  if (ChooseOrder(order)) {
    if (Locator* l = ActiveLocator()) l->ResetLocator();
    changed = true;
  }
  // With no order there is nothing to load.
  if (CurrentOrderNumber() == 0) return changed;
  if (NeedsReload() || changed || force || !LOADED || LOADPENDING) {
    SortOrder& o = CurrentOrder();
    // Stores the watched values as remembered, so NeedsReload compares against this load.
    if (o.RESETS) o.RESETS->RightFromLeft();
    PushOrderToView();
    BuildFilter();
    // A first load of a selecting or start-at-current list begins at the buffer's record.
    if ((SELECTING || STARTATCURRENT) && !LOADED) {
      if (HasFreeElement()) {
        PositionByFreeElement();
      } else {
        (void)PositionAtCurrent();
      }
      ReloadRows(FromViewPosition);
    } else if (RowCount() > 0 && changed && reposition) {
      (void)PositionAtCurrent();
      ReloadRows(FromViewPosition);
    } else if (RowCount() > 0) {
      (void)PositionAt(RowAt(std::clamp(CURRENTCHOICE, 1, RowCount())).position);
      ReloadRows(FromViewPosition);
    } else {
      // With no rows, AroundRows restarts at the top.
      ReloadRows(AroundRows);
    }
    // A hidden list deferred its reload, so nothing is shown yet.
    if (!LOADPENDING) {
      SelectRowWithEvent();
      RefreshThumbRange();
      changed = true;
    }
  }
  RowToBuffer();
  return changed;
}

bool BrowseList::NeedsReload() {
  bool due = false;
  if (window()) {
    // A changed row count, as after a resize, is due for a reload; a file-loaded list never is on
    // that ground.
    int32_t n = ShownRows();
    if (FILELOADED) {
      LASTITEMS = std::numeric_limits<int32_t>::max();
    } else if (n != LASTITEMS) {
      LASTITEMS = n;
      due = true;
    }
  }
  if (RefreshRangeIfChanged()) due = true;
  if (CurrentOrderNumber() && CurrentOrder().RESETS && !CurrentOrder().RESETS->LeftEqualsRight())
    due = true;
  // LOADPENDING keeps the reload due even if this caller does not act on it.
  if (due) LOADPENDING = 1;
  return due;
}

// ---- rows and buffers ----

void BrowseList::RowToBuffer() {
  if (RowCount() > 0) {
    CURRENTCHOICE = std::clamp(CURRENTCHOICE, 1, RowCount());
    // The row copy goes back into the view fields through the pairs; an empty list blanks them.
    row_buffer_ = RowAt(CURRENTCHOICE);
    VIEWPOSITION = row_buffer_.position;
    FIELDS->LeftFromRight();
  } else {
    FIELDS->BlankLeft();
  }
}

void BrowseList::RereadSelected() {
  if (RowCount() == 0) return;
  if (Window* w = window()) {
    // Takes the window's choice first, since a click may not have been handled yet.
    int selected = w->Choice(LISTCONTROL);
    if (selected >= 1 && selected <= RowCount()) CURRENTCHOICE = selected;
  }
  CURRENTCHOICE = std::clamp(CURRENTCHOICE, 1, RowCount());
  row_buffer_ = RowAt(CURRENTCHOICE);
  VIEWPOSITION = row_buffer_.position;
  // Another station's change since the row was read is reported when the form writes.
  if (VIEW) VIEW->Primary().Watch();
  // A failed reread leaves the cached row's values in the fields.
  if (Reread(VIEWPOSITION) != SeverityNone) FIELDS->LeftFromRight();
}

std::vector<std::string> BrowseList::ShownCells(int row) const {
  std::vector<std::string> cells;
  const Row& r = RowAt(row);
  for (size_t j = 0; j < columns_.size() && j < r.cells.size(); ++j) {
    const Column& c = columns_[j];
    if (!c.shown) continue;
    // Hidden columns are skipped; a parsed picture formats the cell, otherwise its plain text is
    // used.
    std::string text = c.parsed ? c.parsed->Format(r.cells[j]) : r.cells[j].AsText();
    // The column's alignment places the text; the picture's padding would only shift it.
    cells.push_back(Cp1252ToUtf8(Trim(text)));
  }
  return cells;
}

void BrowseList::ShowRows() {
  Window* w = window();
  if (!w || !w->HasControl(LISTCONTROL)) return;
  std::vector<std::vector<std::string>> rows;
  rows.reserve(static_cast<size_t>(RowCount()));
  for (int i = 1; i <= RowCount(); ++i) rows.push_back(ShownCells(i));
  w->SetRows(LISTCONTROL, std::move(rows));
  // Choice 0 when there are no rows.
  w->SetChoice(LISTCONTROL, RowCount() > 0 ? std::clamp(CURRENTCHOICE, 1, RowCount()) : 0);
}

void BrowseList::SelectRowWithEvent() {
  Window* w = window();
  if (!w) return;
  ShowRows();
  // The posted event returns through HandleEvent to HandleRowChange, which reads the choice back
  // and loads that row into the buffer.
  w->Post(kEventNewSelection, LISTCONTROL);
}

void BrowseList::RedrawControls() {
  Window* w = window();
  if (!w) return;
  const bool rows = RowCount() > 0;
  if (Locator* l = ActiveLocator()) {
    l->RefreshLocator();
    l->EnableControl(rows);
  }
  // Buttons that need a record are disabled on an empty list.
  for (int32_t c : {CHANGECONTROL, DELETECONTROL, PRINTCONTROL})
    if (ButtonPresent(c)) w->Enable(c, rows);
  if (ButtonPresent(SELECTCONTROL)) {
    // The select button is enabled and made default only while selecting with rows for a
    // SelectRecord request.
    if (SELECTING && rows && WINDOW->REQUEST == SelectRecord) {
      w->Enable(SELECTCONTROL, true);
      w->SetProperty(SELECTCONTROL, kPropDefault, Value::Long(1));
    } else {
      w->Enable(SELECTCONTROL, false);
      if (!SELECTING && HIDESELECT) w->Hide(SELECTCONTROL);
    }
  }
  UpdateScrollBar();
  if (WINDOW->TOOLBAR) WINDOW->TOOLBAR->ShowTarget();
  ShowRows();
}

// ---- events ----

Severity BrowseList::TakeEvent() {
  HandleEvent();
  return SeverityNone;
}

void BrowseList::HandleEvent() {
  Window* w = window();
  if (!w || !LISTQUEUE) return;
  const int event = w->Event();
  const int field = w->Field();
  // List events count only from the list control itself; 0 means no list control is set.
  if (field == LISTCONTROL && field != 0) {
    switch (event) {
      case kEventNewSelection:
        HandleRowChange();
        break;
      case kEventScrollUp:
      case kEventScrollDown:
      case kEventPageUp:
      case kEventPageDown:
      case kEventScrollTop:
      case kEventScrollBottom:
        HandleScroll(0);
        break;
      case kEventLocate:
        ApplyQueryForm();
        break;
      case kEventAlertKey:
        HandleKey();
        break;
      case kEventScrollDrag:
        HandleThumbDrag();
        break;
      default:
        break;
    }
  }
  if (event == kEventAccepted && field != 0) {
    const int c = field;
    if (c == DELETECONTROL) {
      // The window's other browses are synchronised before the update form opens.
      WINDOW->SyncBrowseRecords();
      RequestUpdate(DeleteRecord);
    } else if (c == CHANGECONTROL) {
      WINDOW->SyncBrowseRecords();
      RequestUpdate(ChangeRecord);
    } else if (c == INSERTCONTROL) {
      WINDOW->SyncBrowseRecords();
      RequestUpdate(InsertRecord);
    } else if (c == SELECTCONTROL) {
      WINDOW->RESPONSE = RequestCompleted;
      w->Post(kEventCloseWindow);
    } else if (c == PRINTCONTROL) {
      RereadSelected();
      (void)WINDOW->CallUpdate(PRINTPROCEDURE, ProcessRecord);
      RowToBuffer();
    } else if (c == QUERYCONTROL) {
      ApplyQueryForm();
    } else if (c != TOOLCONTROL && c != LISTCONTROL) {
      // Any other button is offered to the locator; when it takes it, the list repositions at the
      // free element.
      Locator* l = ActiveLocator();
      if (l && HasFreeElement() && l->HandleLocatorControl()) {
        PositionByFreeElement();
        ReloadRows(FromViewPosition);
        w->Select(LISTCONTROL);
        l->RefreshLocator();
        SelectRowWithEvent();
      }
    }
  }
  if (event == kEventCloseWindow && field == 0 && SELECTING && buffer_saved_ && PRIMARY &&
      PRIMARY->OWNFILE) {
    buffer_saved_ = false;
    // A completed choice first pops the saved record with false, then writes the chosen row into
    // the buffer; otherwise the caller's record is restored.
    if (WINDOW->RESPONSE == RequestCompleted) {
      PRIMARY->OWNFILE->PopBuffer(BUFFER, false);
      if (SELECTWHOLERECORD) {
        RereadSelected();
      } else {
        RowToBuffer();
      }
    } else {
      PRIMARY->OWNFILE->PopBuffer(BUFFER, true);
    }
  }
}

void BrowseList::HandleRowChange() {
  if (RowCount() == 0) return;
  Window* w = window();
  int selected = w->Choice(LISTCONTROL);
  CURRENTCHOICE = LASTCHOICE = std::clamp(selected, 1, RowCount());
  RowToBuffer();
  // A right click shows the popup for the row just selected.
  if (IsRightButton(w->KeyCode())) {
    // Shown once per click: the key code must not bring it back with the next selection.
    w->SetKeyCode(0);
    POPUP->AskPopup(*w);
  } else {
    WINDOW->Refresh(0);
  }
}

int BrowseList::HandleKey() {
  Window* w = window();
  const int key = w->event().keycode;
  const bool rows = RowCount() > 0;
  // Selects the row under the mouse; the posted selection reaches HandleRowChange, which sees the
  // right-button key code and shows the popup.
  if (IsRightButton(key)) {
    if (!rows) return 0;
    int64_t under_mouse = w->GetProperty(LISTCONTROL, kPropMouseDownRow).AsLong();
    if (under_mouse > 0 && under_mouse <= RowCount())
      CURRENTCHOICE = static_cast<int32_t>(under_mouse);
    SelectRowWithEvent();
    return 1;
  }
  switch (key) {
    case kKeyInsert:
      if (!ButtonPresent(INSERTCONTROL)) return 0;
      PressButton(INSERTCONTROL);
      return 1;
    case kKeyDelete:
      if (!rows || !ButtonPresent(DELETECONTROL)) return 0;
      PressButton(DELETECONTROL);
      return 1;
    case kKeyCtrlEnter:
      if (!rows || !ButtonPresent(CHANGECONTROL)) return 0;
      // The selected row goes into the buffer first so the form changes that record.
      RowToBuffer();
      PressButton(CHANGECONTROL);
      return 1;
    case kKeyMouseLeft2: {
      int32_t button = SELECTING ? SELECTCONTROL : CHANGECONTROL;
      if (!rows || !ButtonPresent(button)) return 0;
      RowToBuffer();
      PressButton(button);
      return 1;
    }
    default:
      break;
  }
  Locator* l = ActiveLocator();
  // Other keys go to the locator, if any; 1 means handled, 0 not.
  if (!l || !HasFreeElement() || !l->HandleLocatorKey()) return 0;
  AfterLocatorTook();
  return 1;
}

void BrowseList::AfterLocatorTook() {
  Locator* l = ActiveLocator();
  // STEPPED keeps the selection on its row; otherwise the list repositions at the typed value.
  if (l && l->STEPPED && RowCount() > 0) {
    // The next row already begins with the character: it stays selected where it is.
    (void)PositionAt(RowAt(CURRENTCHOICE).position);
  } else {
    PositionByFreeElement();
  }
  ReloadRows(FromViewPosition);
  if (l) l->ShowLocator();
  SelectRowWithEvent();
}

void BrowseList::PressButton(int32_t control) {
  Window* w = window();
  // Disabled buttons ignore their key; the posted accept is handled by HandleEvent.
  if (!w->control(control).enabled) return;
  w->Post(kEventAccepted, control);
  RedrawControls();
  SelectRowWithEvent();
}

// ---- update requests ----

uint8_t BrowseList::RequestUpdate(uint8_t request) {
  uint8_t response = RequestCancelled;
  Window* w = window();
  int32_t* navigation = WINDOW->VCRREQUEST;
  // Repeats while the update procedure leaves a navigation code in VCRREQUEST, so one call can
  // walk through several records; the code is reset before each pass.
  do {
    if (navigation) *navigation = 0;
    // Clears a right-button key code so the popup does not come back after the form.
    if (w && IsRightButton(w->KeyCode())) w->SetKeyCode(0);
    if (ASKPROCEDURE) {
      if (request == InsertRecord) (void)PrepareNewRecord(false);
      response = WINDOW->CallUpdate(ASKPROCEDURE, request);
      ReloadAfterUpdate(request, response);
    } else {
      response = RequestInPlaceEdit(request);
    }
  } while (navigation && *navigation != 0);
  return response;
}

// Always cancels, so without ASKPROCEDURE nothing is updated.
uint8_t BrowseList::RequestInPlaceEdit(uint8_t) { return RequestCancelled; }

void BrowseList::ReloadAfterUpdate(uint8_t& request, uint8_t response) {
  // The view reads afresh by itself after a write (it checks the data's generation).
  if (response == RequestCompleted) {
    // The deleted row is erased so AroundRows selects the row that followed it, or the last row.
    if (request == DeleteRecord) {
      if (CURRENTCHOICE >= 1 && CURRENTCHOICE <= RowCount())
        LISTQUEUE->erase(LISTQUEUE->begin() + (CURRENTCHOICE - 1));
      ReloadRows(AroundRows);
    } else {
      ReloadAtRecord();
    }
  } else if (response == RequestCancelled) {
    ReloadRows(AroundRows);
  }
  int32_t* navigation = WINDOW->VCRREQUEST;
  int32_t code = navigation ? *navigation : 0;
  // Navigation "new" or "next" after an insert turns the next pass into an insert with a cleared
  // buffer; request is a reference for this.
  if (code == kNavInsert || (code == kNavNext && request == InsertRecord)) {
    request = InsertRecord;
    ClearPrimaryBuffer();
  } else if (code != 0) {
    HandleNavigation(code);
  }
  // While navigation goes on, redrawing waits for the last pass.
  if (navigation && *navigation != 0) return;
  RefreshThumbRange();
  RedrawControls();
  SelectRowWithEvent();
  if (Window* w = window()) w->Select(LISTCONTROL);
}

void BrowseList::HandleNavigation(int32_t code) {
  // Navigation codes map to the scroll events HandleScroll handles; unknown codes do nothing.
  int32_t event = 0;
  switch (code) {
    case kNavLast:
      event = kEventScrollBottom;
      break;
    case kNavFirst:
      event = kEventScrollTop;
      break;
    case kNavPageDown:
      event = kEventPageDown;
      break;
    case kNavPageUp:
      event = kEventPageUp;
      break;
    case kNavNext:
      event = kEventScrollDown;
      break;
    case kNavPrevious:
      event = kEventScrollUp;
      break;
    default:
      return;
  }
  HandleScroll(event);
  WINDOW->Refresh(0);
  WINDOW->SyncBrowseRecords();
}

// ---- teardown ----

void BrowseList::Shutdown() {
  // Pays the PopBuffer still owed when the window closed without HandleEvent restoring it.
  if (buffer_saved_ && PRIMARY && PRIMARY->OWNFILE) {
    // The window closed without a choice: the caller's record comes back.
    PRIMARY->OWNFILE->PopBuffer(BUFFER, true);
    buffer_saved_ = false;
  }
  // Order links are released before Close and the view's shutdown; ORDER is dropped before SORT,
  // the list given to Initialize, is freed.
  if (ORDER)
    for (SortOrder& o : *ORDER) {
      if (o.THUMB) o.THUMB->ReleaseStep();
      if (o.RESETS) o.RESETS->ReleasePairs();
      o.RESETS.reset();
      o.LOCATOR = nullptr;
      o.THUMB = nullptr;
    }
  Close();
  ViewManager::Shutdown();
  ORDER = nullptr;
  SORT.reset();
  if (FIELDS) FIELDS->ReleasePairs();
  FIELDS.reset();
  if (POPUP) POPUP->ReleasePopup();
  POPUP.reset();
  LISTQUEUE.reset();
  columns_.clear();
}

}  // namespace razazo
