// `razazo calc` end to end: the program reads a job on stdin and prints the priced record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

using razazo::CommandOutcome;
using razazo::RunCommand;

// Writes the input to a file named by process id, then runs the program with stdin redirected from
// that file and its output captured by RunCommand.
CommandOutcome RunCalc(const std::string& args, const std::string& input) {
  // Names of this process's own, so test binaries running side by side never share them.
  std::string dir = ::testing::TempDir() + "/calc_command_" + std::to_string(getpid());
  std::string in = dir + "_in.txt", out = dir + "_out.txt", err = dir + "_err.txt";
  // The temporary stream is flushed and closed at the end of this statement, before the command
  // runs.
  std::ofstream(in, std::ios::binary) << input;
  return RunCommand(std::string("'") + RAZAZO_PROGRAM + "' calc " + args + " < '" + in + "'", out,
                    err);
}

TEST(CalcCommand, PricesTheJobOnStdin) {
  CommandOutcome r =
      RunCalc("", R"({"ETL":4,"ETB":6,"ETK":3,"EST":100,"DOMH":1.4,"FLSUR":1000,"MLSUR":1000,)"
                  R"("CMSUR":1,"SURP":50,"ADZ":2,"LOHN":20,"BFK":5,"GEW":10})");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto j = nlohmann::json::parse(r.out);
  const auto& rec = j["record"];
  // The record always carries 59 fields. ETK went in as 3 and comes back as 0, so the record is
  // computed, not echoed.
  EXPECT_EQ(rec.size(), 59u);
  EXPECT_EQ(rec["EFL"], 24);
  EXPECT_EQ(rec["ETK"], 0);
  EXPECT_EQ(rec["AFL"], 2400);
  EXPECT_EQ(rec["FSTP"], 2.18);
  EXPECT_EQ(rec["KSTP"], 2.398);
  EXPECT_EQ(rec["KALKBEZ"], "Recht. 4 x 6 cm");
  EXPECT_TRUE(j["messages"].empty());
  EXPECT_TRUE(j["stopped_at"].is_null());
  // Printed as a user reads them, not as 2.1800000000000002.
  EXPECT_NE(r.out.find("\"FSTP\": 2.18,"), std::string::npos);
  // The match includes the trailing comma, so a longer digit string such as 2.3980000000000001
  // fails it. The parsed comparison above would accept either form.
  EXPECT_NE(r.out.find("\"KSTP\": 2.398,"), std::string::npos);
}

TEST(CalcCommand, StopsAtTheDomeHeight) {
  // Only ETK is given, so the job stops at DOMH with one message, yet the exit code is still 0.
  CommandOutcome r = RunCalc("", R"({"ETK": 3})");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["stopped_at"], "DOMH");
  ASSERT_EQ(j["messages"].size(), 1u);
  EXPECT_EQ(j["messages"][0]["text"],
            "Sie müssen einen Wert für die |Razazohöhe eingeben! (normal= 1,4)");
}

TEST(CalcCommand, BadInputExitsWithTwoAndPrintsNothing) {
  // Each input must be refused: text that is no JSON, an unknown field, a string where a number
  // belongs, numbers beyond a double's range, a duplicated key, an HZ1 of 1.234 and a key 100000
  // characters long.
  const std::string inputs[] = {
      "kein json",
      R"({"ZZZ": 1})",
      R"({"EST": "hundert"})",
      // numbers beyond a double's range once ended the program through an uncaught exception
      R"({"ETL":1e400})",
      R"({"ETL":-1e400})",
      "{\"ETL\":" + std::string(400, '9') + "}",
      R"({"EST":1,"EST":2})",
      R"({"HZ1":1.234})",
      "{\"" + std::string(100000, 'k') + "\":1}",
  };
  for (const std::string& input : inputs) {
    // Only the first 60 characters go into the trace, so the long key does not flood the failure
    // output.
    SCOPED_TRACE(input.substr(0, 60));
    CommandOutcome r = RunCalc("", input);
    EXPECT_EQ(r.exit_code, 2) << input;
    EXPECT_EQ(r.out, "") << input;
    EXPECT_EQ(r.err.rfind("razazo calc: ", 0), 0u) << r.err;
    // This requires exactly one newline, as the last character. On an empty err both sides are
    // npos, so the prefix check above is what rules that case out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    // The 300-byte bound proves the 100000-character key was not copied into the message.
    EXPECT_LT(r.err.size(), 300u) << "no input echoed whole";
  }
  // A CSV that does not exist and an unknown option both end with exit code 2.
  EXPECT_EQ(RunCalc("--csv /nonexistent/preise.csv", "").exit_code, 2);
  EXPECT_EQ(RunCalc("--bogus", "{}").exit_code, 2);
}

TEST(CalcCommand, PricesACsvPriceList) {
  std::string file = ::testing::TempDir() + "/preise_" + std::to_string(getpid()) + ".csv";
  std::ofstream(file) << "EST,ETL,ETB,DOMH,FLSUR,MLSUR,CMSUR,SURP,ADZ,LOHN,BFK,GEW\n"
                         "100,4,6,1.4,1000,1000,1,50,2,20,5,10\n"
                         "500,4,6,1.4,1000,1000,1,50,2,20,5,10\n";
  CommandOutcome r = RunCalc("--csv '" + file + "'", "");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header, first, second, extra;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  // Header plus one line per row, and nothing after them.
  EXPECT_FALSE(std::getline(lines, extra));
  EXPECT_EQ(header.rfind("variant,KALKID,AUFID,", 0), 0u);
  // With the same inputs as the JSON case, the first row shows 2.18 and 218 in adjacent columns.
  EXPECT_NE(first.find(",2.18,218"), std::string::npos) << first;  // FSTP, FGESP
}

// A price list a script builds must not silently hold "inf": written, but not a success.
TEST(CalcCommand, ResultsThatAreNoNumberExitWithOneNamingTheFields) {
  // Without FLSUR, MLSUR and the others, some results are not numbers. The JSON is still printed
  // in full, and the exit code is 1 instead of 0.
  CommandOutcome r = RunCalc("", R"({"ETL":4,"ETB":6,"ETK":3,"EST":100,"DOMH":1.4,"CMSUR":1})");
  EXPECT_EQ(r.exit_code, 1);
  auto j = nlohmann::json::parse(r.out);  // the JSON as it always was
  EXPECT_EQ(j["record"]["ECMP"], "nan");
  EXPECT_EQ(r.err.rfind("razazo calc: Ergebnis unendlich oder keine Zahl in ECMP, EMLP", 0), 0u)
      << r.err;

  std::string file = ::testing::TempDir() + "/preise_inf_" + std::to_string(getpid()) + ".csv";
  // This is the semicolon dialect with a decimal comma. The second data row has FLSUR and MLSUR of
  // 0.
  std::ofstream(file) << "EST;ETL;ETB;DOMH;FLSUR;MLSUR;CMSUR\n"
                         "100;4;6;1,4;1000;1000;1\n"
                         "200;4;6;1,4;0;0;1\n";
  CommandOutcome csv = RunCalc("--csv '" + file + "'", "");
  EXPECT_EQ(csv.exit_code, 1);
  // Three newlines mean header and both rows were written even though the second row failed.
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 3);
  EXPECT_EQ(csv.err.rfind("razazo calc: CSV-Zeile 3: Ergebnis unendlich oder keine Zahl in ", 0),
            0u)
      << csv.err;
}

TEST(CalcCommand, PriceListRowsOfTheWrongWidthOrNumbersOfTheOtherRuleAreRefused) {
  std::string file = ::testing::TempDir() + "/preise_bad_" + std::to_string(getpid()) + ".csv";
  struct Case {
    const char* csv;
    const char* says;
  };
  // In the comma dialect "1,000" is no number. In the semicolon dialect "1.4" is refused because
  // the dot groups thousands. A row with one cell under a two-column header is refused by its
  // width.
  const Case cases[] = {
      {"EST,ETL\n\"1,000\",4\n", "razazo calc: CSV-Zeile 2, Feld EST: \"1,000\" ist keine Zahl"},
      {"EST;ETL\n1.4;4\n", "razazo calc: CSV-Zeile 2, Feld EST: \"1.4\" ist keine Zahl"},
      {"EST,ETL\n100,4\n100\n", "razazo calc: CSV-Zeile 3: 1 Zelle, die Kopfzeile hat 2 Spalten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    // The same file is rewritten for each case.
    std::ofstream(file, std::ios::trunc) << c.csv;
    CommandOutcome r = RunCalc("--csv '" + file + "'", "");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
  }
  // With ';' a dot groups thousands: 1.400 is fourteen hundred.
  std::ofstream(file, std::ios::trunc) << "EST;ETL\n1.400;4\n";
  // "-" reads the price list from stdin. The value 1.400 comes back between separators as 1400.
  CommandOutcome ok = RunCalc("--csv - ", "EST;ETL\n1.400;4\n");
  EXPECT_NE(ok.out.find(";1400;"), std::string::npos) << ok.out;
}

}  // namespace
