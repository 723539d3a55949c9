// A short seeded pass of the input fuzzer (bench/fuzz_core.h) over every kind of outside input:
// the inputs that once ended the program, and their neighbours, stay handled. The long run is
// bench/fuzz_inputs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "app/startup.h"
#include "bench/fuzz_core.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

TEST(FuzzInputs, ASeededPassOverEveryKindFindsNothing) {
  ScratchWorkDir scratch("razazo-fuzz-");
  std::string config = (scratch.path() / "config").string();
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ASSERT_TRUE(StartUp());
  RegisterProcedures();
  for (const std::string& kind : fuzz::Kinds()) {
    // Scripts run the program's windows and imports and settings write files, so fewer of them
    // fit into the same few seconds.
    long count = kind == "ini" || kind == "import" ? 100 : kind == "script" ? 300 : 2000;
    fuzz::Figures f = fuzz::Run(kind, 20240611, count);
    EXPECT_EQ(f.inputs, count);
    // The mutations reach the refusals (the settings file refuses nothing: it is read as far
    // as it makes sense).
    if (kind != "ini") {
      EXPECT_GT(f.refused, 0) << kind;
    }
    EXPECT_EQ(f.finding_count, 0) << kind << ": " << (f.findings.empty() ? "" : f.findings[0]);
  }
  ShutDown();
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace razazo
