#include <fstream>
#include <iostream>

#include "app/cli.h"
#include "app/data_tools.h"

namespace razazo {

int RunCheckCommand(const std::vector<std::string>& args) {
  bool repair = false;
  for (const std::string& a : args) {
    if (a == "--repair") {
      repair = true;
    } else {
      std::cerr << "razazo: check kennt nur --repair, nicht '" << a << "'\n";
      return 2;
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
    std::cerr << "razazo: Aufruf: razazo export DATEI [--key SCHLÜSSEL]  (z. B. razazo export "
                 "lohn --key LOH:Keylbez)\n";
    return 2;
  }
  return ExportDataFile(label, key, std::cout, std::cerr);
}

int RunImportCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::cerr << "razazo: Aufruf: razazo import DATEI CSV  (CSV \"-\" liest die Standardeingabe)\n";
    return 2;
  }
  if (args[1] == "-") return ImportDataFile(args[0], std::cin, std::cout, std::cerr);
  std::ifstream csv(args[1], std::ios::binary);
  if (!csv) {
    std::cerr << "razazo: die CSV-Datei " << args[1] << " lässt sich nicht lesen\n";
    return 1;
  }
  return ImportDataFile(args[0], csv, std::cout, std::cerr);
}

}  // namespace razazo
