/*
 * Tracks progress while a ViewManager reads. RestartAtTop zeroes the counters and, while
 * RECORDSTOPROCESS is still 0, takes the total from the primary file's record count, falling back
 * to the file's byte size when that count is 0. Next(counting) adds each accepted record to the
 * counters. ShowProgress turns them into a percentage, written through the caller's PERCENTILE
 * and, when set, into a window text control. Shutdown drops both pointers before the base
 * shutdown.
 */
#include "framework/report/process_manager.h"

#include <algorithm>

#include "framework/data/file_manager.h"
#include "platform/window.h"

namespace razazo {

std::string ProgressText(int percent) { return std::to_string(percent) + "% Fertig"; }

void ProcessManager::Initialize(View& view, RelationManager& primary, Window* window,
                                int32_t progress_text, uint8_t* percentile) {
  WINDOW = window;
  PTEXT = progress_text;
  PERCENTILE = percentile;
  // Starting at 0 means ShowProgress writes nothing until the percentage rises above 0.
  if (PERCENTILE) *PERCENTILE = 0;
  ViewManager::Initialize(view, primary);
}

int64_t ProcessManager::CountRecords() {
  DataFile* file = PrimaryFile().DATAFILE;
  return file ? file->Records() : 0;
}

int64_t ProcessManager::FileBytes() {
  DataFile* file = PrimaryFile().DATAFILE;
  return file ? file->Bytes() : 0;
}

int64_t ProcessManager::RecordBytes() {
  DataFile* file = PrimaryFile().DATAFILE;
  return file ? file->buffer().layout().size() : 0;
}

void ProcessManager::RestartAtTop() {
  RECORDSPROCESSED = 0;
  BYTESREAD = 0;
  if (RECORDSTOPROCESS == 0) {
    (void)PrimaryFile().EnsureOpen();
    RECORDSTOPROCESS = CountRecords();
    if (RECORDSTOPROCESS == 0) FILESIZE = FileBytes();
  }
  ViewManager::RestartAtTop();
}

Severity ProcessManager::Next(bool counting) {
  Severity level = ViewManager::Next();
  // Failed reads, the end of the data and uncounted reads leave the counters unchanged.
  if (level != SeverityNone || !counting) return level;
  // Bytes are estimated as one record layout per record: 25 records of 100 bytes in a 10000-byte
  // file give 25%.
  if (FILESIZE > 0) BYTESREAD += RecordBytes();
  ++RECORDSPROCESSED;
  if (PERCENTILE) ShowProgress();
  return level;
}

void ProcessManager::ShowProgress() {
  int64_t p = 0;
  if (FILESIZE > 0) {
    p = BYTESREAD * 100 / FILESIZE;
  } else if (RECORDSTOPROCESS > 0) {
    p = RECORDSPROCESSED * 100 / RECORDSTOPROCESS;
  }
  p = std::clamp<int64_t>(p, 0, 100);
  // An unchanged percentage skips the update and the redisplay.
  if (p == *PERCENTILE) return;
  *PERCENTILE = static_cast<uint8_t>(p);
  if (WINDOW && PTEXT) {
    WINDOW->SetText(PTEXT, ProgressText(static_cast<int>(p)));
    WINDOW->Display();  // the progress bar shows the percentage through its use variable
  }
}

void ProcessManager::Shutdown() {
  PERCENTILE = nullptr;
  WINDOW = nullptr;
  if (PRIMARY) PRIMARY->SetFastScan(false, 1);
  ViewManager::Shutdown();
}

}  // namespace razazo
