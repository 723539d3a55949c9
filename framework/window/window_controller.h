#pragma once
// WindowController runs one window procedure from start to end: set-up of its lists, close
// buttons, history, toolbar and resizer; opening the window; the event loop that routes every
// event to its handler; the update request an update form was called with (insert, change,
// delete) against the primary file; and the teardown. Every window procedure is a class derived
// from it that overrides Setup, Teardown and a few handlers, calling the base first.
//
// An update form is called with a request in GlobalRequest and answers in GlobalResponse; a
// browse makes such calls through CallUpdate, synchronously on its own runtime thread.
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

// The global request, response and navigation variables (0 at start). Shared by a browse and
// the update form it calls on the same thread; threads never interleave inside such a call
// except while one waits for the user, and then the other thread does not touch them.
extern uint8_t GlobalRequest;
extern uint8_t GlobalResponse;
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
  virtual void ResetDrop(int force) = 0;
  virtual void Teardown() = 0;
};

// What the controller asks of the window resizer.
class WindowResizer {
 public:
  virtual ~WindowResizer() = default;
  virtual void Teardown() = 0;
};

class WindowController {
 public:
  struct CloseButton {
    int32_t CONTROL = 0;
    uint8_t RESPONSE = 0;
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

  WindowController() = default;
  virtual ~WindowController() = default;
  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // --- Members, in declaration order ---
  uint8_t AUTOREFRESH = 0;
  uint8_t AUTOTOOLBAR = 0;
  std::unique_ptr<std::vector<WindowBrowse*>> BROWSES;  // the queue is owned, not the browses
  std::unique_ptr<std::vector<CloseButton>> BUTTONS;
  std::unique_ptr<std::vector<WindowFileDrop*>> FILEDROPS;
  uint8_t CANCELACTION = 0;  // 1 save a changed record on cancel, 2 ask first (Yes/No/Cancel)
  uint8_t CHANGEACTION = 0;  // for the forms; the controller does not read it
  uint8_t DEAD = 0;
  uint8_t DELETEACTION = 0;  // 2 delete with confirmation, 4 without, other: no automatic delete
  ErrorManager* ERRORS = nullptr;
  std::unique_ptr<std::vector<WatchedFile>> FILES;
  int32_t FIRSTFIELD = 0;
  uint8_t FORCEDRESET = 0;
  uint8_t RESETONGAINFOCUS = 0;
  std::unique_ptr<std::vector<HistoryEntry>> HISTORY;  // sorted by control
  int32_t HISTORYKEY = 0;
  uint8_t INITED = 0;        // 1 OnWindowOpened has run; 2 the first sized event was seen
  uint8_t INSERTACTION = 0;  // 2 close after insert, 3 stay and prime another, 4 ask (message 3)
  std::string LASTINSERTEDPOSITION;
  int32_t OKCONTROL = 0;
  uint8_t OPENED = 0;
  uint8_t ORIGINALREQUEST = 0;
  RelationManager* PRIMARY = nullptr;
  uint8_t REQUEST = 0;
  WindowResizer* RESIZE = nullptr;
  uint8_t RESPONSE = 0;
  uint16_t SAVED = 0;
  ToolbarDispatcher* TOOLBAR = nullptr;
  void* TRANSLATOR = nullptr;  // no window of this program attaches one
  int32_t* VCRREQUEST = nullptr;

  // The opening every procedure of the program makes before its own set-up: pushes `name` on
  // the global error manager's procedure stack, takes the caller's request, runs the base
  // Setup and refers to the global error manager. The procedure's Teardown pops the name.
  Severity SetupProcedure(std::string_view name);

  // The step of a browse's or form's set-up that binds the window to the global navigation
  // variable and clears the global request and response, once the request has been taken.
  void TakeOverGlobals();

  // --- Virtual operations, in slot order ---
  virtual void RunLoop();
  virtual Severity Setup();
  virtual Severity Teardown();
  virtual void OnWindowOpened();
  virtual void PrimeNewRecord() {}
  virtual Severity PrepareRequest();
  virtual void Refresh(uint8_t force);
  virtual void RecallField(int32_t control);
  virtual uint8_t Execute();
  virtual uint8_t CallUpdate(uint16_t procedure, uint8_t request);
  virtual void ArmKeys();
  virtual void Finish(uint8_t response);
  virtual Severity OnAccepted();
  virtual Severity OnCompleted();
  virtual Severity OnCloseRequest();
  virtual Severity Dispatch();
  virtual Severity OnFieldEvent() { return SeverityNone; }
  virtual Severity OnNewSelection();
  virtual Severity OnRejected();
  virtual Severity OnSelected() { return SeverityNone; }
  virtual Severity OnWindowEvent();
  virtual void SyncBrowseRecords();

  // --- Set-up operations (after the base Setup) ---
  void AddBrowse(WindowBrowse& browse);
  void AddCloseButton(int32_t control, uint8_t response);
  void AddFileDrop(WindowFileDrop& drop);
  void WatchFile(FileManager& file);
  // REQUIRES: history buffer has the record's layout and outlives every window that uses it.
  void SetHistoryRecord(RecordBuffer& record, RecordBuffer& history_buffer);
  void AddHistoryControl(int32_t control, int32_t field);
  void SetResizer(WindowResizer& resizer) { RESIZE = &resizer; }
  void SetToolbar(ToolbarDispatcher& toolbar);
  void RequestCompletion();

  // OPEN: opens the procedure's window from its layout and sets OPENED. The window belongs to
  // the running thread and closes when the loop ends.
  Window& OpenWindow(std::string_view layout_name);
  Window& OpenWindow(const WindowLayout& layout);
  // The procedure's window; nullptr before OpenWindow.
  Window* window() const { return window_; }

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

  Window* window_ = nullptr;
  RecordBuffer* history_record_ = nullptr;  // SetHistoryRecord
  RecordBuffer* history_buffer_ = nullptr;
};

}  // namespace razazo
