#include "calc/job_io.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

namespace razazo {
namespace {

using Json = nlohmann::json;

struct Outcome {
  bool ok;
  std::string out;
  std::string error;
};

Outcome PriceJson(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::string error;
  bool ok = PriceJsonJob(in, out, &error);
  return {ok, out.str(), error};
}

Outcome Csv(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::string error;
  bool ok = PriceCsvJobs(in, out, &error);
  return {ok, out.str(), error};
}

const char* kJob =
    R"({"ETL":4,"ETB":6,"ETK":3,"EST":100,"DOMH":1.4,"FLSUR":1000,"MLSUR":1000,"CMSUR":1,)"
    R"("SURP":50,"ADZ":2,"LOHN":20,"BFK":5,"GEW":10})";

TEST(JsonJob, WritesEveryFieldOfThePricedRecord) {
  Outcome r = PriceJson(kJob);
  ASSERT_TRUE(r.ok) << r.error;
  auto j = nlohmann::ordered_json::parse(r.out);
  const auto& rec = j["record"];
  EXPECT_EQ(rec.size(), 59u);
  EXPECT_EQ(rec.begin().key(), "KALKID");  // in the record's field order
  EXPECT_EQ(rec["EFL"], 24);
  EXPECT_EQ(rec["ETK"], 0);
  EXPECT_EQ(rec["AFL"], 2400);
  EXPECT_EQ(rec["FSTP"], 2.18);
  EXPECT_EQ(rec["KSTP"], 2.398);
  EXPECT_EQ(rec["KALKBEZ"], "Recht. 4 x 6 cm");
  EXPECT_EQ(rec["HZ3"], 0);
  // A 4-byte field is written as the float it holds, not as its widened double.
  EXPECT_NE(r.out.find("\"DOMH\": 1.4,"), std::string::npos);
  EXPECT_TRUE(j["messages"].empty());
  EXPECT_TRUE(j["stopped_at"].is_null());
}

TEST(JsonJob, ReportsHintsAndTheStop) {
  Outcome r = PriceJson(R"({"ETL": 4, "DOMH": 1.4, "variant": "kalk"})");
  ASSERT_TRUE(r.ok) << r.error;
  Json j = Json::parse(r.out);
  EXPECT_EQ(j["stopped_at"], "ETK");
  ASSERT_EQ(j["messages"].size(), 1u);
  EXPECT_EQ(j["messages"][0]["title"], "H I N W E I S");
  EXPECT_EQ(j["messages"][0]["text"],
            "Sie müssen einen Wert für den |Etik.-Durchmesser eingeben!");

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
  Outcome r = PriceJson(R"({"ETK": 2, "DOMH": 1.4, "ADZ": 1, "GEW": 5})");
  ASSERT_TRUE(r.ok) << r.error;
  Json rec = Json::parse(r.out)["record"];
  EXPECT_EQ(rec["ECMP"], "nan");
  EXPECT_EQ(rec["ASKG"], "inf");
  EXPECT_EQ(rec["FSTP"], "nan");
}

TEST(JsonJob, OrderPositionKeepsItsDesignationAndRoundsTheProfit) {
  Outcome r = PriceJson(R"({"variant": "akalk", "ETBEZ": "Größe 2", "ETK": 2, "DOMH": 1.4,
                    "FLSUR": 1000, "MLSUR": 1000, "CMSUR": 1, "EST": 3, "ADZ": 1,
                    "EFRK3": 30, "GEEU": 0.1234})");
  ASSERT_TRUE(r.ok) << r.error;
  Json rec = Json::parse(r.out)["record"];
  EXPECT_EQ(rec["ETBEZ"], "Größe 2");
  EXPECT_FALSE(rec.contains("KALKBEZ"));
  EXPECT_EQ(rec["ABG"], 0.37);
}

TEST(JsonJob, RefusesBadInputWithoutWritingAnything) {
  struct Case {
    const char* input;
    const char* says;
  };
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
  };
  for (const auto& c : cases) {
    Outcome r = PriceJson(c.input);
    EXPECT_FALSE(r.ok) << c.input;
    EXPECT_EQ(r.out, "") << c.input;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.input << " -> " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.input;
  }
}

TEST(JsonJob, NullCountsAsLeftOut) {
  Outcome r = PriceJson(R"({"ETK": 2, "DOMH": 1.4, "ADZ": 1, "GEW": 5, "EST": null, "KALKBEZ": null})");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Json::parse(r.out)["record"]["EST"], 1);
}

std::vector<std::vector<std::string>> Cells(const std::string& csv, char sep) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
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

size_t Column(const std::vector<std::string>& header, const std::string& name) {
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return i;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

TEST(CsvJobs, PricesAListOfPieceCounts) {
  Outcome r = Csv(
      "EST,ETL,ETB,DOMH,FLSUR,MLSUR,CMSUR,SURP,ADZ,LOHN,BFK,GEW,KALKBEZ\n"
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
  EXPECT_EQ(rows[2][Column(h, "AFL")], "24000");
  EXPECT_EQ(rows[2][Column(h, "KALKBEZ")], "Recht. 4 x 6 cm");
  EXPECT_EQ(rows[2][Column(h, "stopped_at")], "");
  EXPECT_LT(std::stod(rows[2][Column(h, "FSTP")]), 2.18);  // the fixed costs spread wider
}

TEST(CsvJobs, SemicolonFilesUseDecimalCommas) {
  Outcome r = Csv("variant;EST;ETK;DOMH;ADZ;GEW;FLSUR;MLSUR;CMSUR;EFRK3\r\n"
              "akalk;3;2,5;1,4;0,5;10;1000;1000;1;100\r\n"
              "akalk;3;;1,4;0,5;10;1000;1000;1;100\r\n");
  ASSERT_TRUE(r.ok) << r.error;
  auto rows = Cells(r.out, ';');
  ASSERT_EQ(rows.size(), 3u);
  const auto& h = rows[0];
  EXPECT_EQ(rows[1][Column(h, "variant")], "akalk");
  EXPECT_EQ(rows[1][Column(h, "ETBEZ")], "Rund 2.5cm durchm");
  EXPECT_EQ(rows[1][Column(h, "ADZM")], "30");
  EXPECT_EQ(rows[1][Column(h, "FSTP")], "33,333");
  EXPECT_EQ(rows[2][Column(h, "stopped_at")], "ETK");
  EXPECT_EQ(rows[2][Column(h, "messages")],
            "Sie müssen einen Wert für den |Etik.-Durchmesser eingeben!");
}

TEST(CsvJobs, RefusesBadRowsNamingTheLine) {
  struct Case {
    const char* input;
    const char* says;
  };
  const Case cases[] = {
      {"", "leer"},
      {"EST,STUECK\n1,2\n", "unbekanntes Feld \"STUECK\""},
      {"EST,est\n1,2\n", "doppelt"},
      {"EST,DOMH\n100,1.4\n200,viel\n", "CSV-Zeile 3, Feld DOMH: \"viel\" ist keine Zahl"},
      {"EST,DOMH\n100,1.4,7\n", "CSV-Zeile 2: mehr Zellen"},
      {"EST,KALKBEZ\n100,\"offen\n", "Anführungszeichen"},
      {"variant,EST\nfremd,1\n", "\"variant\""},
      {"EST,KALKBEZ\n1,Rechteck mit runden Ecken\n", "länger als 20 Zeichen"},
  };
  for (const auto& c : cases) {
    Outcome r = Csv(c.input);
    EXPECT_FALSE(r.ok) << c.input;
    EXPECT_EQ(r.out, "") << c.input;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.input << " -> " << r.error;
  }
}

}  // namespace
}  // namespace razazo
