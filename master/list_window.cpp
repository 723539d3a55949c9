/*
 * Supplies the shared behaviour behind the list windows and the master-data forms.
 * ListWindow::Setup opens the record's relation and builds a View and a ListBrowse over it, with
 * one order and locator per declared order, the shown and hidden columns, and a resizer. The
 * insert, change and delete buttons go through CallUpdate to the declared form. ListBrowse
 * forwards order choice, update requests and redraws to its owning window when one is set.
 * MasterForm opens its files, ties a per-file history buffer to Ctrl+', and gives a blank id field
 * a fresh id when the window opens, and again on insert if that id is taken.
 */
#include "master/list_window.h"

#include <map>

#include "app/dictionary/record_id.h"
#include "framework/window/procedure.h"

namespace razazo {
namespace {

// One history buffer per file, outliving every form: Ctrl+' recalls the last saved values.
RecordBuffer& HistoryOf(const RecordLayout& layout) {
  // The map is keyed by layout address. Each buffer is created on first use and shared by every
  // later form on that file.
  static std::map<const RecordLayout*, std::unique_ptr<RecordBuffer>> buffers;
  std::unique_ptr<RecordBuffer>& b = buffers[&layout];
  if (!b) b = std::make_unique<RecordBuffer>(layout);
  return *b;
}

}  // namespace

bool ListBrowse::ApplyOrderChoice(uint8_t force) {
  // Without an owner or a tab mapping, the base class's own order choice applies.
  if (!owner || !owner->decl().order_of_tab) return BrowseList::ApplyOrderChoice(force);
  // With no window the tab is 0, which is still passed to the mapping.
  const int tab = window() ? window()->Choice(owner->decl().sheet) : 0;
  return SelectOrder(owner->decl().order_of_tab(tab), force);
}

uint8_t ListBrowse::RequestUpdate(uint8_t request) {
  // The owner may change the request. A result of 0 cancels it instead of passing it on.
  const uint8_t asked = owner ? owner->AdjustRequest(request) : request;
  if (asked == 0) return RequestCancelled;
  return BrowseList::RequestUpdate(asked);
}

void ListBrowse::RedrawControls() {
  BrowseList::RedrawControls();
  if (owner) owner->AfterRedraw();
}

Severity ListWindow::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  AddCloseButton(decl_.close, RequestCancelled);
  RelationManager& relation = RelationOf(*decl_.record);
  if ((s = OpenFile(relation)) != SeverityNone) return s;
  // Columns and locators are bound to this record buffer, so they always show the relation's
  // current record.
  RecordBuffer& rec = *relation.OWNFILE->RECORDADDRESS;
  view_ = std::make_unique<View>(DataFileOf(*decl_.record));
  browse.owner = this;
  browse.Setup(decl_.list, *this, relation, *view_);
  OpenWindow((*decl_.layout)());
  for (const ListOrderDecl& o : decl_.orders) {
    StringStep* step = nullptr;
    // A string step is created only for orders that ask for one. Other orders get a null step.
    if (o.step) {
      steps_.push_back(std::make_unique<StringStep>(StepLetters | StepPunctuation | StepDigits,
                                                    StepRuntimeTable));
      step = steps_.back().get();
    }
    browse.AddListOrder(step, decl_.record->KeyIndex(o.key));
    locators_.push_back(std::make_unique<Locator>());
    // Each order gets its own locator on its declared field. Each locator is set on the list as
    // soon as its order is added.
    locators_.back()->InitLocator(browse, 0, ValueRef::FieldOf(rec, o.locator), 1);
    browse.SetLocator(*locators_.back());
  }
  for (const ListColumnDecl& c : decl_.shown)
    browse.AddField(ValueRef::FieldOf(rec, c.field), c.picture);
  for (const char* field : decl_.hidden) browse.AddHiddenField(ValueRef::FieldOf(rec, field));
  // The list grows with the window; the window never gets smaller than designed.
  resizer_.InitResizer(*window(), 2, 1, 0);
  resizer_.AUTOTRANSPARENT = 1;
  resizer_.SetParents();
  SetResizer(resizer_);
  browse.INSERTCONTROL = decl_.insert;
  browse.CHANGECONTROL = decl_.change;
  browse.DELETECONTROL = decl_.remove;
  browse.ASKPROCEDURE = 1;
  ArmKeys();
  return SeverityNone;
}

uint8_t ListWindow::CallUpdate(uint16_t procedure, uint8_t request) {
  WindowController::CallUpdate(procedure, request);
  // The base class is called first, then the declared form is run with the same request, and its
  // result is returned.
  return CallProcedure(decl_.form, static_cast<RequestCode>(request));
}

RecordBuffer& MasterForm::Record() const { return RecordOf(*decl_.record); }

Severity MasterForm::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  WatchFile(AccessOf(*decl_.record));
  HISTORYKEY = kKeyCtrlQuote;
  // The history buffer outlives this form, so Ctrl+' recalls values saved by an earlier form on
  // the same file.
  SetHistoryRecord(Record(), HistoryOf(*decl_.record));
  for (const auto& [control, field] : decl_.history) AddHistoryControl(control, field);
  if ((s = OpenFile(RelationOf(*decl_.record))) != SeverityNone) return s;
  for (const RecordLayout* also : decl_.also_opened)
    if ((s = OpenFile(RelationOf(*also))) != SeverityNone) return s;
  PRIMARY = &RelationOf(*decl_.record);
  CANCELACTION = decl_.cancel_action;
  OKCONTROL = decl_.ok;
  if (!decl_.history.empty()) FIRSTFIELD = decl_.history.front().first;
  AddCloseButton(decl_.cancel, RequestCancelled);
  // If the request cannot be prepared, setup ends with SeverityNotice before any window is opened.
  if (PrepareRequest() != SeverityNone) return SeverityNotice;
  OpenWindow((*decl_.layout)());
  ArmKeys();
  return SeverityNone;
}

void MasterForm::RunLoop() {
  if (Window* w = window()) {
    // Insert and change each get their own title. Any other request keeps the layout's title.
    if (REQUEST == InsertRecord) w->SetTitle(decl_.insert_title);
    if (REQUEST == ChangeRecord) w->SetTitle(decl_.change_title);
  }
  WindowController::RunLoop();
}

Severity MasterForm::OnWindowEvent() {
  Severity s = WindowController::OnWindowEvent();
  if (CurrentEvent() == kEventOpenWindow && window()) {
    // An id that is empty or all blanks counts as missing and is replaced with a newly drawn id.
    if (decl_.id_field &&
        Record().GetText(decl_.id_field).find_first_not_of(' ') == std::string::npos) {
      Record().Set(decl_.id_field,
                   Value::Text(NewRecordId(decl_.id_tag, *decl_.record, decl_.id_field)));
    }
    OnOpened();
    window()->Display();
  }
  return s;
}

Severity MasterForm::OnCompleted() {
  // Only on insert: the id drawn at open may have been saved by someone else in the meantime, so
  // if it is taken a new id is drawn before completing.
  if (REQUEST == InsertRecord && decl_.id_field &&
      RecordIdTaken(*decl_.record, decl_.id_field, Record().GetText(decl_.id_field))) {
    Record().Set(decl_.id_field,
                 Value::Text(NewRecordId(decl_.id_tag, *decl_.record, decl_.id_field)));
  }
  return WindowController::OnCompleted();
}

}  // namespace razazo
