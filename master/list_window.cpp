#include "master/list_window.h"

#include <map>

#include "app/dictionary/record_id.h"
#include "framework/window/procedure.h"

namespace razazo {
namespace {

// One history buffer per file, outliving every form: Ctrl+' recalls the last saved values.
RecordBuffer& HistoryOf(const RecordLayout& layout) {
  static std::map<const RecordLayout*, std::unique_ptr<RecordBuffer>> buffers;
  std::unique_ptr<RecordBuffer>& b = buffers[&layout];
  if (!b) b = std::make_unique<RecordBuffer>(layout);
  return *b;
}

}  // namespace

bool ListBrowse::ApplyOrderChoice(uint8_t force) {
  if (!owner || !owner->spec().order_of_tab) return BrowseList::ApplyOrderChoice(force);
  const int tab = window() ? window()->Choice(owner->spec().sheet) : 0;
  return SelectOrder(owner->spec().order_of_tab(tab), force);
}

uint8_t ListBrowse::RequestUpdate(uint8_t request) {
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
  AddCloseButton(spec_.close, RequestCancelled);
  RelationManager& relation = RelationOf(*spec_.record);
  if ((s = OpenFile(relation)) != SeverityNone) return s;
  RecordBuffer& rec = *relation.OWNFILE->RECORDADDRESS;
  view_ = std::make_unique<View>(DataFileOf(*spec_.record));
  browse.owner = this;
  browse.Setup(spec_.list, *this, relation, *view_);
  OpenWindow((*spec_.layout)());
  for (const ListOrderSpec& o : spec_.orders) {
    StringStep* step = nullptr;
    if (o.step) {
      steps_.push_back(std::make_unique<StringStep>(StepLetters | StepPunctuation | StepDigits,
                                                    StepRuntimeTable));
      step = steps_.back().get();
    }
    browse.AddListOrder(step, spec_.record->KeyIndex(o.key));
    locators_.push_back(std::make_unique<Locator>());
    locators_.back()->InitLocator(browse, 0, ValueRef::FieldOf(rec, o.locator), 1);
    browse.SetLocator(*locators_.back());
  }
  for (const ListColumnSpec& c : spec_.shown)
    browse.AddField(ValueRef::FieldOf(rec, c.field), c.picture);
  for (const char* field : spec_.hidden) browse.AddHiddenField(ValueRef::FieldOf(rec, field));
  // The list grows with the window; the window never gets smaller than designed.
  resizer_.InitResizer(*window(), 2, 1, 0);
  resizer_.AUTOTRANSPARENT = 1;
  resizer_.SetParents();
  SetResizer(resizer_);
  browse.INSERTCONTROL = spec_.insert;
  browse.CHANGECONTROL = spec_.change;
  browse.DELETECONTROL = spec_.remove;
  browse.ASKPROCEDURE = 1;
  ArmKeys();
  return SeverityNone;
}

uint8_t ListWindow::CallUpdate(uint16_t procedure, uint8_t request) {
  WindowController::CallUpdate(procedure, request);
  return CallProcedure(spec_.form, static_cast<RequestCode>(request));
}

RecordBuffer& MasterForm::Record() const { return RecordOf(*spec_.record); }

Severity MasterForm::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  WatchFile(AccessOf(*spec_.record));
  HISTORYKEY = kKeyCtrlQuote;
  SetHistoryRecord(Record(), HistoryOf(*spec_.record));
  for (const auto& [control, field] : spec_.history) AddHistoryControl(control, field);
  if ((s = OpenFile(RelationOf(*spec_.record))) != SeverityNone) return s;
  for (const RecordLayout* also : spec_.also_opened)
    if ((s = OpenFile(RelationOf(*also))) != SeverityNone) return s;
  PRIMARY = &RelationOf(*spec_.record);
  CANCELACTION = spec_.cancel_action;
  OKCONTROL = spec_.ok;
  if (!spec_.history.empty()) FIRSTFIELD = spec_.history.front().first;
  AddCloseButton(spec_.cancel, RequestCancelled);
  if (PrepareRequest() != SeverityNone) return SeverityNotice;
  OpenWindow((*spec_.layout)());
  ArmKeys();
  return SeverityNone;
}

void MasterForm::RunLoop() {
  if (Window* w = window()) {
    if (REQUEST == InsertRecord) w->SetTitle(spec_.insert_title);
    if (REQUEST == ChangeRecord) w->SetTitle(spec_.change_title);
  }
  WindowController::RunLoop();
}

Severity MasterForm::OnWindowEvent() {
  Severity s = WindowController::OnWindowEvent();
  if (CurrentEvent() == kEventOpenWindow && window()) {
    if (spec_.id_field &&
        Record().GetText(spec_.id_field).find_first_not_of(' ') == std::string::npos) {
      Record().Set(spec_.id_field,
                   Value::Text(NewRecordId(spec_.id_tag, *spec_.record, spec_.id_field)));
    }
    OnOpened();
    window()->Display();
  }
  return s;
}

Severity MasterForm::OnCompleted() {
  if (REQUEST == InsertRecord && spec_.id_field &&
      RecordIdTaken(*spec_.record, spec_.id_field, Record().GetText(spec_.id_field))) {
    Record().Set(spec_.id_field,
                 Value::Text(NewRecordId(spec_.id_tag, *spec_.record, spec_.id_field)));
  }
  return WindowController::OnCompleted();
}

}  // namespace razazo
