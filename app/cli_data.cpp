/*
 * Parses the arguments of check, export and import and passes them, with std::cout and std::cerr,
 * to CheckDataFiles, ExportDataFile and ImportDataFile, whose result becomes the exit code. A
 * wrong call gives 2 before any data file is touched.
 */
#include <fstream>
#include <iostream>

#include "app/cli.h"
#include "app/data_tools.h"
#include "calc/job_io.h"

namespace razazo {

int RunCheckCommand(const std::vector<std::string>& args) {
  bool repair = false;
  for (const std::string& a : args) {
    if (a == "--repair") {
      repair = true;
    } else {
      std::cerr << "razazo check: unbekanntes Argument " << ShortQuote(a) << " (nur --repair)\n";
      return kExitUsage;
    }
  }
  return CheckDataFiles(repair, std::cout, std::cerr);
}

int RunExportCommand(const std::vector<std::string>& args) {
  std::string label, key;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--key" && i + 1 < args.size()) {
      key = args[++i];
    } else if (label.empty() && args[i].rfind("--", 0) != 0) {
      label = args[i];
    } else {
      label.clear();
      break;
    }
  }
  if (label.empty()) {
    std::cerr << "razazo export: Aufruf: razazo export DATEI [--key SCHLÜSSEL]  (z. B. razazo "
                 "export lohn --key LOH:Keylbez)\n";
    return kExitUsage;
  }
  return ExportDataFile(label, key, std::cout, std::cerr);
}

int RunImportCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::cerr << "razazo import: Aufruf: razazo import DATEI CSV  (CSV \"-\" liest die "
                 "Standardeingabe)\n";
    return kExitUsage;
  }
  // - reads the CSV from standard input, whose read errors make the import fail instead of
  // shortening it.
  if (args[1] == "-") {
    return ImportDataFile(args[0], StandardInput(), std::cout, std::cerr);
  }
  std::ifstream csv;
  std::string why = OpenInputFile(args[1], csv);
  if (!why.empty()) {
    std::cerr << "razazo import: die CSV-Datei " << ShortQuote(args[1], 80) << " " << why
              << "; nichts übernommen\n";
    // An unusable CSV path counts as a wrong call (2); failures inside the import itself give 1.
    return kExitUsage;
  }
  return ImportDataFile(args[0], csv, std::cout, std::cerr);
}

}  // namespace razazo
