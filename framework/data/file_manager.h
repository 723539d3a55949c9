#pragma once
// A FileManager owns one data file: it opens and closes it for the procedures that use it,
// reads, inserts and updates records through the driver, numbers new records where a key asks
// for it, saves and restores the record buffer and position when procedures nest, and turns
// every driver failure into a message of the ErrorManager's table.
//
// Every operation returns a severity level: SeverityNone on success, SeverityNotice for a
// failure that was reported (or, by a Quiet variant, left to the caller, who can show it with
// RaiseLastError), SeverityFatal when the file cannot be used at all, other values where stated.
//
// Opening is deferred: Open only counts; the first record operation (EnsureOpen) opens the file
// on disk, keeping the record buffer's contents. Close counts down and closes the file on disk
// when the count falls back to 0. Counts, flags and the last message are kept per thread state
// (see THREADED).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/data/error_manager.h"
#include "platform/file_driver.h"
#include "platform/record.h"

namespace razazo {

class FileRegistry;
class RelationManager;

// How a procedure uses a file, from reading to writing (EnsureOpen).
enum FileUsage : uint8_t {
  UsageRead = 2,     // every record operation
  UsageUpdate = 3,   // the file a procedure updates: its record is not restored afterwards
  UsageNoScope = 4,  // operations that must not open a use scope
};

class FileManager {
 public:
  struct KeyComponent {
    int FIELD = 0;          // 0-based field index in the record layout
    std::string FIELDNAME;  // "KAL:EST", or "UPPER(KAL:KALKBEZ)" for a case-insensitive key
    uint8_t ASCEND = 1;
  };
  struct KeyEntry {
    int KEY = 0;               // 0-based key index in the file's layout
    std::string PDESCRIPTION;  // the key's label as given to AddKey ("KAL:Keyfrid")
    std::vector<KeyComponent> FIELDS;
    uint8_t AUTOINC = 0;  // 0, or the 1-based component numbered automatically
    uint8_t DUPS = 0;
    uint8_t NOCASE = 0;
  };
  struct ThreadState {
    int ID = 0;  // runtime thread number when THREADED, else 1
    uint8_t USED = 0;
    uint16_t OPENED = 0;
    uint8_t ATEOF = 0;
    uint8_t AUTOINCDONE = 0;
    uint8_t LASTERROR = 0;
  };
  struct SavedState {
    uint16_t BUFFER = 0;
    uint16_t ID = 0;
    uint8_t WHELD = 0;
    uint8_t WWATCH = 0;
    uint8_t AUTOINCDONE = 0;
    std::string POS;
    uint8_t KEY = 0;  // 1-based key number whose order was current, 0 for record order
  };

  FileManager() = default;
  virtual ~FileManager();
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;

  // --- Set-up ---------------------------------------------------------------------------
  // Stores the file and the error manager (both referred to; they must outlive this manager
  // or its Shutdown), sets the defaults, takes the display name from the file's name and
  // registers with the registry (the global one unless another is given).
  void Initialize(DataFile& file, ErrorManager& errors, FileRegistry* registry = nullptr);
  // Appends a key (0-based index in the file's layout) with its label and auto-numbered
  // component (0 for none).
  void AddKey(int key, std::string_view label, int autoinc = 0);
  // Unregisters and frees everything; the file is closed on disk if it is still open.
  void Shutdown();

  // --- Members --------------------------------------------------------------------------
  DataFile* DATAFILE = nullptr;
  ErrorManager* ERRORMANAGER = nullptr;
  std::string FILENAMETEXT;                  // display name, up to 256 characters
  const std::string* FILENAMEVAR = nullptr;  // when set, DisplayName reads it instead
  RecordBuffer* RECORDADDRESS = nullptr;
  int RECORDSIZE = 0;
  const RecordLayout* RECORDTYPE = nullptr;
  // The manager of the file this one is an alias of (same record layout): validation and new
  // records are delegated to it. Null for every data file here.
  FileManager* ALIASOF = nullptr;
  uint8_t CREATEIFMISSING = 1;
  uint8_t DEFEROPEN = 1;
  uint8_t ACCESSMODE = kAccessReadWrite | kDenyNone;
  int16_t RECOVERWAIT = 10;
  uint8_t SKIPHELD = 0;
  uint8_t PRIMARYKEYNO = 0;  // 1-based position in KEYLIST of the primary key, 0 for none
  uint8_t HASAUTOINC = 0;
  // The file is declared per thread: each runtime thread keeps its own counts. Off for the
  // shared data files, whose one record buffer every thread uses.
  uint8_t THREADED = 0;
  std::vector<KeyEntry> KEYLIST;

  // --- Operations -----------------------------------------------------------------------
  virtual void BindRecord();
  virtual Severity ReleaseNumberedRecord(RelationManager* relation);
  virtual Severity Close();
  virtual bool SameAsBuffer(uint16_t id);
  [[nodiscard]] virtual Severity GetByKey(int key);
  [[nodiscard]] virtual Severity Insert();
  [[nodiscard]] virtual Severity Next();
  [[nodiscard]] virtual Severity Open();
  [[nodiscard]] virtual Severity Previous();
  [[nodiscard]] virtual Severity NumberNewRecord();
  virtual void PrimeFieldsHook();
  virtual Severity PrepareNewRecord(bool keep_buffer = false);
  virtual Severity RaiseError(uint16_t id);
  virtual Severity RaiseLastError();
  virtual Severity RaiseErrorText(uint16_t id, std::string_view text);
  [[nodiscard]] virtual Severity GetByKeyQuiet(int key);
  [[nodiscard]] virtual Severity InsertQuiet();
  [[nodiscard]] virtual Severity NextQuiet();
  [[nodiscard]] virtual Severity OpenQuiet();
  [[nodiscard]] virtual Severity PreviousQuiet();
  [[nodiscard]] virtual Severity NumberNewRecordQuiet();
  [[nodiscard]] virtual Severity UpdateQuiet();
  [[nodiscard]] virtual Severity Update();
  virtual Severity CheckField(int n);
  // Runs CheckField for first..last (1-based) and stops at the first failure; *failed gets n.
  virtual Severity CheckFields(int first, int last, int* failed = nullptr);
  virtual Severity CheckRecord(int* failed = nullptr);

  // Called at the start of every record operation (UsageRead); window and list code call it
  // with UsageUpdate for the file a procedure updates.
  [[nodiscard]] Severity EnsureOpen(uint8_t usage = UsageRead);
  // Update with the message to record when another station changed the record (6 here; the
  // relation manager's form update records 7).
  [[nodiscard]] Severity UpdateRecord(bool report, uint16_t changed_message);

  uint16_t PushBuffer();
  void PopBuffer(uint16_t& id, bool restore);
  uint16_t PushState();
  void PopState(uint16_t& id, bool restore);

  // POSITION through the primary key when there is one, else of the file; "" when unusable.
  std::string CurrentPosition();
  [[nodiscard]] Severity RereadAt(std::string_view position);

  void RecordError(uint16_t id);
  std::string DisplayName() const;
  uint8_t AtEnd();
  uint8_t LastError();

  int KeyComponentCount(int key);
  int KeyComponentField(int key, int n);  // 0-based field index; -1 when unknown
  std::string KeyComponentName(int key, int n);
  std::string KeyOrderText(int key, int first_component);
  // Sets components first..last to the start of the key order (to_end false: ascending
  // components to their lowest value, descending ones to their highest) or to its end.
  void ClearKeyComponents(int key, int first, int last, bool to_end);

  // The entry of the calling thread, selected (created zeroed) by every operation.
  ThreadState& SelectThreadState();
  bool Usable() const { return DATAFILE && DATAFILE->IsOpen(); }
  FileRegistry* registry() const { return registry_; }

 protected:
  Severity OpenLogical(bool report);
  Severity OpenPhysically(bool report);
  Severity Read(bool forward, bool report);
  Severity InsertRecord(bool report);
  Severity Number(bool report);
  Severity FailOpen(bool report);

 private:
  KeyEntry* FindKey(int key);
  std::string LeadingComponentsText(const KeyEntry& k, int count) const;
  void SetHighest(const KeyComponent& c, bool highest);
  void CloseIfUnused();

  FileRegistry* registry_ = nullptr;
  std::vector<ThreadState> THREADSTATE;
  int selected_ = -1;
  std::vector<SavedState> SAVEDSTATES;
  std::map<int32_t, std::vector<uint8_t>> SAVEDBUFFERS;
  int last_key_ = -1;  // last KEYLIST entry found
};

}  // namespace razazo
