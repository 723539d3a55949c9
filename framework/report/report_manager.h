#pragma once
// A ReportManager runs a report procedure: a small progress window ("Progress...") whose timer
// events read the records of a ProcessManager in batches, let the procedure print each record
// into the report, show "NN% Fertig", and at the end hand the printed pages to the print
// preview, which decides whether they are printed.
//
// Batches are timed: a timer event runs batches of RECORDSPERCYCLE records (starting at 1)
// while the work stays under half the time slice; a batch that took under 80 % of the slice
// doubles the batch size, an event that ran over 150 % halves it. So a long list prints fast
// while the other windows still get their turn between events, and "Cancel" stops it within
// one event. The clock is injectable (tests give it time without sleeping).
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/report/print_preview.h"
#include "framework/report/process_manager.h"
#include "framework/window/window_controller.h"
#include "platform/report.h"

namespace razazo {

// The controls of the progress window (ProgressWindowLayout).
enum ProgressControl : int32_t {
  kProgressBar = 1,
  kProgressUserText = 2,
  kProgressText = 3,
  kProgressCancel = 4,
};
// "Progress...": progress bar 1, text 2, progress text 3 and "Cancel" 4; a timer of 1.
const WindowLayout& ProgressWindowLayout();

// The timed batches of one timer event, apart from any window, so that the command line and
// the tests run the same arithmetic. Each step is a callback: `process` prints the current
// record, `read_next` reads the next one; both answer 0 go on, SeverityNotice (5) end this
// event, SeverityFatal (3) stop.
struct BatchPump {
  int64_t RECORDSPERCYCLE = 1;
  int32_t TIMESLICE = 100;         // hundredths of a second
  std::function<int64_t()> CLOCK;  // hundredths of a second; the runtime clock when empty
  enum class Outcome { kGoOn, kEnded, kStopped };
  // One timer event. kGoOn: more records wait (also when `process` answered 5); kEnded: the data
  // ended (read_next answered 5);
  // kStopped: a step answered 3, or read_next answered anything but 0.
  Outcome RunEvent(const std::function<Severity()>& process,
                   const std::function<Severity()>& read_next);
  int64_t Now() const;
};

class ReportManager : public WindowController {
 public:
  ReportManager();
  ~ReportManager() override;

  // REQUIRES: `process` and `report` outlive the manager's loop. With no preview the pages go
  // to PrintDirect (or stay in PAGES when that is not set either).
  void Initialize(ProcessManager& process, const ReportLayout& report, PrintPreview* preview);

  // The report being printed into; valid from StartReport to the end of FinishReport.
  ReportWriter* report() { return REPORT.get(); }

  virtual Severity StartReport();
  virtual Severity ReadNextRecord();
  virtual void OpenFailed();
  virtual void FinishReport();
  virtual Severity OnTimer();
  virtual void OnReportClose();

  void OnWindowOpened() override;
  Severity OnWindowEvent() override;
  Severity OnCloseRequest() override;
  Severity Teardown() override;

  uint8_t DEFEROPENREPORT = 0;
  uint8_t OPENFAILED = 0;
  uint8_t SKIPPREVIEW = 0;
  int16_t ZOOM = 0;
  BatchPump PUMP;
  PrintPreview* PREVIEW = nullptr;
  ProcessManager* PROCESS = nullptr;
  const ReportLayout* LAYOUT = nullptr;
  std::unique_ptr<ReportWriter> REPORT;
  // The pages of the finished report that were chosen for printing (all of them with
  // SKIPPREVIEW), and whether they are to be printed.
  ReportDocument PAGES;
  bool PRINTED = false;
  // Prints pages without a preview (the program installs the printer; tests a fake).
  std::function<void(const ReportDocument&)> PrintDirect;

 private:
  bool finished_ = false;
  Severity last_read_ = SeverityNone;
};

}  // namespace razazo
