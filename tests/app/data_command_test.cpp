// `razazo check`, `export` and `import` end to end: the program on the files of --data DIR.
#include <gtest/gtest.h>
#include <sqlite3.h>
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
using razazo::ReadFileBytes;
using razazo::RunCommand;

// Gives each test its own directory with a daten subfolder, which Run passes to the program as
// --data. Stdout and stderr land in out.txt and err.txt beside it.
class DataCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("data-cmd-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "daten");
  }
  void TearDown() override { fs::remove_all(dir); }

  CommandOutcome Run(const std::string& args) {
    return RunCommand(
        std::string("'") + RAZAZO_PROGRAM + "' --data '" + (dir / "daten").string() + "' " + args,
        dir / "out.txt", dir / "err.txt");
  }

  fs::path dir;
};

// A round trip: the CSV imported into lohn.tps must come back byte for byte when exported in
// LOH:Keylbez order, umlaut and the decimals 25.50 and 0.425 included.
TEST_F(DataCommand, ImportExportAndCheckAWageRate) {
  std::ofstream(dir / "lohn.csv", std::ios::binary)
      << "LOID,LBEZ,LOMON,LOHN,LOMIN\nLI1,Meister Müller,4000,25.50,0.425\n";
  CommandOutcome r = Run("import lohn '" + (dir / "lohn.csv").string() + "'");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1 Datensatz in lohn.tps übernommen\n");

  r = Run("export lohn --key LOH:Keylbez");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, ReadFileBytes(dir / "lohn.csv"));

  r = Run("check");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The check report pads the file name into a column before its verdict.
  EXPECT_NE(r.out.find("lohn.tps     in Ordnung, 1 Datensatz\n"), std::string::npos) << r.out;
}

TEST_F(DataCommand, CheckFailsNamingAForeignFileAndLeavesItAlone) {
  const std::string foreign = "kein Datenbestand";
  std::ofstream(dir / "daten" / "kalk.tps", std::ios::binary) << foreign;
  CommandOutcome r = Run("check --repair");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("kalk.tps"), std::string::npos) << r.err;
  // Even with --repair, the foreign file keeps every byte.
  EXPECT_EQ(ReadFileBytes(dir / "daten" / "kalk.tps"), foreign);
}

TEST_F(DataCommand, AnIndexAnotherToolMadeAnewEndsNoCommandWithoutAWord) {
  std::ofstream(dir / "lohn.csv", std::ios::binary)
      << "LOID,LBEZ,LOMON,LOHN,LOMIN\nLI1,Meister Müller,4000,25.50,0.425\n";
  ASSERT_EQ(Run("import lohn '" + (dir / "lohn.csv").string() + "'").exit_code, 0);
  {  // as the database's own command-line tool would
    // This replaces the Keylbez index of lohn.tps's records table with one on upper(LBEZ),
    // directly through SQLite.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "daten" / "lohn.tps").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX Keylbez; CREATE INDEX Keylbez ON records(upper(LBEZ))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  CommandOutcome r;
  // Each command must end with exit code 1 and a message. The import message names the repair
  // command to run.
  const std::pair<std::string, std::string> cases[] = {
      {"check", "razazo: lohn.tps: Schlüssel beschädigt"},
      {"export lohn", "lässt sich nicht lesen"},
      {"import lohn '" + (dir / "lohn.csv").string() + "'", "razazo check --repair"},
  };
  for (const auto& [args, words] : cases) {
    r = Run(args);
    EXPECT_EQ(r.exit_code, 1) << args << "\n" << r.err;
    EXPECT_NE(r.err.find(words), std::string::npos) << args << "\n" << r.err;
  }
  // --repair rebuilds the key and exits 0, and the record survives.
  r = Run("check --repair");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("lohn.tps     Schlüssel neu aufgebaut, 1 Datensatz"), std::string::npos)
      << r.out;
}

TEST_F(DataCommand, WrongUseIsExplained) {
  // Wrong use ends with exit code 2. The whole stderr text, newline included, is compared.
  const std::pair<std::string, std::string> cases[] = {
      {"check --fix", "razazo check: unbekanntes Argument \"--fix\" (nur --repair)\n"},
      {"export",
       "razazo export: Aufruf: razazo export DATEI [--key SCHLÜSSEL]  (z. B. razazo "
       "export lohn --key LOH:Keylbez)\n"},
      {"import lohn",
       "razazo import: Aufruf: razazo import DATEI CSV  (CSV \"-\" liest die "
       "Standardeingabe)\n"},
  };
  for (const auto& [args, message] : cases) {
    CommandOutcome r = Run(args);
    EXPECT_EQ(r.exit_code, 2) << args;
    EXPECT_EQ(r.err, message);
  }
}

}  // namespace
