// razazo print: a list report without windows, straight to a PDF.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/cli.h"
#include "app/startup.h"
#include "calc/job_io.h"
#include "master/list_reports.h"
#include "platform/encoding.h"
#include "platform/headless.h"
#include "platform/qt/report_painter.h"

namespace razazo {
namespace {

std::string KnownNames() {
  std::string names;
  for (const ListReportDecl& s : ListReportDecls()) names += "  " + s.procedure + "\n";
  return names;
}

}  // namespace

int RunPrintCommand(const std::vector<std::string>& args) {
  std::string name, pdf = "-";
  bool bad = args.empty();
  for (size_t i = 0; i < args.size() && !bad; ++i) {
    if (args[i] == "--pdf" && i + 1 < args.size()) {
      pdf = args[++i];
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      bad = true;
    }
  }
  if (bad || name.empty() || pdf.empty()) {
    std::cerr << "razazo print: Aufruf: razazo print NAME [--pdf DATEI]  (z. B. razazo print "
                 "PrintLOH:Keyloid --pdf lohn.pdf)\n";
    return kExitUsage;
  }
  const ListReportDecl* decl = FindListReport(name);
  if (!decl) {
    std::cerr << "razazo print: unbekannte Liste " << ShortQuote(name) << "; bekannt sind:\n"
              << KnownNames();
    return kExitUsage;
  }
  // Fonts and PDFs need Qt's GUI part, but never a screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt's own notes (no runtime directory, an offscreen screen) are no messages of this command.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::cerr << "razazo print: " << text.toStdString() << "\n";
  });
  int qt_argc = 1;
  char qt_name[] = "razazo";
  char* qt_argv[] = {qt_name, nullptr};
  QGuiApplication qt(qt_argc, qt_argv);

  if (!StartUp()) return kExitFailed;
  ReportDocument doc;
  ListReportResult result = ListReportResult::kFailed;
  std::string messages;
  {
    HeadlessDriver driver;
    driver.Start([&] { result = RunListReport(*decl, doc); }, "print");
    // A message the run raised (a file that cannot be read) waits for an answer nobody gives:
    // say it and end.
    for (const ShownMessage& m : driver.Messages())
      messages += "razazo print: " + Cp1252ToUtf8(m.request.title) + ": " +
                  Cp1252ToUtf8(m.request.text) + "\n";
    if (!driver.Unanswered().empty()) result = ListReportResult::kFailed;
  }
  ShutDown();
  std::cerr << messages;
  if (result == ListReportResult::kEmpty) {
    std::cerr << "razazo print: Keine Datensaetze fuer die Aktion vorhanden.\n";
    return kExitFailed;
  }
  if (result != ListReportResult::kPrinted) {
    std::cerr << "razazo print: die Liste " << name << " ließ sich nicht drucken\n";
    return kExitFailed;
  }
  if (pdf == "-") {
    // Standard output is checked with every command's output (RunCommandLine).
    std::string bytes = ReportPdfBytes(doc);
    if (bytes.empty()) {
      std::cerr << "razazo print: das PDF ließ sich nicht anlegen\n";
      return kExitFailed;
    }
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return kExitDone;
  }
  std::string why = WriteReportPdf(doc, pdf);
  if (!why.empty()) {
    std::cerr << "razazo print: " << ShortQuote(pdf, 80) << ": " << why << "\n";
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace razazo
