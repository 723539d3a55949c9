/*
 * Runs a report from a progress window. Opening the window, or the first timer event when
 * DEFEROPENREPORT is set, starts the report by reading the first record. Each later timer event
 * lets BatchPump alternate ProcessRecord and ReadNextRecord for a timed share of the records. The
 * end of the data or a failure stops the timer and posts the window's close, and closing hands a
 * completed report's pages to the preview or to PrintDirect. RESPONSE, OPENFAILED and REPORT are
 * the state these steps share.
 */
#include "framework/report/report_manager.h"

#include <chrono>

#include "framework/data/error_manager.h"
#include "framework/data/file_manager.h"
#include "platform/window.h"

namespace razazo {
namespace {

WindowLayout BuildProgressWindow() {
  WindowLayout l;
  l.name = "brimsel_qor$P1$PROGRESSWINDOW";
  l.title = "Progress...";
  l.kind = WindowKind::kMdiChild;
  l.resizable = false;
  l.centered = true;
  l.at = {0, 0, 180, 62};
  l.timer = 1;
  l.controls = {
      Control(kControlProgress).At({15, 15, 150, 12}).Id(kProgressBar),
      Control(kControlString).At({15, 3, 150, 10}).Id(kProgressUserText),
      Control(kControlString).At({15, 30, 150, 10}).Id(kProgressText),
      Control(kControlButton, "Cancel").At({65, 44, 50, 14}).Id(kProgressCancel),
  };
  return l;
}

const LayoutDeclaration progress_window(BuildProgressWindow);

}  // namespace

const WindowLayout& ProgressWindowLayout() { return progress_window(); }

int64_t BatchPump::Now() const {
  if (CLOCK) return CLOCK();
  using namespace std::chrono;
  // Milliseconds divided by 10 give the hundredths of a second in which TIMESLICE is counted.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 10;
}

BatchPump::Outcome BatchPump::RunEvent(const std::function<Severity()>& process,
                                       const std::function<Severity()>& read_next) {
  const int64_t start = Now();
  int64_t done = 0;  // records printed during this event
  int64_t elapsed = 0;
  for (;;) {
    // done counts the whole event, so when RECORDSPERCYCLE doubles from 2 to 4 the next pass
    // prints 2 more records. A Notice from process returns without reading, so the next event
    // starts with process on the same record.
    while (done < RECORDSPERCYCLE) {
      Severity p = process();
      if (p == SeverityFatal) return Outcome::kStopped;
      if (p == SeverityNotice) return Outcome::kGoOn;  // this event ends; more records wait
      ++done;
      Severity r = read_next();
      if (r == SeverityNotice) return Outcome::kEnded;
      if (r != SeverityNone) return Outcome::kStopped;
    }
    elapsed = Now() - start;
    // Example with TIMESLICE 100: at 30 hundredths, 150 < 400 doubles the cycle and 60 < 100 runs
    // on. At 55, 110 >= 100 ends the event. Beyond 75, the cycle is halved for the next event.
    if (elapsed * 5 < int64_t(TIMESLICE) * 4) RECORDSPERCYCLE *= 2;
    if (elapsed * 2 >= TIMESLICE) break;
  }
  if (elapsed * 2 > int64_t(TIMESLICE) * 3 && RECORDSPERCYCLE > 1) RECORDSPERCYCLE /= 2;
  return Outcome::kGoOn;
}

ReportManager::ReportManager() = default;
ReportManager::~ReportManager() = default;

void ReportManager::Initialize(ProcessManager& process, const ReportLayout& report,
                               PrintPreview* preview) {
  PROCESS = &process;
  LAYOUT = &report;
  PREVIEW = preview;
  PUMP.RECORDSPERCYCLE = 1;
  PUMP.TIMESLICE = 100;
}

Severity ReportManager::StartReport() {
  PROCESS->RestartAtTop();
  Severity first = ReadNextRecord();
  DEFEROPENREPORT = 0;
  // ReadNextRecord answers Fatal for a view without records as well, so last_read_ tells the two
  // cases apart.
  if (first != SeverityNone) {
    // A read error has been reported already; only an empty view needs saying so.
    if (last_read_ == SeverityNotice)
      OpenFailed();
    else
      OPENFAILED = 1;
    return first;
  }
  OPENFAILED = 0;
  REPORT = std::make_unique<ReportWriter>(*LAYOUT);
  return SeverityNone;
}

void ReportManager::OpenFailed() {
  (ERRORS ? *ERRORS : GlobalErrors()).Raise(MsgNoRecords);
  OPENFAILED = 1;
}

Severity ReportManager::ReadNextRecord() {
  Severity level = PROCESS->Next(true);
  last_read_ = level;
  if (level == SeverityNone) return SeverityNone;
  Severity result = SeverityFatal;
  // A Notice counts as completed only after at least one record was counted; an empty view or any
  // error cancels the report. Either way the window is asked to close.
  if (level == SeverityNotice && PROCESS->RECORDSPROCESSED > 0) {
    RESPONSE = RequestCompleted;
    result = SeverityNotice;
  } else {
    RESPONSE = RequestCancelled;
  }
  if (window()) window()->Post(kEventCloseWindow);
  return result;
}

Severity ReportManager::OnTimer() {
  // A deferred start runs here. A failed open answers Fatal, and OnWindowEvent then stops the
  // timer.
  if (DEFEROPENREPORT) StartReport();
  if (OPENFAILED) return SeverityFatal;
  if (!REPORT) return SeverityNone;
  BatchPump::Outcome outcome = PUMP.RunEvent([this] { return PROCESS->ProcessRecord(); },
                                             [this] { return ReadNextRecord(); });
  if (outcome != BatchPump::Outcome::kGoOn && window()) window()->SetTimer(0);
  // When process stopped the report, ReadNextRecord has not set RESPONSE, so it is cancelled and
  // the window closed here.
  if (outcome == BatchPump::Outcome::kStopped && RESPONSE != RequestCancelled &&
      RESPONSE != RequestCompleted) {
    RESPONSE = RequestCancelled;
    if (window()) window()->Post(kEventCloseWindow);
  }
  return SeverityNone;
}

void ReportManager::OnWindowOpened() {
  WindowController::OnWindowOpened();
  if (!DEFEROPENREPORT && !REPORT && !OPENFAILED) StartReport();
}

Severity ReportManager::OnWindowEvent() {
  if (CurrentEvent() == kEventTimer) {
    if (OnTimer() == SeverityFatal && window()) window()->SetTimer(0);
  }
  return WindowController::OnWindowEvent();
}

Severity ReportManager::OnCloseRequest() {
  OnReportClose();
  return WindowController::OnCloseRequest();
}

void ReportManager::OnReportClose() {
  if (window()) window()->SetTimer(0);
  FinishReport();
}

void ReportManager::FinishReport() {
  // Runs once, and only a completed report goes further. A nonzero answer from the preview means
  // print. PrintDirect is called only when there is no PrintPreview at all.
  if (finished_) return;
  finished_ = true;
  if (!REPORT || RESPONSE != RequestCompleted) return;
  PAGES = REPORT->TakeDocument();
  REPORT.reset();
  if (SKIPPREVIEW || !PREVIEW) {
    PRINTED = true;
  } else {
    PRINTED = PREVIEW->ShowPreview(PAGES, ZOOM) != 0;
  }
  if (PRINTED && !PREVIEW && PrintDirect) PrintDirect(PAGES);
}

Severity ReportManager::Teardown() {
  if (PROCESS) PROCESS->Shutdown();
  REPORT.reset();
  return WindowController::Teardown();
}

}  // namespace razazo
