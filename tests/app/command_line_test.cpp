// The command line's conventions end to end: help and version, files that are no readable
// regular files, output that cannot be written. Every case ends with a message and an exit
// code, never with an abort or a wait.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using razazo::CommandOutcome;
using razazo::RunCommand;

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("cli-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "daten");
    fs::create_directories(dir / "config");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Runs the program in the scratch directory; `redirect` goes after the program's words.
  CommandOutcome Run(const std::string& args, const std::string& redirect = "") {
    // timeout: a command that waits for a FIFO's writer fails the test instead of hanging it.
    return RunCommand("cd '" + dir.string() + "' && { XDG_CONFIG_HOME='" +
                          (dir / "config").string() + "' timeout 60 '" + RAZAZO_PROGRAM +
                          "' --data daten " + args + " " + redirect + "; }",
                      dir / "out.txt", dir / "err.txt");
  }
  fs::path dir;
};

bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST_F(CommandLine, HelpListsTheCommandsAndEachCommandShowsItsUsage) {
  for (const char* words : {"--help", "-h", "help"}) {
    SCOPED_TRACE(words);
    CommandOutcome r = Run(words);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* command : {"calc", "script", "check", "export", "import", "print"})
      EXPECT_NE(r.out.find("\n  " + std::string(command) + " "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Rückgabewerte"), std::string::npos);
  }
  for (const char* command : {"calc", "script", "check", "export", "import", "print"}) {
    for (const std::string& words : {std::string(command) + " --help", std::string(command) + " -h",
                                     "help " + std::string(command)}) {
      SCOPED_TRACE(words);
      CommandOutcome r = Run(words);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out.rfind("Aufruf: razazo " + std::string(command), 0), 0u) << r.out;
      EXPECT_NE(r.out.find("Rückgabewerte: 0 "), std::string::npos) << r.out;
    }
  }
}

TEST_F(CommandLine, VersionAndWrongWords) {
  CommandOutcome version = Run("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "Razazo - Kalkulation " RAZAZO_VERSION "\n");

  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"rechne", "razazo: unbekannter Befehl \"rechne\""},
      {"--hilfe", "razazo: unbekannter Befehl \"--hilfe\""},
      {"help rechne", "razazo: zu \"rechne\" gibt es keine Hilfe"},
      {"--version 2", "razazo: --version steht allein"},
      {"calc --csv", "razazo calc: unbekanntes Argument \"--csv\""},
      {"script", "razazo script: Aufruf: razazo script DATEI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CommandOutcome r = Run(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
  }
}

// Every command that takes a file refuses what is no readable regular file, before reading.
TEST_F(CommandLine, WhatIsNoReadableRegularFileIsRefusedWithExitTwo) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::ofstream(dir / "gesperrt.csv") << "EST\n1\n";
  fs::permissions(dir / "gesperrt.csv", fs::perms::none);
  const bool root = ::geteuid() == 0;  // root reads a file without permissions all the same
  struct Kind {
    std::string path;
    const char* says;
  };
  const Kind kinds[] = {
      {dir.string(), "ist ein Verzeichnis"},
      {"/dev/null", "ist keine gewöhnliche Datei"},
      {(dir / "fifo").string(), "ist keine gewöhnliche Datei"},
      {(dir / "fehlt.csv").string(), "gibt es nicht"},
      {(dir / "fehlt" / "x.csv").string(), "gibt es nicht"},
      {(dir / "gesperrt.csv").string(), "Zugriff verweigert"},
  };
  for (const Kind& kind : kinds) {
    if (root && kind.path.find("gesperrt") != std::string::npos) continue;
    for (std::string command : {"calc --csv", "import lohn", "script"}) {
      SCOPED_TRACE(command + " " + kind.path);
      CommandOutcome r = Run(command + " '" + kind.path + "'", "< /dev/null");
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(OneLine(r.err)) << r.err;
      EXPECT_NE(r.err.find(kind.says), std::string::npos) << r.err;
    }
  }
  // Standard input that is a directory: read, not aborted on.
  CommandOutcome calc = Run("calc", "< '" + dir.string() + "'");
  EXPECT_EQ(calc.exit_code, 2);
  EXPECT_EQ(calc.err, "razazo calc: die Eingabe kann nicht gelesen werden\n");
  CommandOutcome csv = Run("calc --csv -", "< '" + dir.string() + "'");
  EXPECT_EQ(csv.exit_code, 2);
  EXPECT_TRUE(OneLine(csv.err)) << csv.err;
  CommandOutcome import = Run("import lohn -", "< '" + dir.string() + "'");
  EXPECT_EQ(import.exit_code, 1);
  EXPECT_EQ(import.err,
            "razazo: die CSV-Datei lässt sich nicht zu Ende lesen; nichts übernommen\n");
}

// Output that cannot be written is a failure, whatever the command did before.
TEST_F(CommandLine, AFailedWriteOfTheOutputIsAnError) {
  // Relative names are taken in the data directory, which --data makes the working directory.
  std::ofstream(dir / "daten" / "lohn.csv") << "LOID,LBEZ\nLI1,Meister\n";
  std::ofstream(dir / "daten" / "lohn2.csv") << "LOID,LBEZ\nLI2,Geselle\n";
  std::ofstream(dir / "daten" / "preise.csv")
      << "EST,ETL,ETB,DOMH,FLSUR,MLSUR,CMSUR\n100,4,6,1.4,1000,1000,1\n";
  ASSERT_EQ(Run("import lohn lohn.csv").exit_code, 0);
  const char* commands[] = {
      "check",  "export lohn", "import lohn lohn2.csv", "calc --csv preise.csv",
      "--help", "--version",   "calc --help",           "print PrintLOH:Keyloid",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    CommandOutcome r = Run(command, "> /dev/full");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("razazo: die Ausgabe ließ sich nicht schreiben"), std::string::npos)
        << r.err;
  }
  std::ofstream(dir / "job.json") << R"({"EST":100,"ETL":4,"ETB":6,"DOMH":1.4,"FLSUR":1000,)"
                                     R"("MLSUR":1000,"CMSUR":1})";
  CommandOutcome calc = Run("calc", "< job.json > /dev/full");
  EXPECT_EQ(calc.exit_code, 1);
  EXPECT_NE(calc.err.find("die Ausgabe ließ sich nicht schreiben"), std::string::npos);
}

}  // namespace
