// razazo calc: prices one job given as JSON on stdin, or a CSV price list with --csv FILE.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/cli.h"
#include "calc/job_io.h"

namespace razazo {
namespace {

int Refuse(const std::string& why) {
  std::fprintf(stderr, "razazo calc: %s\n", why.c_str());
  return 2;
}

}  // namespace

int RunCalcCommand(const std::vector<std::string>& args) {
  std::string csv_file;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--csv" && i + 1 < args.size() && csv_file.empty()) {
      csv_file = args[++i];
    } else {
      return Refuse("unbekanntes Argument '" + args[i] +
                    "' (razazo calc < auftrag.json  oder  razazo calc --csv preise.csv)");
    }
  }
  // Everything is written at the end, so bad input leaves stdout empty.
  std::ostringstream out;
  std::string error;
  bool ok;
  if (csv_file.empty()) {
    ok = PriceJsonJob(std::cin, out, &error);
  } else if (csv_file == "-") {
    ok = PriceCsvJobs(std::cin, out, &error);
  } else {
    std::ifstream file(csv_file, std::ios::binary);
    if (!file) return Refuse("die Datei " + csv_file + " kann nicht gelesen werden");
    ok = PriceCsvJobs(file, out, &error);
  }
  if (!ok) return Refuse(error);
  std::cout << out.str() << std::flush;
  return std::cout ? 0 : 1;
}

}  // namespace razazo
