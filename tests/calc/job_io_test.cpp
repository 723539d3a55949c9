/*
 * Tests the JSON and CSV job readers and writers by feeding text streams to PriceJsonJob and
 * PriceCsvJobs, then checking the written output together with the returned PricingOutcome. The
 * helpers run one job and pack its flag, written text, error and full outcome into an Outcome.
 * Cells and Column split CSV output back into cells so a value can be looked up by its header
 * name. PipeBuffer supplies a stream that reports no position and can throw partway through
 * reading. The refusal tests require that a failed job writes nothing and that its error is a
 * single line containing a given phrase.
 */
#include "calc/job_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ios>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>

namespace razazo {
namespace {

using Json = nlohmann::json;

// Holds the text the job wrote next to its outcome, so a test can check ok and error alongside
// fields such as not_finite_jobs. ok and error repeat members of pricing to keep assertions short.
struct Outcome {
  bool ok;
  std::string out;
  std::string error;
  PricingOutcome pricing;
};

// Runs a JSON job on an in-memory string and captures everything it wrote.
Outcome PriceJson(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  PricingOutcome r = PriceJsonJob(in, out);
  return {r.ok, out.str(), r.error, r};
}

// Takes a stream rather than a string so tests can pass an istream backed by PipeBuffer.
Outcome Csv(std::istream& in) {
  std::ostringstream out;
  PricingOutcome r = PriceCsvJobs(in, out);
  return {r.ok, out.str(), r.error, r};
}

Outcome Csv(const std::string& input) {
  std::istringstream in(input);
  return Csv(in);
}

// A stream that cannot seek back, as a pipe on standard input; optionally one whose reading
// fails after `fail_after` bytes, as a file on a failing disk.
class PipeBuffer : public std::streambuf {
 public:
  // fail_after defaults to npos, which no position reaches, so such a buffer never fails.
  explicit PipeBuffer(std::string data, size_t fail_after = std::string::npos)
      : data_(std::move(data)), fail_after_(fail_after) {}

 protected:
  // Hands out the next piece of at most 7 bytes as the get area. seekoff is not overridden, so the
  // streambuf default reports -1 and tellg cannot give a position.
  int_type underflow() override {
    if (pos_ >= data_.size()) return traits_type::eof();
    // The failure check comes after the end check and only at piece boundaries. With fail_after 3,
    // the first call returns bytes 0 to 6 and the next call, at position 7, throws. With
    // fail_after 200, the piece at 196 is still served and the throw happens at 203.
    if (pos_ >= fail_after_) throw std::ios_base::failure("Lesefehler");
    size_t n = std::min<size_t>(7, data_.size() - pos_);  // small pieces, across every boundary
    chunk_ = data_.substr(pos_, n);
    pos_ += n;
    // The get area points into chunk_, so chunk_ must be a member that stays unchanged until the
    // next underflow.
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    // Returns the first byte without consuming it, because gptr is left at the start of the piece.
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::string data_, chunk_;
  // pos_ counts bytes already handed out of data_.
  size_t pos_ = 0, fail_after_;
};

// A complete rectangular job whose inputs raise no hint, reused wherever a clean pricing is
// needed.
const char* kJob =
    R"({"ETL":4,"ETB":6,"ETK":3,"EST":100,"DOMH":1.4,"FLSUR":1000,"MLSUR":1000,"CMSUR":1,)"
    R"("SURP":50,"ADZ":2,"LOHN":20,"BFK":5,"GEW":10})";

TEST(JsonJob, WritesEveryFieldOfThePricedRecord) {
  Outcome r = PriceJson(kJob);
  ASSERT_TRUE(r.ok) << r.error;
  auto j = nlohmann::ordered_json::parse(r.out);
  const auto& rec = j["record"];
  // 59 fields, the same count the CSV header carries between variant and stopped_at.
  EXPECT_EQ(rec.size(), 59u);
  EXPECT_EQ(rec.begin().key(), "KALKID");  // in the record's field order
  // EFL is ETL times ETB, 4 × 6 = 24, and AFL is that times EST, 24 × 100 = 2400. ETK comes out 0
  // although 3 was given, because the job is rectangular.
  EXPECT_EQ(rec["EFL"], 24);
  EXPECT_EQ(rec["ETK"], 0);
  EXPECT_EQ(rec["AFL"], 2400);
  EXPECT_EQ(rec["FSTP"], 2.18);
  EXPECT_EQ(rec["KSTP"], 2.398);
  // No designation was given, so one is built from ETL and ETB.
  EXPECT_EQ(rec["KALKBEZ"], "Recht. 4 x 6 cm");
  EXPECT_EQ(rec["HZ3"], 0);
  // A 4-byte field is written as the float it holds, not as its widened double.
  EXPECT_NE(r.out.find("\"DOMH\": 1.4,"), std::string::npos);
  EXPECT_TRUE(j["messages"].empty());
  EXPECT_TRUE(j["stopped_at"].is_null());
}

TEST(JsonJob, ReportsHintsAndTheStop) {
  // Only ETL is set, so pricing stops at ETK with one hint while ok stays true.
  Outcome r = PriceJson(R"({"ETL": 4, "DOMH": 1.4, "variant": "kalk"})");
  ASSERT_TRUE(r.ok) << r.error;
  Json j = Json::parse(r.out);
  EXPECT_EQ(j["stopped_at"], "ETK");
  ASSERT_EQ(j["messages"].size(), 1u);
  EXPECT_EQ(j["messages"][0]["title"], "H I N W E I S");
  EXPECT_EQ(j["messages"][0]["text"], "Sie müssen einen Wert für den |Etik.-Durchmesser eingeben!");

  // A round job without working time or profit runs to the end but collects two hints.
  Outcome none = PriceJson(R"({"ETK": 2, "DOMH": 1.4, "FLSUR": 1, "MLSUR": 1, "CMSUR": 1})");
  Json n = Json::parse(none.out);
  EXPECT_TRUE(n["stopped_at"].is_null());
  ASSERT_EQ(n["messages"].size(), 2u);  // no working time, then no profit, in that order
  EXPECT_EQ(n["messages"][0]["title"], "H I N W E I S");
  EXPECT_EQ(n["messages"][1]["title"], "HINWEIS");
  EXPECT_EQ(n["messages"][1]["text"],
            "Sie haben keinen zu erzielenden Gewinn eingegeben.||Der Auftrag wird kostendeckend "
            "angeboten.");
}

TEST(JsonJob, DivisionByZeroIsWrittenAsText) {
  // JSON has no literal for NaN or infinity, so such results are written as the strings "nan" and
  // "inf".
  Outcome r = PriceJson(R"({"ETK": 2, "DOMH": 1.4, "ADZ": 1, "GEW": 5})");
  ASSERT_TRUE(r.ok) << r.error;
  Json rec = Json::parse(r.out)["record"];
  EXPECT_EQ(rec["ECMP"], "nan");
  EXPECT_EQ(rec["ASKG"], "inf");
  EXPECT_EQ(rec["FSTP"], "nan");
}

TEST(JsonJob, OrderPositionKeepsItsDesignationAndRoundsTheProfit) {
  // In the akalk variant the designation field is ETBEZ, and KALKBEZ is absent from the record.
  Outcome r = PriceJson(R"({"variant": "akalk", "ETBEZ": "Größe 2", "ETK": 2, "DOMH": 1.4,
                    "FLSUR": 1000, "MLSUR": 1000, "CMSUR": 1, "EST": 3, "ADZ": 1,
                    "EFRK3": 30, "GEEU": 0.1234})");
  ASSERT_TRUE(r.ok) << r.error;
  Json rec = Json::parse(r.out)["record"];
  EXPECT_EQ(rec["ETBEZ"], "Größe 2");
  EXPECT_FALSE(rec.contains("KALKBEZ"));
  // The profit is checked as a value rounded to two decimals.
  EXPECT_EQ(rec["ABG"], 0.37);
}

TEST(JsonJob, RefusesBadInputWithoutWritingAnything) {
  struct Case {
    std::string input;
    const char* says;
  };
  // Each input must be refused. Together the cases cover syntax, type, range, length, encoding,
  // duplicate keys, decimal places and nesting depth.
  const Case cases[] = {
      {"", "kein gültiges JSON"},
      {"EST=100", "kein gültiges JSON"},
      {R"({"EST": 100} x)", "kein gültiges JSON"},
      {"[1, 2]", "JSON-Objekt"},
      {R"({"STUECK": 100})", "unbekanntes Feld \"STUECK\""},
      {R"({"KAL:EST": 100})", "unbekanntes Feld \"KAL:EST\""},
      {R"({"ETBEZ": "rund"})", "unbekanntes Feld \"ETBEZ\""},  // the standalone field is KALKBEZ
      {R"({"EST": "viel"})", "Feld EST erwartet eine Zahl"},
      {R"({"EST": "100"})", "Feld EST erwartet eine Zahl"},
      {R"({"KALKBEZ": 5})", "Feld KALKBEZ erwartet einen Text"},
      {R"({"EST": true})", "Feld EST"},
      {R"({"EST": [1]})", "Feld EST"},
      {R"({"KALKBEZ": "Rechteck mit runden Ecken"})", "länger als 20 Zeichen"},
      {R"({"KALKBEZ": "Ø 5 cm ☺"})", "nicht gespeichert werden"},
      {R"({"HZ1": 123456789})", "passt nicht"},
      {R"({"DOMH": 1e39})", "passt nicht"},  // a 4-byte field would hold infinity
      {R"({"variant": "auftrag"})", "\"variant\""},
      {R"({"variant": true})", "\"variant\""},
      // numbers beyond a double's range: refused, not ended on
      {R"({"ETL": 1e400})", "Feld ETL: \"1e400\" liegt außerhalb des Zahlenbereichs"},
      {R"({"ETL": -1e400})", "Feld ETL: \"-1e400\" liegt außerhalb"},
      {R"({"ETL": 1e-400})", "Feld ETL: \"1e-400\" liegt außerhalb"},
      {"{\"ETL\": 1" + std::string(399, '0') + "}", "Feld ETL: \"1000000000"},
      {R"(1e400)", "\"1e400\" liegt außerhalb"},
      // one value per field
      {R"({"EST": 1, "EST": 2})", "der Schlüssel \"EST\" steht zweimal in der Eingabe"},
      {R"({"EST": 1, "est": 2})", "Feld EST steht zweimal in der Eingabe"},
      {R"({"variant": "kalk", "variant": "akalk"})", "\"variant\" steht zweimal"},
      // a decimal field takes no more decimals than it holds, as import refuses them
      {R"({"HZ1": 1.234})", "Feld HZ1: \"1.234\" hat mehr als 2 Nachkommastellen"},
      {R"({"HZ3": 1.5e-3})", "hat mehr als 2 Nachkommastellen"},
      {R"({"EST": {"a": 1}})", "Feld EST: ein Objekt ist weder Zahl noch Text"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", "JSON-Objekt"},
      {"{\"ETL\": 4, \"ETB\": 6", "kein gültiges JSON"},
      {"{\"KALKBEZ\": \"\xff\"}", "kein gültiges JSON"},
  };
  // For each case: not ok, no output at all, the error contains the phrase, and the error holds no
  // line break.
  for (const auto& c : cases) {
    // Trimmed to 80 characters because some inputs, such as the 400-digit number, are long.
    SCOPED_TRACE(c.input.substr(0, 80));
    Outcome r = PriceJson(c.input);
    EXPECT_FALSE(r.ok) << c.input;
    EXPECT_EQ(r.out, "") << c.input;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.input << " -> " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.input;
  }
}

// An unknown key of 5000 characters must appear in the error cut down to under 200 bytes and ended
// with an ellipsis.
TEST(JsonJob, NamesLongKeysShortened) {
  std::string key(5000, 'x');
  Outcome r = PriceJson("{\"" + key + "\": 1}");
  ASSERT_FALSE(r.ok);
  EXPECT_LT(r.error.size(), 200u) << r.error;
  EXPECT_NE(r.error.find("unbekanntes Feld \"xxxxxxxx"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("…\""), std::string::npos) << r.error;
}

TEST(JsonJob, InputOverTheLimitIsRefusedUnread) {
  // Padding with spaces keeps the JSON valid, so only the size of kMaxJsonJobBytes plus the
  // content can cause the refusal.
  Outcome r = PriceJson("{\"EST\": 1" + std::string(kMaxJsonJobBytes, ' ') + "}");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("länger als 1 MiB"), std::string::npos) << r.error;
}

TEST(JsonJob, ResultsThatAreNoNumberAreWrittenButReported) {
  // Zero resin reference values: the engine divides by them and gives no hint.
  Outcome r = PriceJson(R"({"ETL": 4, "ETB": 6, "ETK": 3, "EST": 100, "DOMH": 1.4, "CMSUR": 1})");
  ASSERT_TRUE(r.ok) << r.error;
  Json rec = Json::parse(r.out)["record"];
  EXPECT_EQ(rec["ECMP"], "nan");
  EXPECT_EQ(r.pricing.not_finite_jobs, 1);
  ASSERT_EQ(r.pricing.not_finite.size(), 1u);
  EXPECT_EQ(r.pricing.not_finite[0].line, 0);
  EXPECT_EQ(r.pricing.not_finite[0].fields.rfind("ECMP, EMLP", 0), 0u)
      << r.pricing.not_finite[0].fields;

  // The complete job yields no non-finite results.
  EXPECT_EQ(PriceJson(kJob).pricing.not_finite_jobs, 0);
}

TEST(JsonJob, NullCountsAsLeftOut) {
  // null counts as a left-out field, so EST takes its default of 1 and a null KALKBEZ is not
  // refused.
  Outcome r =
      PriceJson(R"({"ETK": 2, "DOMH": 1.4, "ADZ": 1, "GEW": 5, "EST": null, "KALKBEZ": null})");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Json::parse(r.out)["record"]["EST"], 1);
}

// Splits output into rows and cells: each text line is a row, a quote flips the quoted state and
// is dropped, and a separator splits only outside quotes.
std::vector<std::vector<std::string>> Cells(const std::string& csv, char sep) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (char c : line) {
      if (c == '"')
        quoted = !quoted;
      else if (c == sep && !quoted) {
        row.push_back(cell);
        cell.clear();
      } else {
        cell += c;
      }
    }
    row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

// Finds a header's column index. On a miss it records a test failure and returns 0, so the test
// keeps running.
size_t Column(const std::vector<std::string>& header, const std::string& name) {
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return i;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// The trailing blank line yields no row, so the output has a header plus two rows. The quoted cell
// keeps its comma.
TEST(CsvJobs, PricesAListOfPieceCounts) {
  Outcome r =
      Csv("EST,ETL,ETB,DOMH,FLSUR,MLSUR,CMSUR,SURP,ADZ,LOHN,BFK,GEW,KALKBEZ\n"
          "100,4,6,1.4,1000,1000,1,50,2,20,5,10,\n"
          "1000,4,6,1.4,1000,1000,1,50,2,20,5,10,\"Logo, rot\"\n"
          "\n");
  ASSERT_TRUE(r.ok) << r.error;
  auto rows = Cells(r.out, ',');
  ASSERT_EQ(rows.size(), 3u);
  const auto& h = rows[0];
  EXPECT_EQ(h.size(), 62u);  // variant, 59 fields, stopped_at, messages
  EXPECT_EQ(rows[1][Column(h, "variant")], "kalk");
  EXPECT_EQ(rows[1][Column(h, "FSTP")], "2.18");
  EXPECT_EQ(rows[1][Column(h, "KSTP")], "2.398");
  // 24 square cm times 1000 pieces gives 24000.
  EXPECT_EQ(rows[2][Column(h, "AFL")], "24000");
  EXPECT_EQ(rows[2][Column(h, "KALKBEZ")], "Recht. 4 x 6 cm");
  EXPECT_EQ(rows[2][Column(h, "stopped_at")], "");
  EXPECT_LT(std::stod(rows[2][Column(h, "FSTP")]), 2.18);  // the fixed costs spread wider
}

// A semicolon file uses decimal commas on input and output and accepts CRLF line ends.
TEST(CsvJobs, SemicolonFilesUseDecimalCommas) {
  Outcome r =
      Csv("variant;EST;ETK;DOMH;ADZ;GEW;FLSUR;MLSUR;CMSUR;EFRK3\r\n"
          "akalk;3;2,5;1,4;0,5;10;1000;1000;1;100\r\n"
          "akalk;3;;1,4;0,5;10;1000;1000;1;100\r\n");
  ASSERT_TRUE(r.ok) << r.error;
  auto rows = Cells(r.out, ';');
  ASSERT_EQ(rows.size(), 3u);
  const auto& h = rows[0];
  EXPECT_EQ(rows[1][Column(h, "variant")], "akalk");
  // The designation built from ETK 2,5 is written with a period.
  EXPECT_EQ(rows[1][Column(h, "ETBEZ")], "Rund 2.5cm durchm");
  EXPECT_EQ(rows[1][Column(h, "ADZM")], "30");
  EXPECT_EQ(rows[1][Column(h, "FSTP")], "33,333");
  // The row with an empty ETK stops there, and its hint text goes into the messages column.
  EXPECT_EQ(rows[2][Column(h, "stopped_at")], "ETK");
  EXPECT_EQ(rows[2][Column(h, "messages")],
            "Sie müssen einen Wert für den |Etik.-Durchmesser eingeben!");
}

TEST(CsvJobs, RefusesBadRowsNamingTheLine) {
  struct Case {
    std::string input;
    std::string says;
  };
  const Case cases[] = {
      {"", "leer"},
      {"\n\n", "leer"},
      {"EST,STUECK\n1,2\n", "unbekanntes Feld \"STUECK\""},
      {"EST,est\n1,2\n", "doppelt"},
      {"EST,DOMH\n100,1.4\n200,viel\n", "CSV-Zeile 3, Feld DOMH: \"viel\" ist keine Zahl"},
      {"EST,DOMH\n100,1.4,7\n", "CSV-Zeile 2: 3 Zellen, die Kopfzeile hat 2 Spalten"},
      {"EST,DOMH,ETL\n100,1.4,2\n\n100,1.4\n",
       "CSV-Zeile 4: 2 Zellen, die Kopfzeile hat 3 Spalten"},
      {"EST;DOMH\n100;1,4\n7\n", "CSV-Zeile 3: 1 Zelle, die Kopfzeile hat 2 Spalten"},
      {"EST,DOMH\n100,\"zeile\neins\nzwei\"\n",
       "CSV-Zeile 2, Feld DOMH: \"zeile\\neins\\nzwei\" ist keine"},
      {"EST,DOMH\n100," + std::string(300, '7') + "x\n",
       "\"" + std::string(60, '7') + "…\" ist keine Zahl"},
      {"EST,KALKBEZ\n1,\xC3\n", "CSV-Zeile 2, Feld KALKBEZ: der Text ist kein gültiges UTF-8"},
      {"EST,ETL\n1," + std::string(500, '9') + "\n", "liegt außerhalb des Zahlenbereichs"},
      {"EST,ETL\n1,nan\n", "ist keine Zahl"},
      {"EST,ETL\n1,inf\n", "ist keine Zahl"},
      {"EST,HZ1\n1,1.234\n", "Feld HZ1: \"1.234\" hat mehr als 2 Nachkommastellen"},
      // found by the fuzzer: the refusal of a huge decimal once spelled out its 4000 digits
      {"EST,HZ3\n1,2.1e4005\n", "Feld HZ3: \"21" + std::string(58, '0') + "…\" passt nicht"},
      {"EST,KALKBEZ\n1,\"" + std::string(2 << 20, 'a') + "\"\n",
       "CSV-Zeile 2: die Zeile ist länger als 1 MiB"},
      {"EST,KALKBEZ\n100,\"offen\n", "Anführungszeichen"},
      {"variant,EST\nfremd,1\n", "\"variant\""},
      {"EST,KALKBEZ\n1,Rechteck mit runden Ecken\n", "länger als 20 Zeichen"},
  };
  // Same checks as for JSON: refused, nothing written, phrase present, one line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 80));
    Outcome r = Csv(c.input);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

// One rule per separator, so a cell never reads as another number than the one meant.
TEST(CsvJobs, NumbersFollowTheirSeparatorsRule) {
  // With a comma separator a period is the decimal point. With a semicolon separator the comma is
  // the decimal point and a period only groups exactly three digits, so "1.400" means 1.4 in one
  // file and 1400 in the other, while "1.40" is refused.
  struct Case {
    char sep;
    const char* cell;
    const char* bfk;  // BFK as priced, or nullptr when the cell is refused
  };
  const Case cases[] = {
      {',', "1234.5", "1234.5"}, {',', "-0.25", "-0.25"},       {',', "+7", "7"},
      {',', "1.5e3", "1500"},    {',', " 12 ", "12"},           {',', "\"1,000\"", nullptr},
      {',', "1.400", "1.4"},     {',', "1 000", nullptr},       {',', "\"1,5e3\"", nullptr},
      {',', "\"1,5\"", nullptr}, {',', "0x10", nullptr},        {',', "1e", nullptr},
      {';', "1.400", "1400"},    {';', "1.234.567", "1234567"}, {';', "1.234,5", "1234.5"},
      {';', "1234,5", "1234.5"}, {';', "-0,25", "-0.25"},       {';', "1,5e3", "1500"},
      {';', "1.4", nullptr},     {';', "1.40", nullptr},        {';', "12.34", nullptr},
      {';', "1.2345", nullptr},  {';', "1234.567", nullptr},    {';', ".123", nullptr},
      {';', "1.234.5", nullptr}, {';', "1,234,5", nullptr},     {';', "1.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.sep) + " " + c.cell);
    std::string sep(1, c.sep);
    // A one-row file with the cell under test in BFK and a second column after it.
    Outcome r = Csv("BFK" + sep + "KALKBEZ\n" + c.cell + sep + "x\n");
    if (!c.bfk) {
      EXPECT_FALSE(r.ok);
      // A refused cell must be named with its line and field.
      EXPECT_NE(r.error.find("CSV-Zeile 2, Feld BFK: "), std::string::npos) << r.error;
      EXPECT_NE(r.error.find("ist keine Zahl"), std::string::npos) << r.error;
      continue;
    }
    ASSERT_TRUE(r.ok) << r.error;
    auto rows = Cells(r.out, c.sep);
    ASSERT_EQ(rows.size(), 2u);
    std::string bfk = rows[1][Column(rows[0], "BFK")];
    // Semicolon output writes a decimal comma, so it is turned back into a period to compare with
    // the expected string.
    if (c.sep == ';')
      for (char& ch : bfk)
        if (ch == ',') ch = '.';
    EXPECT_EQ(bfk, c.bfk);
  }
}

// The same 300-row list is priced once from a seekable string and once from a pipe, and both
// outputs must match byte for byte.
TEST(CsvJobs, APipeThatCannotSeekIsReadTwiceThroughACopy) {
  std::string list = "EST,ETL,ETB,DOMH,FLSUR,MLSUR,CMSUR,SURP,ADZ,LOHN,BFK,GEW\n";
  for (int i = 1; i <= 300; ++i)
    list += std::to_string(i * 10) + ",4,6,1.4,1000,1000,1,50,2,20,5,10\n";
  Outcome seekable = Csv(list);
  ASSERT_TRUE(seekable.ok) << seekable.error;
  PipeBuffer pipe(list);
  std::istream in(&pipe);
  // Confirms the pipe reports no position, so the job cannot seek back on it.
  ASSERT_EQ(in.tellg(), std::streampos(-1));
  Outcome piped = Csv(in);
  ASSERT_TRUE(piped.ok) << piped.error;
  EXPECT_EQ(piped.out, seekable.out);
  // 301 rows: the header plus 300 priced rows.
  EXPECT_EQ(Cells(piped.out, ',').size(), 301u);
}

TEST(CsvJobs, AReadErrorIsRefusedWithNothingWritten) {
  std::string list = "EST,ETL\n";
  for (int i = 0; i < 100; ++i) list += "100,4\n";
  // A failure at 3 hits the header line, and one at 200 hits the data rows. Either way nothing is
  // written, even for rows already read.
  for (size_t fail_after : {size_t{3}, size_t{200}}) {
    PipeBuffer failing(list, fail_after);
    std::istream in(&failing);
    Outcome r = Csv(in);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.error.find("nicht zu Ende gelesen"), std::string::npos) << r.error;
  }
}

// The first row prices finitely, and the 21 rows with zero reference values each give non-finite
// results.
TEST(CsvJobs, RowsWithResultsThatAreNoNumberAreNamed) {
  std::string list =
      "EST,ETL,ETB,DOMH,FLSUR,MLSUR,CMSUR\n"
      "100,4,6,1.4,1000,1000,1\n"  // line 2: finite
      "100,4,6,1.4,0,0,1\n";       // line 3: zero reference values
  for (int i = 0; i < 20; ++i) list += "100,4,6,1.4,0,0,1\n";
  Outcome r = Csv(list);
  ASSERT_TRUE(r.ok) << r.error;
  // 23 rows: the header plus all 22 data rows, non-finite ones included.
  EXPECT_EQ(Cells(r.out, ',').size(), 23u);  // every row written all the same
  EXPECT_EQ(r.pricing.not_finite_jobs, 21);
  ASSERT_EQ(r.pricing.not_finite.size(), kNotFiniteListed);
  EXPECT_EQ(r.pricing.not_finite[0].line, 3);
  EXPECT_EQ(r.pricing.not_finite[0].fields.rfind("ECMP, EMLP", 0), 0u)
      << r.pricing.not_finite[0].fields;
}

}  // namespace
}  // namespace razazo
