/*
 * Drives one procedure's window from set-up to teardown. RunAsProcedure pushes the procedure name
 * and calls Execute, which runs Setup, the event loop and Teardown, then pops the name and closes
 * the files opened through OpenFile. Dispatch sends each event to the window, accept, selection
 * and field handlers, then to every registered browse and file drop. PrepareRequest primes an
 * insert, change or delete request and saves the primary file's buffer in SAVED. The completed
 * event finishes the request, and OnCloseRequest compares the buffer with SAVED before letting the
 * window close. GlobalRequest and GlobalResponse carry the request into a procedure and its
 * response out.
 */
#include "framework/window/window_controller.h"

#include <algorithm>
#include <exception>

#include "framework/data/file_manager.h"
#include "framework/data/relation_manager.h"
#include "platform/message_box.h"
#include "platform/record.h"

namespace razazo {

// RunAsProcedure copies this into REQUEST before Setup, and Setup of a named procedure then resets
// both globals, so a value is read by one procedure only.
RequestCode GlobalRequest = RequestNone;
ResponseCode GlobalResponse = ResponseNone;
// The shared navigation request: Setup of a named procedure points VCRREQUEST here, and toolbar
// targets may write navigation codes into it.
int32_t VCRRequest = 0;

namespace {

// The runtime's beep for a refused entry.
constexpr int kBeepSound = 150;
constexpr int kBeepDuration = 16;
}  // namespace

// ---- set-up ----

WindowController::WindowController() = default;

// EndProcedure clears its flag and empties its list, so running it again after Execute does
// nothing.
WindowController::~WindowController() { EndProcedure(); }

// The name is pushed before Execute, so Setup sees name_pushed_ and applies the standard set-up.
uint8_t WindowController::RunAsProcedure(std::string_view name) {
  GlobalErrors().PushProcedureName(name);
  name_pushed_ = true;
  REQUEST = GlobalRequest;
  uint8_t response = Execute();
  GlobalResponse = static_cast<ResponseCode>(response);
  return response;
}

void WindowController::EndProcedure() {
  // Each file leaves the list before Close is called, so the list ends empty even when a Close
  // fails.
  while (!opened_files_.empty()) {
    RelationManager* file = opened_files_.back();
    opened_files_.pop_back();
    (void)file->Close();
  }
  if (name_pushed_) {
    name_pushed_ = false;
    GlobalErrors().PopProcedureName();
  }
}

Severity WindowController::OpenFile(RelationManager& file) {
  Severity s = file.Open();
  // Only a file that opened without error is remembered, so EndProcedure closes only files this
  // controller opened.
  if (s == SeverityNone) opened_files_.push_back(&file);
  return s;
}

void WindowController::RefuseRequest(RequestCode request, uint16_t message) {
  refused_.emplace_back(request, message);
}

uint16_t WindowController::RefusedMessage() const {
  // The first refusal registered for the current REQUEST wins; 0 means the request is not refused.
  for (const auto& [request, message] : refused_)
    if (REQUEST == request) return message;
  return 0;
}

Severity WindowController::Setup() {
  ORIGINALREQUEST = REQUEST;
  // AddBrowse, AddCloseButton and AddFileDrop do nothing until these lists exist, so they must be
  // called after Setup.
  BROWSES = std::make_unique<std::vector<WindowBrowse*>>();
  BUTTONS = std::make_unique<std::vector<CloseButton>>();
  FILEDROPS = std::make_unique<std::vector<WindowFileDrop*>>();
  // The right click that started this procedure must not act in its new window.
  WindowSystem& ws = WindowSystem::Get();
  if (ws.KeyCode() == kKeyMouseRight || ws.KeyCode() == kKeyMouseRightUp) ws.SetKeyCode(0);
  AUTOREFRESH = 1;
  AUTOTOOLBAR = 1;
  CANCELACTION = CancelAsksToSave;
  CHANGEACTION = 1;
  DELETEACTION = DeleteAfterAsking;
  INSERTACTION = InsertThenClose;
  // Only a procedure started through RunAsProcedure gets the shared error object, toolbar and
  // navigation request here.
  if (name_pushed_) {
    // The standard set-up of every procedure of the program.
    FIRSTFIELD = 1;
    VCRREQUEST = &VCRRequest;
    ERRORS = &GlobalErrors();
    SetToolbar(FrameToolbar());
    GlobalRequest = RequestNone;
    GlobalResponse = ResponseNone;
  }
  return SeverityNone;
}

Window& WindowController::OpenWindow(std::string_view layout_name) {
  window_ = &Window::Open(layout_name);
  OPENED = 1;
  return *window_;
}

Window& WindowController::OpenWindow(const WindowLayout& layout) {
  window_ = &Window::Open(layout);
  OPENED = 1;
  return *window_;
}

void WindowController::AddBrowse(WindowBrowse& browse) {
  if (!BROWSES) return;
  BROWSES->push_back(&browse);
  // In a select request, every list is switched to selecting as it is added.
  if (REQUEST == SelectRecord) browse.SetSelecting(true);
}

void WindowController::AddCloseButton(int32_t control, ResponseCode response) {
  if (BUTTONS) BUTTONS->push_back({control, response});
}

void WindowController::AddFileDrop(WindowFileDrop& drop) {
  if (FILEDROPS) FILEDROPS->push_back(&drop);
}

void WindowController::WatchFile(FileManager& file) {
  if (!FILES) FILES = std::make_unique<std::vector<WatchedFile>>();
  FILES->push_back({&file, 0});
}

// This replaces any earlier history list, so controls added before this call are dropped.
void WindowController::SetHistoryRecord(RecordBuffer& record, RecordBuffer& history_buffer) {
  HISTORY = std::make_unique<std::vector<HistoryEntry>>();
  history_record_ = &record;
  history_buffer_ = &history_buffer;
}

void WindowController::AddHistoryControl(int32_t control, int32_t field) {
  if (!HISTORY || !history_record_) return;
  HistoryEntry e{history_record_, history_buffer_, control, field};
  // The list stays sorted by control, and a control already present is overwritten. Example: with
  // 5 and 9 listed, adding 7 goes between them, while adding 9 again replaces that entry.
  auto at = std::lower_bound(HISTORY->begin(), HISTORY->end(), control,
                             [](const HistoryEntry& h, int32_t c) { return h.CONTROL < c; });
  if (at != HISTORY->end() && at->CONTROL == control) {
    *at = e;
  } else {
    HISTORY->insert(at, e);
  }
}

void WindowController::SetToolbar(ToolbarDispatcher& toolbar) {
  TOOLBAR = &toolbar;
  // The frame's dispatcher is shared by all windows, so each SetToolbar empties its target list.
  toolbar.InitToolbar();
}

void WindowController::RequestCompletion() {
  if (!window_) return;
  // Insert and change forms run SelectAll on the window; every other request posts kEventCompleted
  // at once.
  if (ORIGINALREQUEST == InsertRecord || ORIGINALREQUEST == ChangeRecord) {
    window_->SelectAll();
  } else {
    window_->Post(kEventCompleted);
  }
}

// ---- running ----

uint8_t WindowController::Execute() {
  // A thread ended while its window is open (the program closes down) still tears down, so
  // its files are closed and its procedure name popped.
  struct TeardownOnUnwind {
    WindowController* c;
    ~TeardownOnUnwind() {
      // Runs only while an exception unwinds; on a normal return the explicit calls below have
      // already run.
      if (std::uncaught_exceptions() == 0) return;
      (void)c->Teardown();
      c->EndProcedure();
    }
  } guard{this};
  if (Setup() == SeverityNone) RunLoop();
  (void)Teardown();
  EndProcedure();
  // A procedure that set no response reports RequestCancelled.
  return RESPONSE != ResponseNone ? RESPONSE : RequestCancelled;
}

void WindowController::RunLoop() {
  if (DEAD) return;
  // A refused request raises its message, and the event loop never runs.
  if (uint16_t message = RefusedMessage(); message != 0) {
    if (ERRORS) (void)ERRORS->Raise(message);
    return;
  }
  // Cleared so that OnCloseRequest re-reads only a record inserted in this run.
  LASTINSERTEDPOSITION.clear();
  if (!window_) return;
  while (window_->WaitEvent()) {
    Severity result = Dispatch();
    // Dispatch's severity becomes the event's end code: fatal gives -1, notice gives 1, and
    // anything else gives 0.
    if (result == SeverityFatal) {
      window_->EndEvent(-1);
    } else if (result == SeverityNotice) {
      window_->EndEvent(1);
    } else {
      window_->EndEvent(0);
    }
  }
  window_->Close();
}

Severity WindowController::Dispatch() {
  if (!window_) return SeverityNone;
  const int event = window_->Event();
  const int control = window_->Field();
  Severity result = SeverityNone;
  // Window-level events come first; any result other than SeverityNone ends the event's handling
  // there, before the browses and file drops see it.
  if (control == 0) {
    result = OnWindowEvent();
    if (result != SeverityNone) return result;
  }
  switch (event) {
    case kEventAccepted:
      result = OnAccepted();
      break;
    case kEventNewSelection:
      result = OnNewSelection();
      break;
    case kEventRejected:
      result = OnRejected();
      break;
    case kEventSelected:
      result = OnSelected();
      break;
    case kEventAlertKey:
      if (HISTORYKEY != 0 && window_->event().keycode == HISTORYKEY)
        RecallField(window_->Focused());
      break;
    default:
      break;
  }
  if (result != SeverityNone) return result;
  if (control != 0) result = OnFieldEvent();
  // Browses and file drops see every event not stopped above, in the order they were added.
  if (BROWSES)
    for (WindowBrowse* b : *BROWSES) b->TakeEvent();
  if (FILEDROPS)
    for (WindowFileDrop* f : *FILEDROPS) f->TakeEvent();
  // Each browse that needs a refresh triggers its own full Refresh.
  if (AUTOREFRESH && BROWSES)
    for (WindowBrowse* b : *BROWSES)
      if (b->NeedsRefresh()) Refresh(0);
  return result;
}

Severity WindowController::OnWindowEvent() {
  switch (CurrentEvent()) {
    case kEventCloseWindow:
    case kEventCloseDown:
      return OnCloseRequest();
    case kEventOpenWindow:
      // Bit 1 of INITED records that the first refresh has been done, whether by opening or by
      // gaining focus.
      if (!(INITED & 1)) OnWindowOpened();
      if (FIRSTFIELD && window_) window_->Select(FIRSTFIELD);
      break;
    case kEventLoseFocus:
      // Refresh adds FORCEDRESET to its argument and clears it, so the next refresh after
      // regaining focus is forced.
      if (RESETONGAINFOCUS) FORCEDRESET = 1;
      break;
    case kEventGainFocus:
      if (INITED & 1) {
        Refresh(0);
      } else {
        OnWindowOpened();
      }
      break;
    case kEventCompleted:
      return OnCompleted();
    case kEventSized:
      // The controls move first, so that the lists see their new number of rows.
      if (RESIZE) RESIZE->WindowSized();
      // The first sized event only sets bit 2 of INITED; later ones refresh.
      if (!(INITED & 2)) {
        INITED |= 2;
      } else {
        Refresh(0);
      }
      break;
    default:
      break;
  }
  return SeverityNone;
}

void WindowController::OnWindowOpened() {
  Refresh(0);
  INITED |= 1;
}

Severity WindowController::OnAccepted() {
  const int32_t c = window_ ? window_->Accepted() : 0;
  if (TOOLBAR) {
    int32_t dummy = 0;
    // Without VCRREQUEST, a local dummy takes the request, so a target can always write it.
    TOOLBAR->HandleToolbarButton(c, VCRREQUEST ? *VCRREQUEST : dummy);
    if (c == kNavHistory && window_) RecallField(window_->Focused());
  }
  if (BUTTONS) {
    for (const CloseButton& b : *BUTTONS) {
      if (b.CONTROL == c) {
        // SeverityNotice stops the event from reaching the field handler and the lists.
        Finish(b.RESPONSE);
        return SeverityNotice;
      }
    }
  }
  // Control 0 never starts completion, even when OKCONTROL is 0.
  if (c != 0 && c == OKCONTROL) RequestCompletion();
  return SeverityNone;
}

void WindowController::Finish(ResponseCode response) {
  RESPONSE = response;
  PostToWindow(kEventCloseWindow);
  if (response == RequestCancelled && TOOLBAR && VCRREQUEST) *VCRREQUEST = 0;
}

Severity WindowController::OnRejected() {
  Beep(kBeepSound, kBeepDuration);
  if (window_) {
    int c = window_->Field();
    window_->Display(c);
    window_->Select(c);
  }
  return SeverityNone;
}

Severity WindowController::OnNewSelection() {
  if (!window_) return SeverityNone;
  int c = window_->Field();
  // Only a newly selected tab sheet refreshes the window and, with AUTOTOOLBAR, asks every target
  // whether it wants the toolbar.
  if (c > 0 && window_->HasControl(c) && window_->control(c).type == kControlSheet) {
    Refresh(0);
    if (AUTOTOOLBAR && TOOLBAR) TOOLBAR->SelectTarget(0);
  }
  return SeverityNone;
}

void WindowController::Refresh(uint8_t force) {
  // Nothing is redrawn while the window runs its accept-all pass.
  if (window_ && window_->InAcceptAll()) return;
  force = static_cast<uint8_t>(force + FORCEDRESET);
  FORCEDRESET = 0;
  if (BROWSES) {
    // All sort orders are applied before any browse redraws its controls.
    for (WindowBrowse* b : *BROWSES) b->ApplySortOrder(force);
    for (WindowBrowse* b : *BROWSES) b->RedrawControls();
  }
  if (FILEDROPS)
    for (WindowFileDrop* f : *FILEDROPS) f->ResetDrop(force);
  if (window_) window_->Display();
}

void WindowController::SyncBrowseRecords() {
  if (BROWSES)
    for (WindowBrowse* b : *BROWSES) b->UpdateBuffer();
}

void WindowController::ArmKeys() {
  if (BROWSES)
    for (WindowBrowse* b : *BROWSES) b->ArmKeys();
  if (HISTORY && window_ && HISTORYKEY)
    for (const HistoryEntry& h : *HISTORY)
      if (window_->HasControl(h.CONTROL)) window_->Alert(h.CONTROL, HISTORYKEY, 255);
}

void WindowController::RecallField(int32_t control) {
  if (!HISTORY) return;
  for (const HistoryEntry& h : *HISTORY) {
    if (h.CONTROL != control) continue;
    // FIELD counts from 1; the record's accessors take it less one.
    h.RECORD->Set(h.FIELD - 1, h.HISTORYBUFFER->Get(h.FIELD - 1));
    if (window_) window_->Display(control);
    return;
  }
}

void WindowController::SaveHistory() {
  if (!HISTORY) return;
  std::vector<RecordBuffer*> done;
  for (const HistoryEntry& h : *HISTORY) {
    // Each record's bytes are copied into its history buffer once, however many controls share it.
    if (std::find(done.begin(), done.end(), h.RECORD) != done.end()) continue;
    done.push_back(h.RECORD);
    h.HISTORYBUFFER->bytes() = h.RECORD->bytes();
  }
}

// The base class has no update call and answers RequestCancelled.
uint8_t WindowController::CallUpdate(uint16_t, uint8_t) { return RequestCancelled; }

// ---- the request ----

Severity WindowController::PrepareRequest() {
  if (!PRIMARY || !PRIMARY->OWNFILE) return SeverityNone;
  FileManager& file = *PRIMARY->OWNFILE;
  // A file that cannot be opened has been reported; the form must not open on it.
  if (file.EnsureOpen(UsageUpdate) != SeverityNone) return SeverityFatal;
  PRIMARY->RememberLinkValues();
  if (FILES)
    for (WatchedFile& f : *FILES) f.SAVED = f.FILE->PushBuffer();
  Severity result = SeverityNone;
  if (RefusedMessage() != 0) {
    // A refused request is neither primed nor carried out; RunLoop says it is refused.
  } else if (REQUEST == InsertRecord && INSERTACTION) {
    RESPONSE = RequestCompleted;
    PrimeNewRecord();
    if (RESPONSE == RequestCancelled) {
      result = SeverityFatal;
    } else {
      RESPONSE = RequestCancelled;
    }
  } else if (REQUEST == DeleteRecord && (DELETEACTION == 2 || DELETEACTION == 4)) {
    Severity done = PRIMARY->Delete(DELETEACTION == 2);
    RESPONSE = done == SeverityNone ? RequestCompleted : RequestCancelled;
    result = SeverityFatal;
  }
  // SAVED is the baseline that CompleteChange and OnCloseRequest compare against to detect edits;
  // Teardown pops it.
  SAVED = file.PushBuffer();
  return result;
}

void WindowController::StayOnForm() {
  if (!window_) return;
  window_->Display();
  if (FIRSTFIELD) window_->Select(FIRSTFIELD);
}

Severity WindowController::OnCompleted() {
  // History is saved before any write, so it keeps the typed values even when the write fails.
  SaveHistory();
  switch (REQUEST) {
    case InsertRecord:
      return CompleteInsert();
    case ChangeRecord:
      return CompleteChange();
    case DeleteRecord:
      return CompleteDelete();
    default:
      return SeverityNone;
  }
}

Severity WindowController::CompleteInsert() {
  if (!PRIMARY || !PRIMARY->OWNFILE) return SeverityNone;
  FileManager& file = *PRIMARY->OWNFILE;
  if (file.Insert() != SeverityNone) {
    StayOnForm();  // the file manager has reported why
    return SeverityNotice;
  }
  // Insert action 2 closes after one record and 3 stays to add another. Action 4 asks first: yes
  // acts as 3, any other answer closes. Any other value leaves the window as it is.
  int action = INSERTACTION;
  if (action == 4) {
    int answer =
        ERRORS ? ERRORS->Ask(MsgRecordAdded, kButtonYes | kButtonNo, kButtonYes) : kButtonNo;
    if (answer != kButtonYes) {
      Finish(RequestCompleted);
      return SeverityNone;
    }
    action = 3;
  }
  if (action == 2) {
    Finish(RequestCompleted);
    return SeverityNone;
  }
  if (action != 3) return SeverityNone;
  LASTINSERTEDPOSITION = file.CurrentPosition();
  if (FILES) {
    for (WatchedFile& f : *FILES) {
      // Watched files go back to their pre-form state and are pushed again for the next record.
      f.FILE->PopBuffer(f.SAVED, true);
      f.SAVED = f.FILE->PushBuffer();
    }
  }
  file.PopBuffer(SAVED, true);  // the primed record the form opened with
  // If the file cannot be reopened or numbered, the window closes; otherwise a fresh record is
  // primed and becomes the new SAVED baseline.
  if (file.EnsureOpen(UsageUpdate) != SeverityNone || file.NumberNewRecord() != SeverityNone) {
    PostToWindow(kEventCloseWindow);
  } else {
    PrimeNewRecord();
    RESPONSE = RequestCancelled;
    SAVED = file.PushBuffer();
  }
  StayOnForm();
  return SeverityNotice;
}

Severity WindowController::CompleteChange() {
  if (!PRIMARY || !PRIMARY->OWNFILE) return SeverityNone;
  FileManager& file = *PRIMARY->OWNFILE;
  BusyCursor busy;
  RESPONSE = RequestCancelled;
  for (;;) {
    bool written = false;
    Severity result = SeverityNone;
    // Only a changed buffer is written; Update is told whether a history key is set.
    if (!file.SameAsBuffer(SAVED)) {
      result = PRIMARY->Update(HISTORYKEY != 0);
      written = true;
    }
    // RetryFailedWrite decides: yes writes again, while no or cancel returns the result it set.
    if (result == SeverityQuestion) {
      if (RetryFailedWrite(MsgUpdateError, &result)) continue;
      return result;
    }
    if (result != SeverityNone) {
      // Reported already (changed by another station: the form now shows the stored record,
      // and the typed values are one Ctrl+' away).
      StayOnForm();
      return SeverityNotice;
    }
    // An unchanged record counts as completed only with a toolbar attached and no navigation
    // request pending.
    if (written || (TOOLBAR && (!VCRREQUEST || *VCRREQUEST == 0))) RESPONSE = RequestCompleted;
    PostToWindow(kEventCloseWindow);
    return SeverityNone;
  }
}

Severity WindowController::CompleteDelete() {
  if (!PRIMARY) return SeverityNone;
  BusyCursor busy;
  RESPONSE = RequestCancelled;
  for (;;) {
    if (PRIMARY->Delete(DELETEACTION == 2) == SeverityNone) {
      Finish(RequestCompleted);
      return SeverityNone;
    }
    Severity result = SeverityNone;
    if (RetryFailedWrite(MsgDeleteError, &result)) continue;
    return result;
  }
}

bool WindowController::RetryFailedWrite(uint16_t message, Severity* result) {
  // Yes retries and No closes without saving. Cancel, which is also the answer when there is no
  // error object, keeps the form open.
  int answer = ERRORS ? ERRORS->Ask(message, kButtonYes | kButtonNo | kButtonCancel, kButtonCancel)
                      : kButtonCancel;
  if (answer == kButtonYes) return true;
  if (answer == kButtonNo) {
    // No means: close without saving; the close must not ask about the changes again.
    discard_changes_ = true;
    PostToWindow(kEventCloseWindow);
    *result = SeverityNone;
    return false;
  }
  StayOnForm();
  *result = SeverityNotice;
  return false;
}

Severity WindowController::OnCloseRequest() {
  // A completed request closes without questions.
  if (RESPONSE == RequestCompleted) return SeverityNone;
  if (!PRIMARY || !PRIMARY->OWNFILE) return SeverityNone;
  FileManager& file = *PRIMARY->OWNFILE;
  if ((ORIGINALREQUEST == InsertRecord || ORIGINALREQUEST == ChangeRecord) && CANCELACTION &&
      !discard_changes_ && !file.SameAsBuffer(SAVED)) {
    // Bit 1 of CANCELACTION saves by posting an accept of the OK control; with bit 2 also set, the
    // user is asked first. Without bit 1, the discard message is raised, and any severity other
    // than SeverityNone keeps the form open.
    if (CANCELACTION & 1) {
      if (!(CANCELACTION & 2)) {
        PostToWindow(kEventAccepted, OKCONTROL);
        return SeverityNotice;
      }
      int answer =
          ERRORS ? ERRORS->Ask(MsgSaveRecord, kButtonYes | kButtonNo | kButtonCancel, kButtonCancel)
                 : kButtonCancel;
      if (answer == kButtonYes) {
        PostToWindow(kEventAccepted, OKCONTROL);
        return SeverityNotice;
      }
      if (answer != kButtonNo) {
        if (window_ && FIRSTFIELD) window_->Select(FIRSTFIELD);
        return SeverityNotice;
      }
    } else if (!ERRORS || ERRORS->Raise(MsgDiscardChanges) != SeverityNone) {
      if (window_ && FIRSTFIELD) window_->Select(FIRSTFIELD);
      return SeverityNotice;
    }
  }
  if (ORIGINALREQUEST == InsertRecord && RESPONSE == RequestCancelled) {
    // If releasing the cancelled insert's numbered record fails, the window stays open.
    if (PRIMARY->ReleaseNumberedRecord() != SeverityNone) {
      if (window_ && FIRSTFIELD) window_->Select(FIRSTFIELD);
      return SeverityNotice;
    }
  }
  if (!LASTINSERTEDPOSITION.empty()) {
    // Once a record has been added in a stay-on-form run, closing still reports completion.
    RESPONSE = RequestCompleted;
    // The caller finds the last record added; one deleted meanwhile leaves the buffer as it is.
    (void)file.RereadAt(LASTINSERTEDPOSITION);
  }
  return SeverityNone;
}

void WindowController::PostToWindow(int event, int control) {
  if (window_) window_->Post(event, control);
}

// ---- teardown ----

Severity WindowController::Teardown() {
  // DEAD, or BROWSES already dropped (including when Setup never ran), makes every later call
  // return SeverityNotice.
  if (DEAD || !BROWSES) return SeverityNotice;
  for (WindowBrowse* b : *BROWSES) b->Teardown();
  BROWSES.reset();
  if (FILEDROPS)
    for (WindowFileDrop* f : *FILEDROPS) f->Teardown();
  FILEDROPS.reset();
  BUTTONS.reset();
  HISTORY.reset();
  if (FILES)
    for (WatchedFile& f : *FILES) f.FILE->PopBuffer(f.SAVED, false);
  FILES.reset();
  if (PRIMARY && PRIMARY->OWNFILE) PRIMARY->OWNFILE->PopBuffer(SAVED, false);
  if (TOOLBAR) TOOLBAR->ReleaseToolbar();
  // The resizer is released before the window closes, because it refers to the window.
  if (RESIZE) RESIZE->Teardown();
  if (window_) window_->Close();
  DEAD = 1;
  return SeverityNone;
}

}  // namespace razazo
