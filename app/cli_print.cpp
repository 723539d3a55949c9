// razazo print: a list report, or the document of a stored order, without windows, straight to
// a PDF.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/cli.h"
#include "app/dictionary/data_files.h"
#include "app/startup.h"
#include "calc/job_io.h"
#include "master/list_reports.h"
#include "orders/order_documents.h"
#include "platform/encoding.h"
#include "platform/headless.h"
#include "platform/qt/report_painter.h"

namespace razazo {
namespace {

std::string KnownNames() {
  std::string names;
  for (const ListReportDecl& s : ListReportDecls()) names += "  " + s.procedure + "\n";
  for (const OrderDocumentDecl& s : OrderDocumentDecls())
    names += "  " + s.procedure + " --order ID\n";
  return names;
}

// How a run ended: printed, or why not (said on standard error by the caller).
enum class PrintRun { kPrinted, kEmpty, kNoOrder, kNoPositions, kFailed };

}  // namespace

int RunPrintCommand(const std::vector<std::string>& args) {
  std::string name, pdf = "-", order;
  bool bad = args.empty(), has_order = false;
  for (size_t i = 0; i < args.size() && !bad; ++i) {
    if (args[i] == "--pdf" && i + 1 < args.size()) {
      pdf = args[++i];
    } else if (args[i] == "--order" && i + 1 < args.size() && !has_order) {
      order = args[++i];
      has_order = true;
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      bad = true;
    }
  }
  const ListReportDecl* decl = FindListReport(name);
  const OrderDocumentDecl* document = FindOrderDocument(name);
  // A document is of one order; a list is of a whole file.
  if (document && !has_order) bad = true;
  if (decl && has_order) bad = true;
  if (has_order && order.find_first_not_of(' ') == std::string::npos) bad = true;
  if (bad || name.empty() || pdf.empty()) {
    std::cerr << "razazo print: Aufruf: razazo print NAME [--pdf DATEI]  (z. B. razazo print "
                 "PrintLOH:Keyloid --pdf lohn.pdf)\n"
                 "              razazo print PrintAKA|PrintAKAlief|PrintAKArech --order ID "
                 "[--pdf DATEI]\n";
    return kExitUsage;
  }
  if (!decl && !document) {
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
  PrintRun result = PrintRun::kFailed;
  std::string messages;
  {
    HeadlessDriver driver;
    driver.Start(
        [&] {
          if (decl) {
            ListReportResult r = RunListReport(*decl, doc);
            result = r == ListReportResult::kPrinted ? PrintRun::kPrinted
                     : r == ListReportResult::kEmpty ? PrintRun::kEmpty
                                                     : PrintRun::kFailed;
            return;
          }
          OrderLoad load = LoadStoredOrder(order);
          if (load != OrderLoad::kLoaded) {
            result = load == OrderLoad::kNotFound ? PrintRun::kNoOrder : PrintRun::kFailed;
            return;
          }
          OrderDocumentResult r = RunOrderDocument(*document, doc);
          result = r == OrderDocumentResult::kPrinted       ? PrintRun::kPrinted
                   : r == OrderDocumentResult::kNoPositions ? PrintRun::kNoPositions
                                                            : PrintRun::kFailed;
        },
        "print");
    // A message the run raised (a file that cannot be read) waits for an answer nobody gives:
    // say it and end.
    for (const ShownMessage& m : driver.Messages())
      messages += "razazo print: " + Cp1252ToUtf8(m.request.title) + ": " +
                  Cp1252ToUtf8(m.request.text) + "\n";
    if (!driver.Unanswered().empty()) result = PrintRun::kFailed;
  }
  ShutDown();
  std::cerr << messages;
  switch (result) {
    case PrintRun::kPrinted:
      break;
    case PrintRun::kEmpty:
      std::cerr << "razazo print: Keine Datensaetze fuer die Aktion vorhanden.\n";
      return kExitFailed;
    case PrintRun::kNoOrder:
      std::cerr << "razazo print: es gibt keinen gespeicherten Auftrag mit der Id "
                << ShortQuote(order) << " (AUF:AUFID)\n";
      return kExitFailed;
    case PrintRun::kNoPositions:
      std::cerr << "razazo print: der Auftrag " << ShortQuote(order)
                << " hat keine Positionen; gedruckt wird nur ein Auftrag mit mindestens einer "
                   "Position\n";
      return kExitFailed;
    case PrintRun::kFailed:
      std::cerr << "razazo print: " << (decl ? "die Liste " : "das Dokument ") << name
                << " ließ sich nicht drucken\n";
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
