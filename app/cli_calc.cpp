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
  return kExitUsage;
}

// Results that are infinite or not a number are written as they are, but not as a success.
int ReportNotFinite(const PricingOutcome& outcome) {
  if (outcome.not_finite_jobs == 0) return kExitDone;
  for (const auto& n : outcome.not_finite) {
    std::string where = n.line > 0 ? "CSV-Zeile " + std::to_string(n.line) + ": " : "";
    std::fprintf(stderr, "razazo calc: %sErgebnis unendlich oder keine Zahl in %s\n", where.c_str(),
                 n.fields.c_str());
  }
  long more = outcome.not_finite_jobs - static_cast<long>(outcome.not_finite.size());
  if (more > 0) std::fprintf(stderr, "razazo calc: ebenso in %ld weiteren Zeilen\n", more);
  return kExitFailed;
}

}  // namespace

int RunCalcCommand(const std::vector<std::string>& args) {
  std::string csv_file;
  bool csv = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--csv" && i + 1 < args.size() && !csv) {
      csv = true;
      csv_file = args[++i];
    } else {
      return Refuse("unbekanntes Argument " + ShortQuote(args[i]) +
                    " (razazo calc < auftrag.json  oder  razazo calc --csv preise.csv)");
    }
  }
  PricingOutcome outcome;
  if (!csv) {
    // A job is small: written whole at the end, so bad input leaves stdout empty.
    std::ostringstream out;
    outcome = PriceJsonJob(StandardInput(), out);
    if (outcome.ok) std::cout << out.str();
  } else if (csv_file == "-") {
    outcome = PriceCsvJobs(StandardInput(), std::cout);
  } else {
    std::ifstream file;
    std::string why = OpenInputFile(csv_file, file);
    if (!why.empty()) return Refuse("die Preisliste " + ShortQuote(csv_file, 80) + " " + why);
    // Rows are written as they are priced; a bad row is found in a first pass before that.
    outcome = PriceCsvJobs(file, std::cout);
  }
  if (!outcome.ok) return Refuse(outcome.error);
  return ReportNotFinite(outcome);
}

}  // namespace razazo
