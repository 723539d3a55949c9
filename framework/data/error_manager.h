#pragma once
// The ErrorManager: the one place where an error or a question becomes a message box. It owns
// the message table, captures the runtime's error state at the moment of failure, expands the
// placeholders of a message, shows the box its level calls for, and ends the program after a
// fatal message. It also keeps, per runtime thread, the stack of running procedure names.
//
// Message texts and titles are Windows-1252 bytes, as stored; they are converted to UTF-8 only
// when they meet the message box. One manager serves every runtime thread; the threads are
// cooperative, so it takes no lock.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace razazo {

// Severity levels: the level of a message and the result of every framework operation.
enum Severity : uint8_t {
  SeverityNone = 0,      // success; a message of this level shows nothing
  SeverityQuestion = 1,  // a yes/no question
  SeverityProgram = 2,   // a program error, handled as fatal
  SeverityFatal = 3,     // shown, then the program ends; as a result: the object is unusable
  SeverityCancel = 4,    // handled like a question; as a result: the user declined
  SeverityNotice = 5,    // shown with an OK button; as a result: failure, reported or left
};

// Message ids of the built-in table, by what they say.
enum MessageId : uint16_t {
  MsgRetrievalError = 1,
  MsgWriteProtected = 2,
  MsgRecordAdded = 3,
  MsgInsertError = 4,
  MsgAddNewRecord = 5,
  MsgChangedByOther = 6,
  MsgChangedByOtherDitto = 7,
  MsgDiscardChanges = 8,
  MsgConfirmDelete = 9,
  MsgCreateError = 10,
  MsgDeleteFailed = 11,
  MsgNoDelete = 12,
  MsgDuplicateKey = 13,
  MsgFieldNotInFile = 14,
  MsgValueNotInList = 15,
  MsgRangeBetween = 16,
  MsgRangeLower = 17,
  MsgRangeHigher = 18,
  MsgFileLoadError = 19,
  MsgNoInsert = 20,
  MsgTransactionCancelled = 21,
  MsgNoRecords = 22,
  MsgOpenFailed = 23,
  MsgProcedureUndefined = 24,
  MsgUpdateFailed = 25,
  MsgKeyNotBuilt = 26,
  MsgInvalidKey = 27,
  MsgRecordHeld = 28,
  MsgRestrictDelete = 30,
  MsgRestrictUpdate = 31,
  MsgAutoIncError = 32,
  MsgDeleteError = 33,
  MsgUpdateError = 34,
  MsgSaveRecord = 35,
  MsgBeginningOfFile = 36,
  MsgEndOfFile = 37,
  MsgNoUpdate = 38,
  MsgUseBeforeOpen = 39,
  MsgViewOpenError = 40,
  MsgUnsupportedQbeColumn = 41,
};

// The runtime's error state as captured: its code and text, and the file driver's own code and
// text (meaningful when the code is 90, an error of the driver).
struct RuntimeErrorState {
  int32_t code = 0;
  std::string text;
  std::string file_code;
  std::string file_text;
};

// The built-in message block in its byte format: a 16-bit little-endian count, then per entry a
// 16-bit little-endian id, a level byte, a title length byte, the title, a text length byte and
// the text (Windows-1252).
const std::string& BuiltInMessageBlock();

class ErrorManager {
 public:
  struct Entry {
    uint16_t ID = 0;
    std::string_view MESSAGE;  // points into a loaded block
    std::string_view TITLE;
    uint8_t FATALITY = 0;
  };
  struct ProcName {
    int THREAD = 0;
    std::string NAME;
  };

  ErrorManager() = default;
  virtual ~ErrorManager() = default;
  ErrorManager(const ErrorManager&) = delete;
  ErrorManager& operator=(const ErrorManager&) = delete;

  // Creates the message table with the built-in block and an empty procedure-name stack.
  void Initialize();
  // Disposes of the table and the stack.
  void Shutdown();

  // Appends every entry of a block in block order; a later definition of an id wins. Returns
  // false (and loads nothing) when the block is cut short or malformed.
  virtual bool LoadMessages(std::string_view block);

  void SetFileName(std::string_view name);   // "%File"
  void SetFieldName(std::string_view name);  // "%Field"

  // Copies the runtime's and the driver's current error code and text.
  void CaptureErrorState();

  // CaptureErrorState, then ShowByLevel.
  Severity Raise(uint16_t id);
  // "%Message" = text, then Raise.
  Severity RaiseText(uint16_t id, std::string_view text);
  // Finds the message and calls the handler of its level. An id that is not in the table is
  // shown as a notice naming the id (a program error that must not end the program).
  Severity ShowByLevel(uint16_t id);
  // Shows the expanded message with the given buttons and default whatever its level, with the
  // exclamation icon; returns the button pressed.
  int Ask(uint16_t id, int buttons, int default_button);

  // The procedure-name stack of the calling runtime thread.
  void PushProcedureName(std::string_view name);
  void PopProcedureName();
  std::string CurrentProcedureName() const;

  // The expanded text of a message (Windows-1252), as a box would show it; selects the entry.
  std::string ExpandedText(uint16_t id);
  // Title of a message; empty when unknown.
  std::string Title(uint16_t id) const;
  // Level of a message; SeverityNotice when unknown.
  uint8_t Level(uint16_t id) const;

  // Where the captured state comes from: the file driver's error state of the calling thread
  // unless another source is set (tests).
  void SetErrorStateSource(std::function<RuntimeErrorState()> source);
  // What a fatal message does after its box. Default: end the process with exit code 0. The
  // text is the message title. When the hook returns (tests), the raise returns SeverityFatal.
  void SetHaltHandler(std::function<void(int code, const std::string& text)> halt);

  // Captured state and placeholder values (texts without trailing blanks, at most 255 chars).
  std::string FIELDNAME;
  std::string FILENAME;
  std::string MESSAGETEXT;
  std::string SAVEERROR;
  int32_t SAVEERRORCODE = 0;
  std::string SAVEFILEERROR;
  std::string SAVEFILEERRORCODE;

 protected:
  // Handlers, one per level.
  virtual Severity OnNone();
  virtual Severity OnFatal();
  virtual Severity OnNotice();
  virtual Severity OnOther();
  virtual Severity OnProgram();
  virtual Severity OnQuestion();

  // Text of the current entry with every placeholder replaced.
  std::string ExpandCurrent() const;
  const Entry* Current() const;

 private:
  bool SelectEntry(uint16_t id);

  std::deque<std::string> blocks_;  // owns the bytes that the entries point into
  std::vector<Entry> ERRORS;
  std::vector<ProcName> PROCNAMES;
  int current_ = -1;  // index into ERRORS
  std::function<RuntimeErrorState()> source_;
  std::function<void(int, const std::string&)> halt_;
};

// The program's one error manager, shared by every procedure; initialised at start-up and shut
// down at the end (it lives as long as the program).
ErrorManager& GlobalErrors();

// Guard for a procedure's name: pushes it now and pops it when the procedure ends.
class ProcedureNameGuard {
 public:
  ProcedureNameGuard(ErrorManager& errors, std::string_view name) : errors_(errors) {
    errors_.PushProcedureName(name);
  }
  ~ProcedureNameGuard() { errors_.PopProcedureName(); }
  ProcedureNameGuard(const ProcedureNameGuard&) = delete;
  ProcedureNameGuard& operator=(const ProcedureNameGuard&) = delete;

 private:
  ErrorManager& errors_;
};

}  // namespace razazo
