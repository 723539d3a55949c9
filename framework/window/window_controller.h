#pragma once
// WindowController runs one window procedure from start to end: set-up of its lists, close
// buttons, history, toolbar and resizer; opening the window; the event loop that routes every
// event to its handler; the update request an update form was called with (insert, change,
// delete) against the primary file; and the teardown. Every window procedure is a class derived
// from it that overrides Setup and a few handlers, calling the base first.
//
// A window procedure is started by name through the procedure table (framework/window/
// procedure.h): RunAsProcedure puts its name on the error manager's procedure stack, takes the
// caller's request from GlobalRequest, runs Execute and leaves the response in GlobalResponse.
// The files it opened with OpenFile are closed after its Teardown, in reverse order, and its
// name is popped, on every path (also when its thread ends while the window is open).
//
// Handler results are severity levels: SeverityNone (0) go on with the default processing of
// the event, SeverityNotice (5) event consumed (a close request is thereby refused),
// SeverityFatal (3) stop the event loop.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/data/error_manager.h"
#include "framework/window/toolbar.h"
#include "platform/window.h"

namespace razazo {

class FileManager;
class RecordBuffer;
class RelationManager;

// Request and response codes, passed in GlobalRequest / GlobalResponse.
enum RequestCode : uint8_t {
  RequestNone = 0,
  InsertRecord = 1,
  ChangeRecord = 2,
  DeleteRecord = 3,
  SelectRecord = 4,
  ProcessRecord = 5,  // print
};
enum ResponseCode : uint8_t {
  ResponseNone = 0,
  RequestCompleted = 1,
  RequestCancelled = 2,
};

// What an update form does with an insert request (INSERTACTION).
enum InsertAction : uint8_t {
  InsertNotPrepared = 0,  // no PrimeNewRecord, nothing after the insert
  InsertPrepareOnly = 1,  // PrimeNewRecord; after the insert the form decides itself
  InsertThenClose = 2,    // the default
  InsertThenAnother = 3,  // stay open and prime the next record
  InsertThenAsk = 4,      // ask message 3 ("Record Added"); yes = InsertThenAnother
};
// What an update form does with a delete request (DELETEACTION).
enum DeleteAction : uint8_t {
  DeleteNotAutomatic = 0,  // the form does it itself, or refuses
  DeleteByForm = 1,        // the same; said by forms that handle deletes their own way
  DeleteAfterAsking = 2,   // the default: "Confirm Delete", then delete; the form never opens
  DeleteWithoutAsking = 4,
};
// What closing an insert or change form with a changed record does (CANCELACTION, flags).
enum CancelAction : uint8_t {
  CancelNoCheck = 0,        // close, drop the changes
  CancelSaves = 1,          // press OK
  CancelAsksToDiscard = 2,  // message 8 "Änderungen verwerfen!"; no keeps the form open
  CancelAsksToSave = 3,     // the default: message 35 "Save Record" with Yes/No/Cancel
};

// The global request, response and navigation variables (0 at start). Shared by a browse and
// the update form it calls on the same thread; threads never interleave inside such a call
// except while one waits for the user, and then the other thread does not touch them.
extern RequestCode GlobalRequest;
extern ResponseCode GlobalResponse;
extern int32_t VCRRequest;

// What the controller asks of a browse list of its window (the browse list implements it).
class WindowBrowse {
 public:
  virtual ~WindowBrowse() = default;
  virtual void SetSelecting(bool on) = 0;      // the window was called to pick a record
  virtual Severity TakeEvent() = 0;            // the browse's own handling of the event
  virtual bool NeedsRefresh() = 0;             // visible rows, range or watched fields changed
  virtual void ApplySortOrder(int force) = 0;  // re-applies its order (reloads when forced)
  virtual void RedrawControls() = 0;
  virtual void UpdateBuffer() = 0;  // the selected row's record into the buffers
  virtual void ArmKeys() = 0;
  virtual void Teardown() = 0;
};

// What the controller asks of a file drop list of its window.
class WindowFileDrop {
 public:
  virtual ~WindowFileDrop() = default;
  virtual Severity TakeEvent() = 0;
  virtual int32_t ResetDrop(int force) = 0;  // the selected row afterwards, 0 none
  virtual void Teardown() = 0;
};

// What the controller asks of the window resizer.
class WindowResizer {
 public:
  virtual ~WindowResizer() = default;
  // The window has been resized (the sized event; the window's size is the new one).
  virtual void WindowSized() = 0;
  virtual void Teardown() = 0;
};

class WindowController {
 public:
  struct CloseButton {
    int32_t CONTROL = 0;
    ResponseCode RESPONSE = ResponseNone;
  };
  struct WatchedFile {
    FileManager* FILE = nullptr;  // referred to
    uint16_t SAVED = 0;           // its saved buffer while the procedure runs
  };
  // One control whose field has history. Both records are referred to; the history buffer has
  // the record's layout and outlives the procedure (a static of the procedure).
  struct HistoryEntry {
    RecordBuffer* RECORD = nullptr;
    RecordBuffer* HISTORYBUFFER = nullptr;
    int32_t CONTROL = 0;
    int32_t FIELD = 0;  // 1-based field number within the record
  };

  WindowController();
  virtual ~WindowController();
  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // ---- Options a procedure sets in its Setup (after the base Setup, which sets defaults) ---

  // The request the procedure runs for; taken from GlobalRequest by RunAsProcedure.
  RequestCode REQUEST = RequestNone;
  // The control selected when the window opens and after a refused close (1 by default when
  // run as a procedure).
  int32_t FIRSTFIELD = 0;
  // The form's OK button: pressing it starts completion (RequestCompletion).
  int32_t OKCONTROL = 0;
  // The relation manager of the file an update form changes (referred to). Without it the
  // controller carries out no request and never asks about changes on close.
  RelationManager* PRIMARY = nullptr;
  // Reactions to the requests; see the enums above. The controller never reads CHANGEACTION.
  InsertAction INSERTACTION = InsertNotPrepared;
  DeleteAction DELETEACTION = DeleteNotAutomatic;
  CancelAction CANCELACTION = CancelNoCheck;
  uint8_t CHANGEACTION = 0;
  // The key that recalls a control's last saved value (kKeyCtrlQuote on forms; 0 none). A form
  // with history reports a record changed by another station with message 7 instead of 6.
  int32_t HISTORYKEY = 0;
  // After each event, ask every browse whether it must reload, and refresh if so (default 1).
  uint8_t AUTOREFRESH = 0;
  // When a tab sheet changes page, let the toolbar pick its new target (default 1).
  uint8_t AUTOTOOLBAR = 0;
  // When the window loses the focus, force a refresh when it comes back.
  uint8_t RESETONGAINFOCUS = 0;
  // The error manager every message goes through (referred to; the global one by default).
  ErrorManager* ERRORS = nullptr;
  // The navigation request of the toolbar (referred to; the global VCRRequest by default).
  int32_t* VCRREQUEST = nullptr;
  // No window of this program attaches a translator; kept so the flow reads the same.
  void* TRANSLATOR = nullptr;

  // ---- State the controller keeps (read it; the controller writes it) ---------------------

  RequestCode ORIGINALREQUEST = RequestNone;  // REQUEST as it was when Setup ran
  ResponseCode RESPONSE = ResponseNone;       // the response Execute returns (0 = cancelled)
  uint8_t OPENED = 0;                         // the window has been opened
  uint8_t DEAD = 0;                           // Teardown has run; RunLoop does nothing
  uint8_t INITED = 0;       // 1 OnWindowOpened has run; 2 the first sized event was seen
  uint8_t FORCEDRESET = 0;  // the next Refresh is forced
  // Where the last record inserted while the form stayed open lies; "" otherwise.
  std::string LASTINSERTEDPOSITION;
  // The saved copy of the primary record buffer (change detection), from PrepareRequest.
  uint16_t SAVED = 0;
  // Companions and their queues (the queues are owned, the companions referred to).
  std::unique_ptr<std::vector<WindowBrowse*>> BROWSES;
  std::unique_ptr<std::vector<CloseButton>> BUTTONS;
  std::unique_ptr<std::vector<WindowFileDrop*>> FILEDROPS;
  std::unique_ptr<std::vector<WatchedFile>> FILES;
  std::unique_ptr<std::vector<HistoryEntry>> HISTORY;  // sorted by control
  WindowResizer* RESIZE = nullptr;
  ToolbarDispatcher* TOOLBAR = nullptr;

  // ---- Running ---------------------------------------------------------------------------

  // Runs the procedure as a procedure of the program: pushes `name` on the global error
  // manager's procedure stack, sets REQUEST from GlobalRequest, Execute, then leaves the
  // response in GlobalResponse for the caller (a list reloads when it reads completed).
  uint8_t RunAsProcedure(std::string_view name);

  // Setup, then RunLoop when Setup answered 0, then Teardown (always); afterwards the files
  // opened with OpenFile are closed and the procedure name is popped. Returns RESPONSE, or
  // cancelled when it is 0.
  virtual uint8_t Execute();

  // ---- Set-up operations (in the procedure's Setup, after the base Setup) -----------------

  // Opens a relation manager (with its related files) for the procedure; it is closed after
  // Teardown, in reverse order of opening. A failure has been reported and is returned; the
  // file is then not counted as opened.
  [[nodiscard]] Severity OpenFile(RelationManager& file);
  // The procedure refuses `request`: instead of running its loop it shows `message` (for
  // example MsgNoInsert) and ends with cancelled; PrepareRequest neither primes nor deletes.
  void RefuseRequest(RequestCode request, uint16_t message);
  // The message of the refusal of the current REQUEST; 0 when it is not refused.
  uint16_t RefusedMessage() const;

  void AddBrowse(WindowBrowse& browse);
  void AddCloseButton(int32_t control, ResponseCode response);
  void AddFileDrop(WindowFileDrop& drop);
  // A further file whose record buffer is saved while the procedure runs and restored after.
  void WatchFile(FileManager& file);
  // REQUIRES: history buffer has the record's layout and outlives every window that uses it.
  void SetHistoryRecord(RecordBuffer& record, RecordBuffer& history_buffer);
  void AddHistoryControl(int32_t control, int32_t field);
  void SetResizer(WindowResizer& resizer) { RESIZE = &resizer; }
  void SetToolbar(ToolbarDispatcher& toolbar);
  // Starts completion: accept-all on insert and change forms, else the completed event.
  void RequestCompletion();

  // OPEN: opens the procedure's window from its layout and sets OPENED. The window belongs to
  // the running thread and closes when the loop ends. The layout must outlive the window.
  Window& OpenWindow(std::string_view layout_name);
  Window& OpenWindow(const WindowLayout& layout);
  // The procedure's window; nullptr before OpenWindow.
  Window* window() const { return window_; }

  // ---- Virtual operations: what a procedure may override --------------------------------
  // Each override calls the base first unless said otherwise.

  // Set-up. The base: ORIGINALREQUEST = REQUEST, the companion queues, the option defaults;
  // when run as a procedure also FIRSTFIELD 1, ERRORS and VCRREQUEST the global ones, the frame
  // toolbar, and the global request and response cleared. Nonzero: the loop does not run
  // (Teardown still does). An update form calls PrepareRequest last.
  [[nodiscard]] virtual Severity Setup();
  // Teardown of the companions, saved buffers and window. Returns SeverityNotice when it ran
  // already (then an override returns at once). Files and name are released after it.
  virtual Severity Teardown();
  // The event loop: one Dispatch per event until a handler stops it or the window closes.
  // Does nothing when DEAD or when the request is refused (RefuseRequest).
  virtual void RunLoop();
  // Routes one event: window events to OnWindowEvent, then by event to the handlers below,
  // then to the browses and file drops, then the automatic refresh.
  virtual Severity Dispatch();

  // Window events (control 0): close requests, open, focus, completed, sized.
  virtual Severity OnWindowEvent();
  // The first open or gain of focus: Refresh, INITED flag 1.
  virtual void OnWindowOpened();
  // Accepted control: toolbar, close buttons (Finish), OKCONTROL (RequestCompletion).
  virtual Severity OnAccepted();
  // After accept-all validated the form: carries out the request (insert, change, delete).
  virtual Severity OnCompleted();
  // Close window / close down: decides whether the window may close (SeverityNotice refuses).
  virtual Severity OnCloseRequest();
  // Any event of a control, after the event-specific handler. Base: 0.
  virtual Severity OnFieldEvent() { return SeverityNone; }
  // New selection: a tab sheet's page change refreshes.
  virtual Severity OnNewSelection();
  // A control refused its input: beep, redisplay and reselect it.
  virtual Severity OnRejected();
  // A control got the focus. Base: 0.
  virtual Severity OnSelected() { return SeverityNone; }

  // Hook: fill the fields of a new record before an insert form opens (and after each insert
  // with InsertThenAnother). Setting RESPONSE to cancelled refuses the insert. Base: nothing.
  virtual void PrimeNewRecord() {}
  // An update form's preparation (the end of its Setup): the buffers saved, an insert primed,
  // a delete carried out with DELETEACTION. Nonzero: the form must not open.
  [[nodiscard]] virtual Severity PrepareRequest();
  // Reloads what shows (browses, drops) and redisplays; `force` reloads even when unchanged.
  virtual void Refresh(uint8_t force);
  // Puts the history value of the control's field back (HISTORYKEY).
  virtual void RecallField(int32_t control);
  // A list calls an update form synchronously: base answers cancelled; a list window overrides
  // it with CallProcedure (framework/window/procedure.h).
  virtual uint8_t CallUpdate(uint16_t procedure, uint8_t request);
  // Arms the browses' keys and the history key on the controls with history.
  virtual void ArmKeys();
  // Ends the window with `response`: posts close window.
  virtual void Finish(ResponseCode response);
  // Every browse puts its selected row's record into the buffers (before calling a form).
  virtual void SyncBrowseRecords();

 protected:
  // The event being handled (valid inside the handlers).
  int CurrentEvent() const { return window_ ? window_->Event() : 0; }
  int CurrentField() const { return window_ ? window_->Field() : 0; }
  // Redisplays and selects FIRSTFIELD: the form stays open for the user.
  void StayOnForm();
  void SaveHistory();

 private:
  Severity CompleteInsert();
  Severity CompleteChange();
  Severity CompleteDelete();
  // After a failed write: true when the user wants it tried again. Otherwise *result is set:
  // No closes the form (SeverityNone), Cancel keeps it open (SeverityNotice).
  bool RetryFailedWrite(uint16_t message, Severity* result);
  void PostToWindow(int event, int control = 0);
  // Closes the files opened with OpenFile (newest first) and pops the procedure name.
  void EndProcedure();

  Window* window_ = nullptr;
  RecordBuffer* history_record_ = nullptr;  // SetHistoryRecord
  RecordBuffer* history_buffer_ = nullptr;
  bool name_pushed_ = false;      // RunAsProcedure pushed the procedure name
  bool discard_changes_ = false;  // the user chose to close without saving after a failed write
  std::vector<RelationManager*> opened_files_;  // OpenFile, in order of opening
  std::vector<std::pair<RequestCode, uint16_t>> refused_;
};

}  // namespace razazo
