/*
 * Keeps the table of numbered messages and turns a raised id into a message box. The built-in
 * table is written once into the same byte block format that LoadMessages parses, so built-in and
 * later-loaded messages take one path. Entries are string views into copies of those blocks held
 * in blocks_. Raise captures the runtime error state, SelectEntry picks the newest entry with the
 * id, and its level picks the handler that shows the box; each handler expands placeholders from
 * the captured state, the file and field names, the message text and the calling thread's
 * procedure-name stack. Until Initialize runs the table is empty, so ShowByLevel reports every id
 * as not defined.
 */
#include "framework/data/error_manager.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/message_box.h"
#include "platform/runtime_thread.h"

namespace razazo {
namespace {

// One row of the built-in table: message id, level as a Severity value, and title and text as
// Windows-1252 C strings.
struct BuiltIn {
  uint16_t id;
  uint8_t level;
  const char* title;
  const char* text;
};

// Windows-1252 bytes: \xC4 is Ä, \xF6 is ö. Several texts have two or three blanks in a row.
constexpr std::array<BuiltIn, 40> kMessages = {{
    {27, 5, "Invalid Key", "%File key file is invalid. Key must be rebuilt."},
    {26, 3, "Key was not built", "Error: (%ErrorText) repairing key for %File."},
    {10, 3, "File Creation Error", "Error: (%ErrorText) creating %File."},
    {24, 5, "Procedure not defined", "The Procedure %Message has not been defined."},
    {17, 5, "Range Error", "The value of %Field must be lower than %Message."},
    {18, 5, "Range Error", "The value of %Field must be higher than %Message."},
    {16, 5, "Range Error", "The value of %Field must be between %Message."},
    {14, 5, "Field contents error", "The value of %Field must be found in the %Message file."},
    {31, 5, "Referential Integrity Update Error",
     "This record is referenced from the file %File. Linking field(s) have been restricted from "
     "change and have been reset to original values."},
    {30, 5, "Referential Integrity Delete Error",
     "This record is referenced from the file %File. This record cannot be deleted while these "
     "references exist."},
    {4, 5, "Record Insert Error",
     "An error was experienced during the creation of a record. Error: %ErrorText."},
    {6, 5, "Record Was Not Updated", "This record was changed by another station."},
    {7, 5, "Record Was Not Updated",
     "This record was changed by another station. Those changes will now be displayed. Use the "
     "Ditto Button or Ctrl+' to recall your changes."},
    {34, 1, "Record Update Error",
     "An error was experienced changing this record. Do you want to try to save again?"},
    {33, 1, "Record Delete Error",
     "An error was experienced deleting this record. Do you want to try to delete it again?"},
    {20, 5, "Invalid Request", "This form cannot be used to insert a record"},
    {38, 5, "Invalid Request", "This form cannot be used to update a record"},
    {12, 5, "Invalid Request", "This form cannot be used to delete a record"},
    {8, 1, "\xC4nderungen verwerfen!", "Wollen Sie den Vorgang abbrechen?"},
    {13, 5, "Duplicate Key Error",
     "Adding this record creates a duplicate entry for the key: %Message"},
    {32, 1, "Auto Increment Error",
     "Attempts to automatically number this record have failed.  Error: %ErrorText. Try Again?"},
    {19, 5, "File Load Error", "%File File Load Error.  Error: %ErrorText."},
    {36, 1, "Beginning of File Error",
     "The beginning of the file was encountered. Do you want to start again from the end of the "
     "file?"},
    {37, 1, "End of File Error",
     "The end of the file was encountered. Do you want to start again from the beginning?"},
    {23, 3, "File Access Error", "File (%File) could not be opened.  Error: %ErrorText."},
    {25, 5, "Record was not updated",
     "An error (%ErrorText) was experienced when making changes to the %File file."},
    {11, 5, "Record was not deleted",
     "An error (%ErrorText) was experienced when deleting a record from the %File file."},
    {9, 1, "Confirm Delete", "Wollen Sie den markierten Satz wirklich l\xF6schen?"},
    {35, 1, "Save Record", "Sollen die \xC4nderungen f\xFCr diesen Satz gespeichert werden?"},
    {21, 5, "Transaction cancelled",
     "Error: (%ErrorText) attempting to frame the transaction on %File."},
    {1, 5, "Record Retrieval Error",
     "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to "
     "previous window."},
    {40, 5, "View Open Error",
     "Error: (%ErrorText) attempting to open the current VIEW. Filter and Range Limits ignored."},
    {3, 1, "Record Added",
     "This record has been added to the file. Do you want to add another record?"},
    {28, 5, "Record not read",
     "A record held by another station was encountered reading from the %File file."},
    {5, 5, "Add New Record?", "Record match not found, do you wish to add a new one?"},
    {15, 5, "Value Error", "The value of %Field must be in the list : %Message."},
    {22, 5, "Keine Datensaetze", "Keine Datensaetze fuer die Aktion vorhanden."},
    {2, 5, "Zugriff eingeschraenkt",
     "Sie koennen nicht schreiben auf %File   Die Datei ist schreibgeschuetzt bzw. auf einer "
     "CD/DVD."},
    {39, 2, "File Usage Error", "Attempt to use file (%File) before it was opened"},
    {41, 5, "Unsupported QBE Column",
     "The saved QBE column, %Field is not supported. It will be dropped from the query."},
}};

// Cap on every stored placeholder value: file and field name, message text and the captured error
// texts.
constexpr size_t kTextLimit = 255;
// Cap on the length of an expanded message in ExpandCurrent.
constexpr size_t kWorkArea = 2000;

// Clips the value, then cuts it to kTextLimit bytes, so a 300-byte file name keeps its first 255
// bytes.
std::string Stored(std::string_view s) {
  std::string out(Clip(s));
  if (out.size() > kTextLimit) out.resize(kTextLimit);
  return out;
}

}  // namespace

// Built on the first call and cached in a function-local static. The count and each id are written
// low byte first, so 40 entries become 0x28 0x00 and id 27 becomes 0x1B 0x00. Each title and text
// is preceded by its length in one byte, so each must be at most 255 bytes; "Invalid Key" is
// written as the byte 11 followed by its 11 bytes.
const std::string& BuiltInMessageBlock() {
  static const std::string block = [] {
    std::string b;
    auto put16 = [&b](uint16_t v) {
      b.push_back(static_cast<char>(v & 0xFF));
      b.push_back(static_cast<char>(v >> 8));
    };
    put16(static_cast<uint16_t>(kMessages.size()));
    for (const BuiltIn& m : kMessages) {
      std::string_view title(m.title), text(m.text);
      put16(m.id);
      b.push_back(static_cast<char>(m.level));
      b.push_back(static_cast<char>(title.size()));
      b.append(title);
      b.push_back(static_cast<char>(text.size()));
      b.append(text);
    }
    return b;
  }();
  return block;
}

// Clears before loading so a second Initialize does not double the table; current_ = -1 makes
// Current() return null until an entry is selected.
void ErrorManager::Initialize() {
  ERRORS.clear();
  blocks_.clear();
  PROCNAMES.clear();
  current_ = -1;
  LoadMessages(BuiltInMessageBlock());
}

void ErrorManager::Shutdown() {
  ERRORS.clear();
  blocks_.clear();
  PROCNAMES.clear();
  current_ = -1;
}

bool ErrorManager::LoadMessages(std::string_view block) {
  // Parse first, so that a malformed block loads nothing.
  auto byte = [&block](size_t at) { return static_cast<uint8_t>(block[at]); };
  // Fewer than two bytes cannot hold the count, so nothing loads.
  if (block.size() < 2) return false;
  size_t count = byte(0) | (byte(1) << 8);
  struct Span {
    uint16_t id;
    uint8_t level;
    size_t title_at, title_len, text_at, text_len;
  };
  std::vector<Span> spans;
  size_t at = 2;
  // Each check comes before the bytes it guards are read. For the first built-in entry: at = 2,
  // the title "Invalid Key" runs from 6 to 17, the text length byte sits at 17 and the text starts
  // at 18. Bytes left over after the last entry are ignored.
  for (size_t i = 0; i < count; ++i) {
    if (at + 4 > block.size()) return false;
    Span s{};
    s.id = static_cast<uint16_t>(byte(at) | (byte(at + 1) << 8));
    s.level = byte(at + 2);
    s.title_len = byte(at + 3);
    s.title_at = at + 4;
    at = s.title_at + s.title_len;
    if (at + 1 > block.size()) return false;
    s.text_len = byte(at);
    s.text_at = at + 1;
    at = s.text_at + s.text_len;
    if (at > block.size()) return false;
    spans.push_back(s);
  }
  // The entries take views into this copy. A deque keeps earlier copies at their addresses when
  // another is appended, so entries from earlier blocks stay valid. Loading only appends, so an
  // overridden entry stays in the table, reachable as %Previous.
  const std::string& owned = blocks_.emplace_back(block);
  std::string_view view(owned);
  for (const Span& s : spans) {
    ERRORS.push_back(Entry{s.id, Clip(view.substr(s.text_at, s.text_len)),
                           Clip(view.substr(s.title_at, s.title_len)), s.level});
  }
  return true;
}

// Both names stay in effect for every later message until they are set again.
void ErrorManager::SetFileName(std::string_view name) { FILENAME = Stored(name); }

void ErrorManager::SetFieldName(std::string_view name) { FIELDNAME = Stored(name); }

void ErrorManager::SetErrorStateSource(std::function<RuntimeErrorState()> source) {
  source_ = std::move(source);
}

void ErrorManager::SetHaltHandler(std::function<void(int, const std::string&)> halt) {
  halt_ = std::move(halt);
}

// Must run right after the failure, before another runtime call changes the error state. Without a
// source set, it reads the runtime's own error functions.
void ErrorManager::CaptureErrorState() {
  RuntimeErrorState s =
      source_ ? source_() : RuntimeErrorState{ERRCODE(), ERROR(), FILEERRORCODE(), FILEERRORMSG()};
  // The code is kept as a number without a cap; the three texts pass through Stored.
  SAVEERRORCODE = s.code;
  SAVEERROR = Stored(s.text);
  SAVEFILEERRORCODE = Stored(s.file_code);
  SAVEFILEERROR = Stored(s.file_text);
}

Severity ErrorManager::Raise(uint16_t id) {
  CaptureErrorState();
  return ShowByLevel(id);
}

// MESSAGETEXT is not reset afterwards, so a later Raise of a text with %Message shows this value
// again.
Severity ErrorManager::RaiseText(uint16_t id, std::string_view text) {
  MESSAGETEXT = Stored(text);
  return Raise(id);
}

// Searches from the end, so the most recently loaded entry with the id wins. Only a hit changes
// current_; a miss keeps the previous selection.
bool ErrorManager::SelectEntry(uint16_t id) {
  for (int i = static_cast<int>(ERRORS.size()) - 1; i >= 0; --i) {
    if (ERRORS[i].ID == id) {
      current_ = i;
      return true;
    }
  }
  return false;
}

// Null before any selection and whenever current_ is out of range, for example after Initialize or
// Shutdown.
const ErrorManager::Entry* ErrorManager::Current() const {
  if (current_ < 0 || current_ >= static_cast<int>(ERRORS.size())) return nullptr;
  return &ERRORS[current_];
}

Severity ErrorManager::ShowByLevel(uint16_t id) {
  if (!SelectEntry(id)) {
    // No caller raises an unknown id; if one slips through, say so instead of ending the
    // program or staying silent.
    ShowMessage("Message " + std::to_string(id) + " is not defined.", "Unknown Message",
                MessageIcon::kInformation, kButtonOk, kButtonOk);
    return SeverityNotice;
  }
  // Levels 1 and 4 both ask. Levels 2 and 3, and any level outside 0 to 5, end up in OnFatal
  // through OnOther and OnProgram unless a subclass overrides one of them. Level 0 shows nothing.
  switch (ERRORS[current_].FATALITY) {
    case SeverityNone:
      return OnNone();
    case SeverityQuestion:
    case SeverityCancel:
      return OnQuestion();
    case SeverityProgram:
      return OnProgram();
    case SeverityFatal:
      return OnFatal();
    case SeverityNotice:
      return OnNotice();
    default:
      return OnOther();
  }
}

// Unlike ShowByLevel, an unknown id shows no box and returns default_button. Ask does not capture,
// so the text uses whatever error state was captured last.
int ErrorManager::Ask(uint16_t id, int buttons, int default_button) {
  if (!SelectEntry(id)) return default_button;
  const Entry& e = ERRORS[current_];
  return ShowMessage(Cp1252ToUtf8(ExpandCurrent()), Cp1252ToUtf8(e.TITLE),
                     MessageIcon::kExclamation, buttons, default_button);
}

Severity ErrorManager::OnNone() { return SeverityNone; }

// Yes/No box with Yes as the default; Yes gives SeverityNone and any other answer gives
// SeverityCancel.
Severity ErrorManager::OnQuestion() {
  const Entry* e = Current();
  int answer = ShowMessage(Cp1252ToUtf8(ExpandCurrent()), Cp1252ToUtf8(e ? e->TITLE : ""),
                           MessageIcon::kExclamation, kButtonYes | kButtonNo, kButtonYes);
  return answer == kButtonYes ? SeverityNone : SeverityCancel;
}

Severity ErrorManager::OnNotice() {
  const Entry* e = Current();
  ShowMessage(Cp1252ToUtf8(ExpandCurrent()), Cp1252ToUtf8(e ? e->TITLE : ""),
              MessageIcon::kInformation, kButtonOk, kButtonOk);
  return SeverityNotice;
}

// The title is copied before the box so the halt hook receives it. SeverityFatal is returned only
// when a halt hook returns, because std::exit never does.
Severity ErrorManager::OnFatal() {
  const Entry* e = Current();
  std::string title(e ? e->TITLE : "");
  ShowMessage(Cp1252ToUtf8(ExpandCurrent() + "  Press OK to end this application"),
              Cp1252ToUtf8(title), MessageIcon::kInformation, kButtonOk, kButtonOk);
  if (halt_) {
    halt_(0, title);
  } else {
    std::exit(0);
  }
  return SeverityFatal;
}

// Program errors and unknown levels share the fatal path, so overriding OnFatal changes all three.
Severity ErrorManager::OnProgram() { return OnFatal(); }

Severity ErrorManager::OnOther() { return OnProgram(); }

// Leaves the entry selected for later handler calls and Current(). An unknown id gives an empty
// string and keeps the old selection.
std::string ErrorManager::ExpandedText(uint16_t id) {
  if (!SelectEntry(id)) return {};
  return ExpandCurrent();
}

// Uses the same newest-first search as SelectEntry but leaves current_ unchanged.
std::string ErrorManager::Title(uint16_t id) const {
  for (auto it = ERRORS.rbegin(); it != ERRORS.rend(); ++it)
    if (it->ID == id) return std::string(it->TITLE);
  return {};
}

uint8_t ErrorManager::Level(uint16_t id) const {
  for (auto it = ERRORS.rbegin(); it != ERRORS.rend(); ++it)
    if (it->ID == id) return it->FATALITY;
  return SeverityNotice;
}

std::string ErrorManager::ExpandCurrent() const {
  const Entry* e = Current();
  if (!e) return {};
  std::string_view text = e->MESSAGE;
  // Text of the nearest earlier entry with the same id, which is the one the current entry
  // overrides; empty when the id was defined only once.
  auto previous = [this]() -> std::string {
    for (int i = current_ - 1; i >= 0; --i)
      if (ERRORS[i].ID == ERRORS[current_].ID) return std::string(ERRORS[i].MESSAGE);
    return {};
  };
  // Names that begin another name come after it, so that the longer one wins where both fit
  // ("%ErrorText" before "%Error", "%FileErrorCode" before "%FileError" before "%File").
  // One pass over the text: an inserted value is never searched again.
  struct Placeholder {
    std::string_view name;
    std::function<std::string()> value;
  };
  const Placeholder placeholders[] = {
      {"%FileErrorCode", [this] { return SAVEFILEERRORCODE; }},
      {"%FileError", [this] { return SAVEFILEERROR; }},
      {"%File", [this] { return FILENAME; }},
      {"%ErrorCode", [this] { return std::to_string(SAVEERRORCODE); }},
      {"%ErrorText",
       [this] {
         // For code 90 the driver's text and code are shown instead: SAVEFILEERROR "X" with
         // SAVEFILEERRORCODE "37" gives "X (37)". Otherwise SAVEERROR "Bad" with code 5 gives "Bad
         // (5)".
         if (SAVEERRORCODE == 90) return SAVEFILEERROR + " (" + SAVEFILEERRORCODE + ")";
         return SAVEERROR + " (" + std::to_string(SAVEERRORCODE) + ")";
       }},
      {"%Error", [this] { return SAVEERROR; }},
      {"%Message", [this] { return MESSAGETEXT; }},
      {"%Field", [this] { return FIELDNAME; }},
      {"%Procedure", [this] { return CurrentProcedureName(); }},
      {"%Previous", previous},
  };
  // With code 5, SAVEERROR "Bad" and FILENAME "KUNDEN", the text "Error: (%ErrorText) creating
  // %File." becomes "Error: (Bad (5)) creating KUNDEN."
  std::string out;
  size_t pos = 0;
  // A '%' that starts no known name, such as "%Foo", is copied as a plain character. The loop
  // stops once 2000 bytes are written, but the last inserted value can go past that, and the
  // resize below cuts it back.
  while (pos < text.size() && out.size() < kWorkArea) {
    if (text[pos] == '%') {
      const Placeholder* hit = nullptr;
      for (const Placeholder& p : placeholders) {
        if (EqualNoCase(text.substr(pos, p.name.size()), p.name)) {
          hit = &p;
          break;
        }
      }
      if (hit) {
        out += hit->value();
        pos += hit->name.size();
        continue;
      }
    }
    out.push_back(text[pos++]);
  }
  if (out.size() > kWorkArea) out.resize(kWorkArea);
  return out;
}

// Names from all threads share one vector, each tagged with the thread that pushed it, so pushes
// from different threads may interleave.
void ErrorManager::PushProcedureName(std::string_view name) {
  PROCNAMES.push_back(ProcName{CurrentThread(), std::string(Clip(name))});
}

// Removes only the calling thread's newest entry, wherever it sits among other threads' entries;
// std::next(it).base() is the forward iterator to that same element. If the thread has no entry,
// nothing happens.
void ErrorManager::PopProcedureName() {
  int thread = CurrentThread();
  for (auto it = PROCNAMES.rbegin(); it != PROCNAMES.rend(); ++it) {
    if (it->THREAD == thread) {
      PROCNAMES.erase(std::next(it).base());
      return;
    }
  }
}

// Empty when the calling thread has pushed nothing; this is the value of %Procedure.
std::string ErrorManager::CurrentProcedureName() const {
  int thread = CurrentThread();
  for (auto it = PROCNAMES.rbegin(); it != PROCNAMES.rend(); ++it)
    if (it->THREAD == thread) return it->NAME;
  return {};
}

// Constructed on the first call and destroyed at program exit; Initialize must still be called
// before it holds any messages.
ErrorManager& GlobalErrors() {
  static ErrorManager errors;
  return errors;
}

}  // namespace razazo
