// Fuzzes every kind of outside input with a fixed seed (see bench/fuzz_core.h) and prints, per
// kind, the inputs tried, how many were taken and refused, the findings and the time. Run it
// in the sanitizer build, where a crash or undefined behaviour stops it with a report:
//   build/asan/bench/fuzz_inputs [inputs per kind, default 100000] [seed] [kind ...]
// Exit code 0 when nothing was found, 1 otherwise.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/fuzz_core.h"

int main(int argc, char** argv) {
  long count = argc > 1 ? std::atol(argv[1]) : 100000;
  uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20240611;
  std::vector<std::string> kinds(argv + std::min(argc, 3), argv + argc);
  if (kinds.empty()) kinds = razazo::fuzz::Kinds();
  if (count <= 0) {
    std::fprintf(stderr, "fuzz_inputs: Aufruf: fuzz_inputs [ANZAHL] [SAAT] [ART ...]\n");
    return 2;
  }

  // Data files and settings of the run's own, removed at the end; in memory where the machine
  // has such a folder, as every commit and settings write is flushed to disk.
  namespace fs = std::filesystem;
  fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  fs::path dir = base / ("razazo-fuzz-" + std::to_string(getpid()));
  fs::create_directories(dir / "config");
  fs::current_path(dir);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  if (!razazo::StartUp()) return 1;
  razazo::RegisterProcedures();

  std::printf("seed %llu, %ld inputs per kind\n", static_cast<unsigned long long>(seed), count);
  std::printf("%-8s %9s %9s %9s %9s %9s %9s\n", "kind", "inputs", "accepted", "refused", "findings",
              "known", "seconds");
  bool found = false;
  for (const std::string& kind : kinds) {
    auto start = std::chrono::steady_clock::now();
    razazo::fuzz::Figures f = razazo::fuzz::Run(kind, seed, count);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-8s %9ld %9ld %9ld %9ld %9ld %9.1f\n", kind.c_str(), f.inputs, f.accepted,
                f.refused, f.finding_count, f.known_count, seconds);
    for (const std::string& finding : f.findings) std::printf("  %s\n", finding.c_str());
    for (const std::string& known : f.known) std::printf("  bekannt: %s\n", known.c_str());
    std::fflush(stdout);
    found = found || f.finding_count > 0;
  }
  razazo::ShutDown();
  fs::current_path(base);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return found ? 1 : 0;
}
