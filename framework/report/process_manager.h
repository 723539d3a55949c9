#pragma once
// A ProcessManager reads a view from its first record to its last for a report and measures
// how far it has come: as a share of the primary file's records, or of its bytes when the
// driver cannot count the records. A report procedure derives from it and prints each record
// in ProcessRecord.
#include <cstdint>
#include <string>

#include "framework/data/view_manager.h"

namespace razazo {

class Window;

class ProcessManager : public ViewManager {
 public:
  // REQUIRES: `view` and `primary` outlive the manager (or its Shutdown); `window` (the
  // progress window, may be nullptr) outlives it while it reads. `percentile` (may be nullptr)
  // receives 0..100; control `progress_text` of `window` shows "NN% Fertig".
  void Initialize(View& view, RelationManager& primary, Window* window, int32_t progress_text,
                  uint8_t* percentile);

  void RestartAtTop() override;
  // Reads the next record and counts it; SeverityNone, SeverityNotice at the end, or
  // SeverityFatal after a read error (reported).
  Severity Next() override { return Next(true); }
  Severity Next(bool counting);
  // Prints the current record: 0 go on, SeverityNotice ends this batch, SeverityFatal stops
  // the report. The base does nothing.
  virtual Severity ProcessRecord() { return SeverityNone; }
  void Shutdown() override;

  // The primary file's record count and size in bytes, and one record's bytes. A count of 0
  // means the driver could not count (a fake overrides these to show progress by bytes).
  virtual int64_t CountRecords();
  virtual int64_t FileBytes();
  virtual int64_t RecordBytes();

  int64_t BYTESREAD = 0;
  int64_t FILESIZE = 0;  // set only when the records cannot be counted
  uint8_t* PERCENTILE = nullptr;
  int32_t PTEXT = 0;
  int64_t RECORDSPROCESSED = 0;
  int64_t RECORDSTOPROCESS = 0;
  Window* WINDOW = nullptr;

 private:
  void ShowProgress();
};

// The progress text for a percentage ("42% Fertig").
std::string ProgressText(int percent);

}  // namespace razazo
