/*
 * Keeps one data file usable for the procedures that share it. Per-thread state entries count
 * logical opens, and the first record operation opens the file on disk through EnsureOpen, which
 * creates, rebuilds or retries as the driver's result asks. Reads, inserts and updates turn each
 * driver error code into a message id recorded for the calling thread, then either raise it at
 * once or, in the Quiet variants, leave it for RaiseLastError. Auto-numbered keys are filled with
 * one more than the highest stored value in the same leading-component group, and the record is
 * added at once. Record images and positions are kept on numbered stacks (PushBuffer, PushState)
 * so that nested use can restore them, and registry callbacks bracket every open, close and use.
 */
#include "framework/data/file_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "framework/data/file_registry.h"
#include "framework/data/relation_manager.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/runtime_thread.h"
#include "platform/window.h"

namespace razazo {
namespace {

// CurrentPosition cuts longer position strings to this length.
constexpr size_t kPositionLimit = 512;
// Upper bound on the group text that Number compares.
constexpr size_t kLeadingTextLimit = 2000;
// Number tries Add this many times before it records MsgAutoIncError.
constexpr int kNumberingAttempts = 3;

// Only these two types get an UPPER() name in a case-insensitive key, and SetHighest fills them
// with 0xFF bytes or empties them.
bool IsText(FieldType t) { return t == FieldType::kString || t == FieldType::kCString; }

}  // namespace

// Shutdown sets registry_ to null, so a manager that was already shut down is not unregistered a
// second time.
FileManager::~FileManager() {
  if (registry_) registry_->Unregister(*this);
}

// ---- Set-up -------------------------------------------------------------------------------

void FileManager::Initialize(DataFile& file, ErrorManager& errors, FileRegistry* registry) {
  // The buffer and layout pointers point into the DataFile, so the file must outlive the manager.
  // Every list and the thread selection is reset, so calling Initialize again starts from scratch.
  DATAFILE = &file;
  ERRORMANAGER = &errors;
  RECORDADDRESS = &file.buffer();
  RECORDTYPE = &file.layout();
  RECORDSIZE = file.layout().size();
  KEYLIST.clear();
  THREADSTATE.clear();
  SAVEDSTATES.clear();
  SAVEDBUFFERS.clear();
  selected_ = -1;
  SKIPHELD = 0;
  ACCESSMODE = kAccessReadWrite | kDenyNone;
  CREATEIFMISSING = 1;
  RECOVERWAIT = 10;
  PRIMARYKEYNO = 0;
  HASAUTOINC = 0;
  // With DEFEROPEN set, Open only counts and EnsureOpen does the physical open.
  DEFEROPEN = 1;
  FILENAMETEXT = file.Name().substr(0, 256);
  // Registration comes last because Register stores manager.DATAFILE as the label, so DATAFILE
  // must already be set.
  registry_ = registry ? registry : &GlobalFileRegistry();
  registry_->Register(*this);
}

void FileManager::AddKey(int key, std::string_view label, int autoinc) {
  const Key& k = RECORDTYPE->keys().at(static_cast<size_t>(key));
  KeyEntry e;
  e.KEY = key;
  e.PDESCRIPTION = std::string(label.substr(0, 80));
  e.AUTOINC = static_cast<uint8_t>(autoinc);
  // DUPS is the inverse of the layout's unique flag.
  e.DUPS = k.unique ? 0 : 1;
  e.NOCASE = k.nocase ? 1 : 0;
  for (int field : k.components) {
    const Field& f = RECORDTYPE->fields()[field];
    KeyComponent c;
    c.FIELD = field;
    // For example, a text field labelled "KAL:EST" in a case-insensitive key becomes
    // "UPPER(KAL:EST)". Non-text fields keep their plain label even in such a key.
    c.FIELDNAME = (e.NOCASE && IsText(f.type)) ? "UPPER(" + f.label + ")" : f.label;
    c.ASCEND = 1;  // every key of the data files sorts ascending
    e.FIELDS.push_back(std::move(c));
  }
  KEYLIST.push_back(std::move(e));
  // The value is the 1-based position in KEYLIST: a primary key added first gives 1. If a later
  // key is also primary, it overwrites the value.
  if (k.primary) PRIMARYKEYNO = static_cast<uint8_t>(KEYLIST.size());
  // Once set, HASAUTOINC stays set until Initialize runs again.
  if (autoinc != 0) HASAUTOINC = 1;
}

// Unregistering first removes the registry's scopes for this file. The file is closed directly,
// whatever the open counts say.
void FileManager::Shutdown() {
  if (registry_) registry_->Unregister(*this);
  registry_ = nullptr;
  if (DATAFILE && DATAFILE->IsOpen()) DATAFILE->Close();
  KEYLIST.clear();
  SAVEDBUFFERS.clear();
  THREADSTATE.clear();
  SAVEDSTATES.clear();
  selected_ = -1;
}

// ---- Thread state and names ----------------------------------------------------------------

FileManager::ThreadState& FileManager::SelectThreadState() {
  // With THREADED off every thread uses ID 1, so a single entry serves all of them.
  int id = THREADED ? CurrentThread() : 1;
  // The cached index is reused while the same thread calls again; only a change of thread or a
  // stale index triggers a search.
  if (selected_ < 0 || selected_ >= static_cast<int>(THREADSTATE.size()) ||
      THREADSTATE[selected_].ID != id) {
    auto it = std::find_if(THREADSTATE.begin(), THREADSTATE.end(),
                           [id](const ThreadState& s) { return s.ID == id; });
    if (it == THREADSTATE.end()) {
      // A new entry starts zeroed: not opened, not used, no error.
      THREADSTATE.push_back(ThreadState{});
      THREADSTATE.back().ID = id;
      it = THREADSTATE.end() - 1;
    }
    selected_ = static_cast<int>(it - THREADSTATE.begin());
  }
  // Each selection also hands the display name to the error manager, so any message raised
  // afterwards names this file.
  if (ERRORMANAGER) ERRORMANAGER->SetFileName(DisplayName());
  return THREADSTATE[selected_];
}

// FILENAMEVAR is read on every call, so changes to the string it points to show up at once.
std::string FileManager::DisplayName() const { return FILENAMEVAR ? *FILENAMEVAR : FILENAMETEXT; }

uint8_t FileManager::AtEnd() { return SelectThreadState().ATEOF; }

uint8_t FileManager::LastError() { return SelectThreadState().LASTERROR; }

// ---- Errors --------------------------------------------------------------------------------

void FileManager::RecordError(uint16_t id) {
  ThreadState& st = SelectThreadState();
  // The error manager's state is captured before the id is stored.
  ERRORMANAGER->CaptureErrorState();
  // LASTERROR holds only the low 8 bits of the id.
  st.LASTERROR = static_cast<uint8_t>(id);
}

Severity FileManager::RaiseError(uint16_t id) {
  RecordError(id);
  return RaiseLastError();
}

Severity FileManager::RaiseLastError() {
  ThreadState& st = SelectThreadState();
  return ERRORMANAGER->ShowByLevel(st.LASTERROR);
}

// This call leaves LASTERROR as it is; the thread state is selected only so that the message
// carries the file name.
Severity FileManager::RaiseErrorText(uint16_t id, std::string_view text) {
  SelectThreadState();
  return ERRORMANAGER->RaiseText(id, text);
}

// ---- Opening and closing -------------------------------------------------------------------

void FileManager::BindRecord() {
  // Field names are bound for filter expressions by the view layer from the layout itself;
  // nothing to register here.
}

Severity FileManager::Open() { return OpenLogical(true); }

Severity FileManager::OpenQuiet() { return OpenLogical(false); }

// The registry is told first, so a nested open in the same procedure is counted there.
Severity FileManager::OpenLogical(bool report) {
  ThreadState& st = SelectThreadState();
  if (registry_) registry_->OnOpen(*this);
  BindRecord();
  // The file is opened on disk here only when deferred opening is off and this thread has not
  // opened it yet. A failed open leaves the count unchanged.
  if (DEFEROPEN == 0 && st.OPENED == 0) {
    Severity level = OpenPhysically(report);
    if (level != SeverityNone) return level;
  }
  ++SelectThreadState().OPENED;
  return SeverityNone;
}

// The registry is told of every Close, including those made when the count is already 0.
Severity FileManager::Close() {
  SelectThreadState();
  if (registry_) registry_->OnClose(*this);
  ThreadState& st = SelectThreadState();
  if (st.OPENED == 0) return SeverityNone;
  --st.OPENED;
  // When this thread's last close happens, it also gives up its use, and CloseIfUnused closes the
  // file on disk only if no other thread entry still uses or has opened it.
  if (st.OPENED == 0) {
    st.USED = 0;
    CloseIfUnused();
  }
  return SeverityNone;
}

void FileManager::CloseIfUnused() {
  // With per-thread state several threads share the one file: close it when none uses it.
  for (const ThreadState& s : THREADSTATE)
    if (s.USED || s.OPENED) return;
  if (DATAFILE->IsOpen()) DATAFILE->Close();
}

// OnUse may push a saved state (PushState), so the thread state is selected again after the call.
Severity FileManager::EnsureOpen(uint8_t usage) {
  SelectThreadState();
  if (usage != UsageNoScope && registry_) registry_->OnUse(*this, usage);
  ThreadState& now = SelectThreadState();
  // Nothing needs to happen when the file was opened at Open time or is already in use by this
  // thread.
  if (DEFEROPEN == 0 || now.USED) return SeverityNone;
  if (now.OPENED == 0) return RaiseError(MsgUseBeforeOpen);
  // The buffer is saved around the open so that whatever the procedure put in the record survives
  // creation or a key rebuild.
  uint16_t saved = PushBuffer();
  Severity level = OpenPhysically(true);
  PopBuffer(saved, true);
  return level;
}

// The quiet form records the error and returns SeverityNotice without showing anything.
Severity FileManager::FailOpen(bool report) {
  RecordError(MsgOpenFailed);
  return report ? RaiseLastError() : SeverityNotice;
}

// Two passes are made. Creating a missing file, falling back to read-only and rebuilding keys each
// end with continue to try again; for example, a missing file is created on pass 1 and opened on
// pass 2. A busy file that the user asks to retry does not use up a pass.
Severity FileManager::OpenPhysically(bool report) {
  std::optional<BusyCursor> waiting;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    int err = DATAFILE->Open(ACCESSMODE);
    // Access denied is retried once, after the driver is sent a Recover wait of RECOVERWAIT.
    if (err == kErrAccessDenied) {
      DATAFILE->Send("Recover=" + std::to_string(RECOVERWAIT));
      err = DATAFILE->Open(ACCESSMODE);
    }
    switch (err) {
      case kErrNone:
      // A file that is already open counts as success. Either way the thread is marked as using
      // it, and its end-of-file and numbering flags are cleared.
      case kErrAlreadyOpen: {
        ThreadState& st = SelectThreadState();
        st.USED = 1;
        st.ATEOF = 0;
        st.AUTOINCDONE = 0;
        return SeverityNone;
      }
      case kErrFileNotFound:
        if (!CREATEIFMISSING) return FailOpen(report);
        if (DATAFILE->Create() != kErrNone) {
          RecordError(MsgCreateError);
          return report ? RaiseLastError() : SeverityNotice;
        }
        continue;
      case kErrAccessDenied:
        // When the low two bits of ACCESSMODE are already clear, no fallback is left and the open
        // fails.
        if ((ACCESSMODE & 0x03) == 0) return FailOpen(report);
        // Read only from now on, same sharing, for as long as the program runs.
        ACCESSMODE = static_cast<uint8_t>(ACCESSMODE & ~0x0F);
        // This warning is raised even in quiet mode, before the next pass.
        RaiseError(MsgWriteProtected);
        continue;
      case kErrFileBusy: {
        // Another station is writing the file (an import, say): nothing is wrong with it, and
        // the program must not end for it. Wait on, with the busy cursor, as often as asked.
        waiting.reset();
        int answer = ShowMessage("Die Datei " + DisplayName() +
                                     " wird gerade von einer anderen Station geändert.|"
                                     "Wiederholen wartet weiter, Abbrechen öffnet sie jetzt nicht.",
                                 "Datei in Benutzung", MessageIcon::kExclamation,
                                 kButtonRetry | kButtonCancel, kButtonCancel);
        if (answer == kButtonRetry) {
          waiting.emplace();
          --attempt;
          continue;
        }
        // Cancel records the failure but does not raise it, even when report is set.
        RecordError(MsgOpenFailed);
        return SeverityNotice;
      }
      // Quiet mode closes the file and gives up. Reporting mode shows the message, rebuilds the
      // keys and tries again; if the rebuild fails, the file is closed and MsgKeyNotBuilt is
      // raised.
      case kErrKeysInvalid:
        RecordError(MsgInvalidKey);
        if (!report) {
          DATAFILE->Close();
          return SeverityNotice;
        }
        RaiseLastError();
        if (DATAFILE->Build() != kErrNone) {
          DATAFILE->Close();
          return RaiseError(MsgKeyNotBuilt);
        }
        continue;
      default:
        return FailOpen(report);
    }
  }
  return FailOpen(report);
}

// ---- Reading ------------------------------------------------------------------------------

Severity FileManager::GetByKey(int key) {
  // If the file cannot be opened the result is SeverityFatal. A missing record clears the buffer,
  // whereas GetByKeyQuiet leaves the buffer as the driver left it.
  if (EnsureOpen(UsageRead) != SeverityNone) return SeverityFatal;
  if (DATAFILE->Get(key) == kErrNone) return SeverityNone;
  RECORDADDRESS->Clear();
  return SeverityNotice;
}

Severity FileManager::GetByKeyQuiet(int key) {
  if (EnsureOpen(UsageRead) != SeverityNone) return SeverityFatal;
  return DATAFILE->Get(key) == kErrNone ? SeverityNone : SeverityNotice;
}

Severity FileManager::Next() { return Read(true, true); }
Severity FileManager::NextQuiet() { return Read(true, false); }
Severity FileManager::Previous() { return Read(false, true); }
Severity FileManager::PreviousQuiet() { return Read(false, false); }

Severity FileManager::Read(bool forward, bool report) {
  if (EnsureOpen(UsageRead) != SeverityNone) return SeverityFatal;
  // ATEOF is cleared before each read and set only on kErrNoRecords.
  SelectThreadState().ATEOF = 0;
  for (;;) {
    int err = forward ? DATAFILE->Next() : DATAFILE->Previous();
    if (err == kErrNone) return SeverityNone;
    if (err == kErrNoRecords) {
      SelectThreadState().ATEOF = 1;
      return SeverityNotice;
    }
    if (err == kErrRecordHeld) {
      // With SKIPHELD set, held records are passed over by reading on in the same direction.
      if (SKIPHELD) continue;
      RecordError(MsgRecordHeld);
      return report ? RaiseLastError() : SeverityNotice;
    }
    RecordError(MsgRetrievalError);
    // Other errors give SeverityFatal in quiet mode, while a held record gives SeverityNotice.
    return report ? RaiseLastError() : SeverityFatal;
  }
}

std::string FileManager::CurrentPosition() {
  if (!Usable()) return {};
  // For example, with PRIMARYKEYNO 2 the position is taken through KEYLIST[1].KEY; -1 asks for the
  // position in record order.
  std::string pos =
      PRIMARYKEYNO ? DATAFILE->Position(KEYLIST[PRIMARYKEYNO - 1].KEY) : DATAFILE->Position(-1);
  if (pos.size() > kPositionLimit) pos.resize(kPositionLimit);
  return pos;
}

Severity FileManager::RereadAt(std::string_view position) {
  if (EnsureOpen(UsageRead) != SeverityNone) return SeverityFatal;
  return DATAFILE->Reget(position) == kErrNone ? SeverityNone : SeverityNotice;
}

// ---- Writing ------------------------------------------------------------------------------

Severity FileManager::Insert() { return InsertRecord(true); }
Severity FileManager::InsertQuiet() { return InsertRecord(false); }

// A failed CheckRecord stops the insert with SeverityNotice before the driver is called.
Severity FileManager::InsertRecord(bool report) {
  if (EnsureOpen(UsageRead) != SeverityNone) return SeverityFatal;
  if (CheckRecord() != SeverityNone) return SeverityNotice;
  int err;
  // There are three paths. Files without numbering use Add. A record already numbered was added by
  // Number, so Put overwrites it. Otherwise Number both numbers the record and adds it.
  if (!HASAUTOINC) {
    err = DATAFILE->Add();
  } else if (SelectThreadState().AUTOINCDONE) {
    err = DATAFILE->Put();
  } else {
    if (Number(report) != SeverityNone) return SeverityNotice;
    err = kErrNone;  // numbering added the record
  }
  if (err == kErrNone) {
    // Clearing the flag makes the next new record be numbered afresh.
    SelectThreadState().AUTOINCDONE = 0;
    return SeverityNone;
  }
  if (err == kErrDuplicateKey) {
    if (!report) {
      RecordError(MsgDuplicateKey);
      return SeverityNotice;
    }
    // No stored record may be left out of the test as "the current one".
    if (!HASAUTOINC) DATAFILE->GetByPointer(kNoRecord);
    // The label of the first key the driver reports as duplicate goes into the message; if no key
    // is found, the text is empty.
    for (const KeyEntry& k : KEYLIST) {
      if (DATAFILE->Duplicate(k.KEY)) {
        RaiseErrorText(MsgDuplicateKey, k.PDESCRIPTION);
        return SeverityNotice;
      }
    }
    RaiseErrorText(MsgDuplicateKey, "");
    return SeverityNotice;
  }
  RecordError(MsgInsertError);
  return report ? RaiseLastError() : SeverityNotice;
}

Severity FileManager::Update() { return UpdateRecord(true, MsgChangedByOther); }
Severity FileManager::UpdateQuiet() { return UpdateRecord(false, MsgChangedByOther); }

Severity FileManager::UpdateRecord(bool report, uint16_t changed_message) {
  if (EnsureOpen(UsageRead) != SeverityNone) return SeverityFatal;
  // A validation failure returns SeverityQuestion here, unlike InsertRecord.
  if (CheckRecord() != SeverityNone) return SeverityQuestion;
  // The position is taken before Put so that the record can be read again after a conflict.
  std::string pos = CurrentPosition();
  int err = DATAFILE->Put();
  if (err == kErrNone) return SeverityNone;
  if (err == kErrRecordChanged) {
    RecordError(changed_message);
    if (report) RaiseLastError();
    // Show the other station's version; if it deleted the record, the message has said enough.
    DATAFILE->Watch();
    (void)RereadAt(pos);
    return SeverityNotice;
  }
  RecordError(MsgUpdateFailed);
  return report ? RaiseLastError() : SeverityNotice;
}

// ---- New records and numbering -------------------------------------------------------------

void FileManager::PrimeFieldsHook() {}

Severity FileManager::PrepareNewRecord(bool keep_buffer) {
  SelectThreadState();
  if (ALIASOF) {
    // The aliased manager primes and numbers the record; its own record and state survive.
    if (ALIASOF->Open() != SeverityNone) return SeverityNotice;
    uint16_t state = ALIASOF->PushState();
    // This manager's buffer is copied into the alias so that values filled in beforehand
    // (keep_buffer) reach it; the result is copied back only on success.
    ALIASOF->RECORDADDRESS->bytes() = RECORDADDRESS->bytes();
    Severity level = ALIASOF->PrepareNewRecord(keep_buffer);
    if (level == SeverityNone) RECORDADDRESS->bytes() = ALIASOF->RECORDADDRESS->bytes();
    ALIASOF->PopState(state, true);
    ALIASOF->Close();
    return level;
  }
  if (!keep_buffer) RECORDADDRESS->Clear();
  // This hook lets subclasses fill fields before numbering; the base version does nothing.
  PrimeFieldsHook();
  if (!HASAUTOINC) return SeverityNone;
  // Numbering starts over, so Number runs instead of returning at once.
  SelectThreadState().AUTOINCDONE = 0;
  return NumberNewRecord();
}

Severity FileManager::NumberNewRecord() { return Number(true); }
Severity FileManager::NumberNewRecordQuiet() { return Number(false); }

// Builds the comparison text from the first count components; for example, "ab" and "c" give
// "2:ab;1:c;". In case-insensitive keys the parts are upper-cased with Cp1252Upper first.
std::string FileManager::LeadingComponentsText(const KeyEntry& k, int count) const {
  // Each value with its length in front, so that "ab"+"c" and "a"+"bc" differ.
  std::string text;
  for (int i = 0; i < count && i < static_cast<int>(k.FIELDS.size()); ++i) {
    Value v = RECORDADDRESS->Get(k.FIELDS[i].FIELD);
    std::string part = v.IsText() ? std::string(Clip(v.AsText())) : v.AsText();
    if (k.NOCASE) part = Cp1252Upper(part);
    text += std::to_string(part.size()) + ":" + part + ";";
  }
  if (text.size() > kLeadingTextLimit) text.resize(kLeadingTextLimit);
  return text;
}

// Sets the field to its highest value, or to its lowest when highest is false.
void FileManager::SetHighest(const KeyComponent& c, bool highest) {
  const Field& f = RECORDTYPE->fields()[c.FIELD];
  if (IsText(f.type)) {
    RECORDADDRESS->Set(c.FIELD, Value::Text(highest ? std::string(f.size, '\xFF') : ""));
    return;
  }
  if (f.type == FieldType::kDecimal) {
    // The largest value of its digits: all nines.
    std::string nines(static_cast<size_t>(f.size - f.decimals), '9');
    if (f.decimals > 0) nines += "." + std::string(static_cast<size_t>(f.decimals), '9');
    Decimal d = Decimal::Parse(nines).value_or(Decimal(0));
    RECORDADDRESS->Set(c.FIELD, Value::Dec(highest ? d : -d));
    return;
  }
  if (f.type == FieldType::kReal || f.type == FieldType::kSReal) {
    double big = f.type == FieldType::kSReal ? std::numeric_limits<float>::max()
                                             : std::numeric_limits<double>::max();
    RECORDADDRESS->Set(c.FIELD, Value::Real(highest ? big : -big));
    return;
  }
  RECORDADDRESS->Set(c.FIELD, Value::Long(highest ? std::numeric_limits<int64_t>::max()
                                                  : std::numeric_limits<int64_t>::min()));
}

// Returns at once unless the key numbers records and this thread's record is not yet numbered.
Severity FileManager::Number(bool report) {
  if (EnsureOpen(UsageRead) != SeverityNone) return SeverityFatal;
  if (!HASAUTOINC || SelectThreadState().AUTOINCDONE) return SeverityNone;
  int failures = 0;
  for (;;) {
    for (const KeyEntry& k : KEYLIST) {
      if (!k.AUTOINC) continue;
      // AUTOINC is 1-based, so c indexes the numbered component.
      int c = k.AUTOINC - 1;
      const KeyComponent& comp = k.FIELDS[c];
      // Reading overwrites the buffer, so the caller's record is saved and restored before the new
      // number is written into it.
      uint16_t saved = PushBuffer();
      int64_t value = 0;
      int err;
      bool same_group = true;
      // A single-component key is read from its end: for an ascending key, Previous gives the
      // highest stored value.
      if (k.FIELDS.size() == 1) {
        DATAFILE->Set(k.KEY);
        err = comp.ASCEND ? DATAFILE->Previous() : DATAFILE->Next();
      } else {
        // Example: key (G, N) with N numbered. The buffer keeps G=7, N is set to its maximum, and
        // the read goes back one record. If it finds G=7, N=41, the value is 42; if it lands on
        // G=6, the group text differs and N becomes 1.
        std::string group = LeadingComponentsText(k, c);
        SetHighest(comp, comp.ASCEND);
        DATAFILE->SetAtKey(k.KEY);
        err = comp.ASCEND ? DATAFILE->Previous() : DATAFILE->Next();
        if (err == kErrNone) same_group = LeadingComponentsText(k, c) == group;
      }
      if (err == kErrNone) {
        value = same_group ? RECORDADDRESS->Get(comp.FIELD).AsLong() + 1 : 1;
      } else if (err == kErrNoRecords) {
        value = 1;
      } else {
        RecordError(MsgRetrievalError);
        PopBuffer(saved, true);
        return report ? RaiseLastError() : SeverityNotice;
      }
      PopBuffer(saved, true);
      RECORDADDRESS->Set(comp.FIELD, Value::Long(value));
    }
    // Add stores the record at once, which takes the number. If Add fails, the numbers are
    // computed again from the file and Add is retried, up to kNumberingAttempts times.
    if (DATAFILE->Add() == kErrNone) {
      SelectThreadState().AUTOINCDONE = 1;
      return SeverityNone;
    }
    if (++failures < kNumberingAttempts) continue;
    RecordError(MsgAutoIncError);
    // When a reported message comes back as SeverityNone, three more attempts begin; quiet mode
    // gives up after the third.
    if (report && RaiseLastError() == SeverityNone) {
      failures = 0;
      continue;
    }
    return SeverityNotice;
  }
}

// Deletes the record that Number added when it has not been completed, through the relation when
// one is given. It does nothing unless the file is open, numbers records and holds such a record.
Severity FileManager::ReleaseNumberedRecord(RelationManager* relation) {
  ThreadState& st = SelectThreadState();
  if (!Usable() || !HASAUTOINC || !st.AUTOINCDONE) return SeverityNone;
  if (relation) {
    if (relation->Delete(false) != SeverityNone) return SeverityNotice;
  } else if (DATAFILE->Delete() != kErrNone) {
    return SeverityNotice;
  }
  SelectThreadState().AUTOINCDONE = 0;
  return SeverityNone;
}

// ---- Saved buffers and states --------------------------------------------------------------

uint16_t FileManager::PushBuffer() {
  // The new id is one above the highest id still held, starting at 1; the map is ordered, so
  // rbegin is the highest. For example, with {1, 2} held the next id is 3.
  int32_t id = SAVEDBUFFERS.empty() ? 1 : SAVEDBUFFERS.rbegin()->first + 1;
  SAVEDBUFFERS[id] = RECORDADDRESS->bytes();
  return static_cast<uint16_t>(id);
}

void FileManager::PopBuffer(uint16_t& id, bool restore) {
  // An id of 0 without restore does nothing. An unknown id is ignored, and the id is reset to 0 so
  // that a second pop has no effect.
  if (id == 0 && !restore) return;
  auto it = SAVEDBUFFERS.find(id);
  if (it != SAVEDBUFFERS.end()) {
    if (restore) RECORDADDRESS->bytes() = it->second;
    SAVEDBUFFERS.erase(it);
  }
  id = 0;
}

bool FileManager::SameAsBuffer(uint16_t id) {
  if (!Usable()) return false;
  auto it = SAVEDBUFFERS.find(id);
  // Returns false when the file is closed or the id is unknown.
  return it != SAVEDBUFFERS.end() && it->second == RECORDADDRESS->bytes();
}

uint16_t FileManager::PushState() {
  SavedState s;
  // The new id is one above the last pushed state. The buffer is always saved; the position and
  // the hold and watch flags are saved only while the file is open.
  s.ID = static_cast<uint16_t>(SAVEDSTATES.empty() ? 1 : SAVEDSTATES.back().ID + 1);
  s.BUFFER = PushBuffer();
  if (Usable()) {
    int key = DATAFILE->CurrentKey();
    // The key is stored 1-based, 0 meaning record order.
    s.KEY = static_cast<uint8_t>(key >= 0 ? key + 1 : 0);
    s.POS = DATAFILE->Position(key);
    s.WHELD = DATAFILE->Held() ? 1 : 0;
    s.WWATCH = DATAFILE->Watched() ? 1 : 0;
  }
  s.AUTOINCDONE = SelectThreadState().AUTOINCDONE;
  SAVEDSTATES.push_back(std::move(s));
  return SAVEDSTATES.back().ID;
}

// States can be removed from anywhere in the list; an unknown id is only zeroed.
void FileManager::PopState(uint16_t& id, bool restore) {
  auto it = std::find_if(SAVEDSTATES.begin(), SAVEDSTATES.end(),
                         [id](const SavedState& s) { return s.ID == id; });
  if (it == SAVEDSTATES.end()) {
    id = 0;
    return;
  }
  SavedState s = *it;
  SAVEDSTATES.erase(it);
  id = 0;
  if (!Usable() || !restore) {
    // A file closed meanwhile has no position to go back to; the saved images go.
    PopBuffer(s.BUFFER, false);
    return;
  }
  if (!s.POS.empty()) {
    // Hold and watch are set again before Next reads the record at the saved position.
    DATAFILE->Reset(s.POS);
    if (s.WHELD) DATAFILE->Hold();
    if (s.WWATCH) DATAFILE->Watch();
    DATAFILE->Next();
  }
  // The saved image is restored after Next, so it replaces what Next read.
  PopBuffer(s.BUFFER, true);
  SelectThreadState().AUTOINCDONE = s.AUTOINCDONE;
}

// ---- Validation ---------------------------------------------------------------------------

Severity FileManager::CheckField(int n) {
  // Without an alias every field passes. With one, the alias checks a copy of this buffer and then
  // gets its own buffer back.
  if (!ALIASOF) return SeverityNone;
  uint16_t saved = ALIASOF->PushBuffer();
  ALIASOF->RECORDADDRESS->bytes() = RECORDADDRESS->bytes();
  Severity level = ALIASOF->CheckField(n);
  ALIASOF->PopBuffer(saved, true);
  return level;
}

Severity FileManager::CheckFields(int first, int last, int* failed) {
  if (ALIASOF) {
    uint16_t saved = ALIASOF->PushBuffer();
    ALIASOF->RECORDADDRESS->bytes() = RECORDADDRESS->bytes();
    Severity level = ALIASOF->CheckFields(first, last, failed);
    ALIASOF->PopBuffer(saved, true);
    return level;
  }
  // Fields are numbered 1-based. The first failing n goes to *failed, which is left unchanged when
  // every field passes.
  for (int n = first; n <= last; ++n) {
    Severity level = CheckField(n);
    if (level != SeverityNone) {
      if (failed) *failed = n;
      return level;
    }
  }
  return SeverityNone;
}

Severity FileManager::CheckRecord(int* failed) {
  return CheckFields(1, static_cast<int>(RECORDTYPE->fields().size()), failed);
}

// ---- Keys ---------------------------------------------------------------------------------

FileManager::KeyEntry* FileManager::FindKey(int key) {
  // A match also becomes the remembered entry for later unknown keys.
  for (size_t i = 0; i < KEYLIST.size(); ++i) {
    if (KEYLIST[i].KEY == key) {
      last_key_ = static_cast<int>(i);
      return &KEYLIST[i];
    }
  }
  // An unknown key leaves the last entry selected.
  if (last_key_ >= 0 && last_key_ < static_cast<int>(KEYLIST.size())) return &KEYLIST[last_key_];
  return nullptr;
}

int FileManager::KeyComponentCount(int key) {
  KeyEntry* k = FindKey(key);
  return k ? static_cast<int>(k->FIELDS.size()) : 0;
}

// n is 1-based, and the result is a 0-based field index.
int FileManager::KeyComponentField(int key, int n) {
  KeyEntry* k = FindKey(key);
  if (!k || n < 1 || n > static_cast<int>(k->FIELDS.size())) return -1;
  return k->FIELDS[n - 1].FIELD;
}

std::string FileManager::KeyComponentName(int key, int n) {
  KeyEntry* k = FindKey(key);
  if (!k || n < 1 || n > static_cast<int>(k->FIELDS.size())) return {};
  return k->FIELDS[n - 1].FIELDNAME;
}

// For example, components "A" and "UPPER(B)" from component 1 give "A,UPPER(B)". A descending
// component gets a leading "-", and a first_component below 1 is treated as 1.
std::string FileManager::KeyOrderText(int key, int first_component) {
  KeyEntry* k = FindKey(key);
  if (!k) return {};
  std::string text;
  for (size_t i = static_cast<size_t>(std::max(first_component, 1)) - 1; i < k->FIELDS.size();
       ++i) {
    if (!text.empty()) text += ",";
    if (!k->FIELDS[i].ASCEND) text += "-";
    text += k->FIELDS[i].FIELDNAME;
  }
  return text;
}

void FileManager::ClearKeyComponents(int key, int first, int last, bool to_end) {
  KeyEntry* k = FindKey(key);
  if (!k) return;
  int count = static_cast<int>(k->FIELDS.size());
  // For example, with to_end false an ascending component is set by SetHighest(c, false), that is,
  // to its lowest value.
  for (int n = std::max(first, 1); n <= last && n <= count; ++n) {
    const KeyComponent& c = k->FIELDS[n - 1];
    // The start of an ascending component is its lowest value.
    SetHighest(c, c.ASCEND ? to_end : !to_end);
  }
}

}  // namespace razazo
