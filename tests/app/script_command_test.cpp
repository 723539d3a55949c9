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

// Each test gets its own scratch directory, and Run plays a script in it by starting the program
// binary through a shell.
class ScriptCommand : public ::testing::Test {
 protected:
  // The script is always saved as skript.txt, but args decides what the command line names. Tests
  // pass a missing file name or an empty string to check the argument handling. XDG_CONFIG_HOME
  // points the program's settings into the scratch area.
  CommandOutcome Run(const std::string& script, const std::string& args = "skript.txt") {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the command runs; binary mode keeps the line endings exactly as given.
    std::ofstream(dir / "skript.txt", std::ios::binary) << script;
    return RunCommand("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" +
                          scratch.config_home().string() + "' '" + RAZAZO_PROGRAM + "' script " +
                          args,
                      dir / "out.txt", dir / "err.txt");
  }
  // Members initialise in declaration order, so scratch must come before dir, which reads its
  // path.
  ScratchWorkDir scratch{"razazo-script-"};
  const fs::path dir = scratch.path();
};

// The type lines fill the form's entry controls by number and press 16 confirms. The expect lines
// then read the kalk file, so they pass only if the values really reached it.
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
  // An empty stdout means every check passed; failures are reported there with their line number.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::exists(dir / "kalk.tps"));
}

// The checks a person makes on a list, on the calculation list of three imported records.
TEST_F(ScriptCommand, ListWordsReadRowsCellsAndSelectionAndActLikeThePerson) {
  // The three records are loaded with the program's own import command before any script runs.
  // Column 2 is EST and column 5 is KGESP, which the checks below read back, for example 2469
  // shown as "2.469,00".
  std::ofstream(dir / "k.csv", std::ios::binary) << "KALKID,KALKBEZ,EST,EFL,KSTP,KGESP,SURP,ASKG\n"
                                                    "K1,Schild A,100,13.5,0.456,1234.5,50,0.125\n"
                                                    "K2,Schild B,200,14.5,0.912,2469,50,0.25\n"
                                                    "K3,Schild C,300,15.5,1.368,3703.5,50,0.375\n";
  CommandOutcome seeded =
      RunCommand("cd '" + dir.string() + "' && '" + RAZAZO_PROGRAM + "' import kalk k.csv",
                 dir / "out.txt", dir / "err.txt");
  ASSERT_EQ(seeded.exit_code, 0) << seeded.err;
  const std::string list_steps = R"(frame
menu Kalkulation ohne Auftrag
expect title "ÜBERSICHT  KALKULATIONEN "
expect rows 1 3
expect cell 1 1 1 Schild A
expect cell 1 2 5 2.469,00
expect selected 1 1
scroll 1 down
expect selected 1 2
scroll 1 bottom
expect selected 1 3
scroll 1 thumb 0
expect selected 1 1
resize 400 200
expect rows 1 3
popup 1 DETAILS
expect title DETAILS Kalkulation
)";
  CommandOutcome r = Run(list_steps);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");

  struct Case {
    const char* line;
    const char* said;
  } cases[] = {
      {"expect rows 1 4", "Zeile 19: Liste 1 zeigt 3 Zeilen, erwartet 4\n"},
      {"expect cell 1 1 2 999",
       "Zeile 19: Liste 1 Zeile 1 Spalte 2 zeigt \"100\", erwartet \"999\"\n"},
      {"popup 1 Gibtsnicht",
       "Zeile 19: das Kontextmenü hat keinen Eintrag \"Gibtsnicht\" (&Insert|DETAILS|&Delete)\n"},
      {"scroll 1 sideways",
       "Zeile 19: unlesbar, erwartet: scroll LISTE "
       "top|bottom|up|down|pageup|pagedown|thumb PROZENT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Back on the list (the form's "Abbruch"), then the line under test.
    CommandOutcome bad = Run(list_steps + "press 116\n" + c.line + "\n");
    // Only a non-zero exit is required here; the exact codes are pinned by the tests that follow.
    EXPECT_NE(bad.exit_code, 0);
    EXPECT_EQ(bad.out, c.said);
  }
}

TEST_F(ScriptCommand, FirstFailedCheckEndsTheRunWithItsLine) {
  CommandOutcome r = Run("frame\nexpect count kalk 1\nexpect window gibt es nicht\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Zeile 2: kalk hat 0 Sätze, erwartet 1\n");
}

TEST_F(ScriptCommand, UnreadableLinesAndMissingScripts) {
  // Exit code 2 stands apart from the 1 of a failed check: it covers an unknown command word, a
  // script file that does not exist, and no script argument at all.
  CommandOutcome bad = Run("frame\nspringe 3\n");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.out.find("Zeile 2: unlesbar"), std::string::npos) << bad.out;
  CommandOutcome missing = Run("", "fehlt.txt");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("fehlt.txt"), std::string::npos) << missing.err;
  // This call still writes an empty skript.txt but passes no argument to the program.
  CommandOutcome no_args = Run("", "");
  EXPECT_EQ(no_args.exit_code, 2);
}

// A fatal message ends the program once answered: the lines after it never run, and that is no
// success. A foreign calculation file raises one when the factory values open it.
TEST_F(ScriptCommand, AProgramThatEndsBeforeTheLastLineFailsAtThatLine) {
  // These bytes are not a data file of the program, so opening kalk.tps through the factory values
  // raises the fatal message.
  const std::string foreign = "kein Datenbestand";
  // The message quotes the full path of kalk.tps, so the expected text is built from this test's
  // own directory.
  const std::string box =
      "die Meldung \"File Access Error\": \"File (kalk) could not be opened.  Error: Die Datei " +
      (dir / "kalk.tps").string() +
      " ist keine Datendatei dieses Programms. (1001).  Press OK to end this application\"";
  struct Case {
    const char* script;
    int code;
    std::string out;
  };
  // The exit codes follow the cases: 1 when the program ends early or a box is left unanswered, 2
  // when a line cannot be read, and 0 when the message is expected and answered and nothing
  // follows.
  const Case cases[] = {
      {"frame\nmenu Vitrana EK /Werksangaben\nanswer OK\nexpect count kalk 1\n", 1,
       "Zeile 3: das Programm hat sich nach der Meldung \"File Access Error\" beendet; Zeile 4 "
       "und die folgenden liefen nicht mehr\n"},
      // The whole script is read first: an unreadable line stops it before anything runs.
      {"frame\nmenu Vitrana EK /Werksangaben\nanswer OK\nspringe 3\n", 2,
       "Zeile 4: unlesbar, erwartet: start, frame, window, menu, type, press, key, choose, tab, "
       "answer, popup, scroll, resize, close, timer, expect\n"},
      {"frame\nmenu Vitrana EK /Werksangaben\nexpect message \"File Access Error\"\nanswer OK\n"
       "# Ende\n",
       0, ""},
      // Typing behind the box would reach the frame instead of the form that never opened.
      {"frame\nmenu Vitrana EK /Werksangaben\ntype 4 1000\n", 1,
       "Zeile 2: " + box + " wartet auf eine Antwort, bevor Zeile 3 (type) laufen kann\n"},
      {"frame\nmenu Vitrana EK /Werksangaben\n\nexpect window Razazo - Kalkulation QOR\n", 1,
       "Zeile 2: " + box + " wurde bis zum Ende des Skripts nicht beantwortet\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // With trunc, every case starts from the same foreign file, whatever the previous case did to
    // it.
    std::ofstream(dir / "kalk.tps", std::ios::binary | std::ios::trunc) << foreign;
    CommandOutcome r = Run(c.script);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    // In every case the foreign file must come through byte for byte, so no case may write to it.
    EXPECT_EQ(razazo::ReadFileBytes(dir / "kalk.tps"), foreign);
  }
}

}  // namespace
