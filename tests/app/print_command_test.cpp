// razazo print as a user runs it: a list straight to a PDF, the known names for an unknown one,
// an empty file, and a PDF that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using razazo::CommandOutcome;
using razazo::ReadFileBytes;
using razazo::RunCommand;

// Each test gets its own directory under the gtest temp dir, named by process id and test name. It
// holds a daten folder passed as --data, and the files that catch stdout and stderr.
class PrintCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("print-cmd-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "daten");
  }
  void TearDown() override {
    // Owner permissions are added back first, so remove_all can enter and delete everything even
    // if they were narrowed.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  CommandOutcome Run(const std::string& args) {
    return RunCommand(
        std::string("'") + RAZAZO_PROGRAM + "' --data '" + (dir / "daten").string() + "' " + args,
        dir / "out.txt", dir / "err.txt");
  }
  // Imports one wage record so that print has data. The 25.50 in the CSV must come out as 25,50 in
  // the PDF.
  void ImportWages() {
    std::ofstream(dir / "lohn.csv", std::ios::binary)
        << "LOID,LBEZ,LOMON,LOHN,LOMIN\nLI1,Meister Müller,4000,25.50,0.425\n";
    ASSERT_EQ(Run("import lohn '" + (dir / "lohn.csv").string() + "'").exit_code, 0);
  }
  fs::path dir;
};

TEST_F(PrintCommand, WritesTheListAsPdf) {
  ImportWages();
  fs::path pdf = dir / "lohn.pdf";
  CommandOutcome r = Run("print PrintLOH:Keyloid --pdf '" + pdf.string() + "'");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  CommandOutcome text =
      RunCommand("pdftotext -layout '" + pdf.string() + "' -", dir / "t.txt", dir / "te.txt");
  // The PDF is turned back into text, and its title, the record and the page footer are looked for
  // in it.
  EXPECT_NE(text.out.find("Print the lohn File by LOH:Keyloid"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Meister Müller"), std::string::npos);
  EXPECT_NE(text.out.find("25,50"), std::string::npos);
  EXPECT_NE(text.out.find("Page 1"), std::string::npos);
  // "-" is standard output.
  r = Run("print PrintLOH:Keylbez --pdf -");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("%PDF-", 0), 0u);
}

TEST_F(PrintCommand, UnknownNameListsTheKnownOnes) {
  CommandOutcome r = Run("print PrintLOH:Keyxyz");
  // An unknown list name gives exit code 2, with the known names on stderr.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("PrintLOH:Keyloid"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("PrintAUF:Keyort"), std::string::npos);
}

TEST_F(PrintCommand, EmptyFileWritesNothing) {
  fs::path pdf = dir / "leer.pdf";
  CommandOutcome r = Run("print PrintFIX:Keyfiid --pdf '" + pdf.string() + "'");
  // An empty file gives exit code 1 and a message, and no PDF is created.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Keine Datensaetze fuer die Aktion vorhanden."), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(PrintCommand, UnwritablePdfLeavesNoFileBehind) {
  ImportWages();
  fs::path pdf = dir / "fehlt" / "lohn.pdf";
  CommandOutcome r = Run("print PrintLOH:Keyloid --pdf '" + pdf.string() + "'");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("lohn.pdf"), std::string::npos) << r.err;
  // The missing folder is not created either.
  EXPECT_FALSE(fs::exists(dir / "fehlt"));
  // An existing PDF is replaced only by a whole one.
  fs::path kept = dir / "alt.pdf";
  std::ofstream(kept) << "alt";
  r = Run("print PrintLOH:Keyloid --pdf '" + kept.string() + "'");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(kept).rfind("%PDF-", 0), 0u);
}
