// `razazo script` end to end: the program runs headless in a scratch directory and plays a
// script against its real windows and data files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using razazo::CommandOutcome;
using razazo::RunCommand;
using razazo::ScratchWorkDir;

class ScriptCommand : public ::testing::Test {
 protected:
  CommandOutcome Run(const std::string& script, const std::string& args = "skript.txt") {
    std::ofstream(dir / "skript.txt", std::ios::binary) << script;
    return RunCommand("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" +
                          scratch.config_home().string() + "' '" + RAZAZO_PROGRAM + "' script " +
                          args,
                      dir / "out.txt", dir / "err.txt");
  }
  ScratchWorkDir scratch{"razazo-script-"};
  const fs::path dir = scratch.path();
};

TEST_F(ScriptCommand, FactoryValuesTypedThroughTheMenuArriveInTheFile) {
  CommandOutcome r = Run(R"(# die Werksangaben über das Menü eintragen
frame
expect window Razazo - Kalkulation QOR
menu Vitrana EK /Werksangaben
type 4 1000
type 6 1000
type 8 1
type 10 50
press 16
expect count kalk 1
expect field KAL:SURP 50
expect field KAL:FLSUR 1000
)");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::exists(dir / "kalk.tps"));
}

TEST_F(ScriptCommand, FirstFailedCheckEndsTheRunWithItsLine) {
  CommandOutcome r = Run("frame\nexpect count kalk 1\nexpect window gibt es nicht\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Zeile 2: kalk hat 0 Sätze, erwartet 1\n");
}

TEST_F(ScriptCommand, UnreadableLinesAndMissingScripts) {
  CommandOutcome bad = Run("frame\nspringe 3\n");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.out.find("Zeile 2: unlesbar"), std::string::npos) << bad.out;
  CommandOutcome missing = Run("", "fehlt.txt");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("fehlt.txt"), std::string::npos) << missing.err;
  CommandOutcome no_args = Run("", "");
  EXPECT_EQ(no_args.exit_code, 2);
}

}  // namespace
