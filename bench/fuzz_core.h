#pragma once
// Seeded fuzzing of everything the program reads from outside: calc jobs as JSON, price lists
// and import files as CSV, scripts, view filter expressions, pictures and typed input, the
// settings file. Inputs are mutations of small valid samples (bytes flipped, ranges cut or
// repeated, numbers beyond every range, separators, quotes, malformed UTF-8 put in), drawn
// from one seed, so a run repeats exactly. Under the sanitizer build a crash or undefined
// behaviour stops the run; beyond that a finding is an exception that escaped, a refusal that
// is not one line, output written for refused input, or output that does not read back.
// Used by bench/fuzz_inputs and by a short seeded pass in the tests.
#include <cstdint>
#include <string>
#include <vector>

namespace razazo::fuzz {

struct Figures {
  std::string kind;
  long inputs = 0;
  long accepted = 0;                  // taken as valid input
  long refused = 0;                   // refused with a message
  std::vector<std::string> findings;  // at most a few, each with the input that showed it
  long finding_count = 0;
  // Faults known and left to their owners, counted apart so that new ones stand out; the
  // input is not run further where it would hang the run.
  std::vector<std::string> known;
  long known_count = 0;
};

// The kinds of input: "json", "csv", "import", "script", "filter", "picture", "ini".
const std::vector<std::string>& Kinds();

// Runs `count` inputs of `kind` made from `seed`. REQUIRES: the working directory and
// $XDG_CONFIG_HOME are scratch directories the run may fill (data files, settings files);
// for "script" the program's start-up has run (StartUp, RegisterProcedures).
Figures Run(const std::string& kind, uint64_t seed, long count);

}  // namespace razazo::fuzz
