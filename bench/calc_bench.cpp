// Speed of pricing: one calculation, one JSON job through `razazo calc`'s code, and the
// pictures a list column formats and an entry field reads. Prints the time per operation.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "app/dictionary/dictionary.h"
#include "calc/engine.h"
#include "calc/job_io.h"
#include "platform/picture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times op over runs calls after one untimed warm-up call with index 0, and prints the mean in
// nanoseconds. op gets the run index so that each call can vary its input.
void Measure(const char* what, int runs, const std::function<void(int)>& op) {
  op(0);  // warm up
  auto start = Clock::now();
  for (int i = 0; i < runs; ++i) op(i);
  double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / runs;
  std::printf("%-36s %10.0f ns/op  (%d runs)\n", what, ns, runs);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace razazo;
  int runs = argc > 1 ? std::atoi(argv[1]) : 100000;
  // A zero, negative or unparsable count (atoi gives 0) becomes one run.
  if (runs < 1) runs = 1;

  RecordBuffer job(KalkLayout());
  job.Clear();
  const std::pair<const char*, double> inputs[] = {
      {"ETL", 4},   {"ETB", 6},   {"EST", 100}, {"DOMH", 1.4}, {"FLSUR", 1000}, {"MLSUR", 1000},
      {"CMSUR", 1}, {"SURP", 50}, {"ADZ", 2},   {"LOHN", 20},  {"BFK", 5},      {"GEW", 10}};
  for (const auto& [name, v] : inputs) job.SetReal(name, v);
  double sink = 0;
  Measure("Calculate (kalk)", runs, [&](int i) {
    // Each run prices a fresh copy of the prepared job, with EST stepping through 100 to 1099 by
    // the run index, so no run sees another run's results.
    RecordBuffer r = job;
    r.SetReal("EST", 100 + i % 1000);
    Calculate(r, CalcVariant::kStandalone);
    // Every measured result is added into sink, and main's exit code depends on sink, so the
    // results are used.
    sink += r.GetReal("KSTP");
  });

  const std::string json =
      R"({"ETL":4,"ETB":6,"ETK":3,"EST":100,"DOMH":1.4,"FLSUR":1000,"MLSUR":1000,"CMSUR":1,)"
      R"("SURP":50,"ADZ":2,"LOHN":20,"BFK":5,"GEW":10})";
  Measure("JSON job in, priced record out", runs / 10, [&](int) {
    std::istringstream in(json);
    std::ostringstream out;
    PriceJsonJob(in, out);
    sink += static_cast<double>(out.str().size());
  });

  Picture money = *Picture::Parse("n10.`2");
  Measure("Format n10.`2", runs, [&](int i) {
    sink += static_cast<double>(money.Format(Value::Real(1234.5 + i)).size());
  });
  Measure("ParseInput n10.`2 \"1.234,56\"", runs,
          [&](int) { sink += money.ParseInput("1.234,56").ok() ? 1 : 0; });
  // The exit code is 1 only when all the results summed to zero.
  return sink == 0 ? 1 : 0;
}
