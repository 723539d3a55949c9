/*
 * Tests for the data tools: a check of every data file with optional repair, export of one file as
 * CSV in record or key order, and import of CSV into a file. A fixture gives each test a new
 * scratch directory and wraps each tool so its out and err streams start empty, letting tests
 * compare whole outputs. Files are damaged from outside, through sqlite3, raw byte overwrites or a
 * forked child killed at an injected write fault. The tests then check what is named, what a
 * repair changes, and that what must stay untouched is byte for byte the same.
 */
#include "app/data_tools.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/dictionary/dictionary.h"
#include "platform/datetime.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "tests/support/driver_fault.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

// Fixture holding the scratch directory and the two streams that every tool call writes to.
class DataToolsTest : public ::testing::Test {
 protected:
  // The scratch directory sits in an optional so it is built here and ended in TearDown rather
  // than with the fixture object.
  void SetUp() override {
    scratch.emplace("razazo-tools-");
    dir = scratch->path();
  }
  void TearDown() override { scratch.reset(); }

  // Both streams are emptied first, so out and err hold only this call's output and Line() cannot
  // match a line from an earlier call; returns the tool's exit code.
  int Check(bool repair = false) {
    out.str("");
    err.str("");
    return CheckDataFiles(repair, out, err);
  }
  // An empty key exports in record order, the order the records were added; a key such as
  // "LOH:Keylbez" or "Keylbez" exports in that key's order.
  int Export(const std::string& label, const std::string& key = "") {
    out.str("");
    err.str("");
    return ExportDataFile(label, key, out, err);
  }
  // The CSV text is fed to the importer through an istringstream, so tests pass it as a literal.
  int Import(const std::string& label, const std::string& csv) {
    out.str("");
    err.str("");
    std::istringstream in(csv);
    return ImportDataFile(label, in, out, err);
  }
  // Counts records by opening read-only with kDenyNone; returns -1 if the open fails, so a failed
  // open never reads as an empty file.
  int64_t Records(const RecordLayout& layout) {
    RecordBuffer rec(layout);
    DataFile file(layout, rec);
    if (file.Open(kAccessReadOnly | kDenyNone) != kErrNone) return -1;
    int64_t n = file.Records();
    file.Close();
    return n;
  }
  // Returns the first output line that starts with label + ".tps", or "" if none does; rfind with
  // position 0 is a prefix test, so Line("kalk") does not match the "akalk.tps" line.
  std::string Line(const std::string& label) const {
    std::istringstream lines(out.str());
    for (std::string l; std::getline(lines, l);)
      if (l.rfind(label + ".tps", 0) == 0) return l;
    return "";
  }

  std::optional<ScratchWorkDir> scratch;
  fs::path dir;
  std::ostringstream out, err;
};

// Three rows covering a plain text, a quoted field holding a comma, and a quoted field with
// doubled quotes and an umlaut; LOMIN carries 16 significant digits so an export must keep full
// precision to give this text back exactly.
const char* const kLohnCsv =
    "LOID,LBEZ,LOMON,LOHN,LOMIN\n"
    "LI1,Facharbeiter,3200.5,21.50,0.3583333333333333\n"
    "LI2,\"Aushilfe, stundenweise\",0,12.00,0.2\n"
    "LI3,\"Ärger mit \"\"Zitat\"\"\",0.1,9.99,0\n";

// Exit code 0 on an empty directory: a missing file is reported but counts as no fault.
TEST_F(DataToolsTest, CheckOfAnEmptyDirectoryFindsNothingWrong) {
  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(Line("kalk"), "kalk.tps     fehlt (wird beim ersten Öffnen leer angelegt)");
  // Only the first 13 characters are compared: "mwst.tps" is 8 characters, padded with 5 spaces to
  // the width of the label column.
  EXPECT_EQ(Line("mwst").substr(0, 13), "mwst.tps     ");
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(fs::exists(dir / "kalk.tps"));  // checking creates nothing
}

// The import reports its count, and the check uses "Datensatz" for one record and "Datensätze"
// otherwise.
TEST_F(DataToolsTest, CheckCountsTheRecordsOfSoundFiles) {
  ASSERT_EQ(Import("lohn", kLohnCsv), 0) << err.str();
  EXPECT_EQ(out.str(), "3 Datensätze in lohn.tps übernommen\n");
  ASSERT_EQ(Import("mwst", "MWST,STEUNR\n19,12/345/67890\n"), 0) << err.str();
  EXPECT_EQ(Check(), 0) << err.str();
  EXPECT_EQ(Line("lohn"), "lohn.tps     in Ordnung, 3 Datensätze");
  EXPECT_EQ(Line("mwst"), "mwst.tps     in Ordnung, 1 Datensatz");
}

// AK2 with an empty AUFID is not named; only AK3 and AK4, which name the unknown order AI9, are,
// one error line each.
TEST_F(DataToolsTest, CheckNamesPositionsWhoseOrderIsNotStored) {
  ASSERT_EQ(Import("auftrag", "AUFID,ANNR\nAI1,A-1\n"), 0) << err.str();
  ASSERT_EQ(Import("akalk",
                   "KALKID,AUFID\n"
                   "AK1,AI1\n"  // its order is stored
                   "AK2,\n"     // no order: a position of a deleted order
                   "AK3,AI9\n"  // names an order that was never stored
                   "AK4,AI9\n"),
            0)
      << err.str();
  // Exit code 1 because a dangling reference counts as a fault.
  EXPECT_EQ(Check(), 1);
  EXPECT_EQ(err.str(),
            "razazo: akalk.tps: die Position AK3 gehört zum Auftrag AI9, den es nicht gibt\n"
            "razazo: akalk.tps: die Position AK4 gehört zum Auftrag AI9, den es nicht gibt\n");
  // Repairing leaves data alone: the positions stay for the user to decide.
  EXPECT_EQ(Check(true), 1);
  // All four positions remain after the repair run.
  EXPECT_EQ(Records(AkalkLayout()), 4);
}

// A file that is no database at all: check and repair name it as unusable, and no tool writes to
// it.
TEST_F(DataToolsTest, ForeignFileIsNamedAndLeftByteForByteUnchanged) {
  const std::string letter = "Sehr geehrte Damen und Herren,\nanbei die Rechnung.\n";
  std::ofstream(dir / "kalk.tps", std::ios::binary) << letter;
  ASSERT_EQ(Import("lohn", kLohnCsv), 0);
  // Both modes must behave alike here, so the same expectations run once without and once with
  // repair.
  for (bool repair : {false, true}) {
    SCOPED_TRACE(repair);
    EXPECT_EQ(Check(repair), 1);
    EXPECT_NE(err.str().find("kalk.tps"), std::string::npos) << err.str();
    // Only the foreign file is named; lohn.tps beside it stays unmentioned on err.
    EXPECT_EQ(err.str().find("lohn.tps"), std::string::npos) << err.str();
    EXPECT_NE(Line("kalk").find("UNBRAUCHBAR"), std::string::npos) << out.str();
    EXPECT_EQ(ReadFileBytes(dir / "kalk.tps"), letter);
  }
  // Export and import refuse the unusable file too and leave its bytes as they were.
  EXPECT_EQ(Export("kalk"), 1);
  EXPECT_EQ(ReadFileBytes(dir / "kalk.tps"), letter);
  EXPECT_EQ(Import("kalk", "KALKID\nx\n"), 1);
  EXPECT_EQ(ReadFileBytes(dir / "kalk.tps"), letter);
}

// Drops the key index behind the tool's back and checks that repair gives the same key-order
// export as before, so only the index was rebuilt.
TEST_F(DataToolsTest, RepairRebuildsDamagedKeysAndNothingElse) {
  ASSERT_EQ(Import("lohn", kLohnCsv), 0);
  ASSERT_EQ(Export("lohn", "LOH:Keylbez"), 0);
  const std::string before = out.str();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "lohn.tps").c_str(), &db), SQLITE_OK);
  // Removing the index directly is how the key damage is made.
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX \"Keylbez\"", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const std::string damaged = ReadFileBytes(dir / "lohn.tps");

  // A plain check reports the damage with exit code 1 and points to --repair.
  EXPECT_EQ(Check(), 1);
  EXPECT_EQ(Line("lohn"),
            "lohn.tps     SCHLÜSSEL BESCHÄDIGT, 3 Datensätze (razazo check --repair baut sie neu "
            "auf)");
  EXPECT_NE(err.str().find("lohn.tps"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir / "lohn.tps"), damaged);  // a plain check writes nothing

  // With repair the index is rebuilt and the exit code is 0; a second plain check then finds
  // nothing.
  EXPECT_EQ(Check(true), 0) << err.str();
  EXPECT_EQ(Line("lohn"), "lohn.tps     Schlüssel neu aufgebaut, 3 Datensätze");
  EXPECT_EQ(Check(), 0);
  ASSERT_EQ(Export("lohn", "LOH:Keylbez"), 0);
  EXPECT_EQ(out.str(), before);
}

// Files of a version that kept case-insensitive keys in code order (Ä after Z): check names
// them, --repair sorts them the German way and touches no record.
TEST_F(DataToolsTest, RepairBringsKeysOfTheOldOrderIntoGermanOrder) {
  // First a correctly sorted file whose key-order export is the reference.
  ASSERT_EQ(Import("lohn", kLohnCsv), 0);
  ASSERT_EQ(Export("lohn", "LOH:Keylbez"), 0);
  const std::string german = out.str();
  // Ärger with the A, before Aushilfe.
  EXPECT_LT(german.find("LI3,"), german.find("LI2,")) << german;
  EXPECT_LT(german.find("LI2,"), german.find("LI1,")) << german;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "lohn.tps").c_str(), &db), SQLITE_OK);
  // What the old version wrote: upper-cased companions (the umlaut is upper case already).
  ASSERT_EQ(sqlite3_exec(db,
                         "DELETE FROM razazo_file WHERE name = 'keyorder'; "
                         "UPDATE records SET \"U_LBEZ\" = upper(\"LBEZ\")",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string old = ReadFileBytes(dir / "lohn.tps");

  // The check tells this case apart from plain key damage and names it with its own message.
  EXPECT_EQ(Check(), 1);
  EXPECT_EQ(Line("lohn"),
            "lohn.tps     SCHLÜSSEL IN ALTER SORTIERUNG (Umlaute nach Z), 3 Datensätze (razazo "
            "check --repair sortiert sie deutsch: Ä wie A, ß wie ss)");
  EXPECT_NE(err.str().find("lohn.tps: Schlüssel in alter Sortierung"), std::string::npos);
  // A plain check leaves the file untouched.
  EXPECT_EQ(ReadFileBytes(dir / "lohn.tps"), old);

  EXPECT_EQ(Check(true), 0) << err.str();
  EXPECT_EQ(Line("lohn"), "lohn.tps     Schlüssel deutsch sortiert neu aufgebaut, 3 Datensätze");
  EXPECT_EQ(Check(), 0);
  ASSERT_EQ(Export("lohn", "LOH:Keylbez"), 0);
  // After the repair the key-order export equals the German-order reference taken at the start.
  EXPECT_EQ(out.str(), german);
}

TEST_F(DataToolsTest, CorruptDatabaseIsNamed) {
  std::string csv = "LOID,LBEZ,LOMON,LOHN,LOMIN\n";
  // 400 rows with 40-character texts make the file span many pages, so the overwrite at 4096 * 3
  // lands inside the database, not past its end.
  for (int i = 0; i < 400; ++i)
    csv += "LI" + std::to_string(i) + "," + std::string(40, 'a' + i % 26) + ",1,2,3\n";
  ASSERT_EQ(Import("lohn", csv), 0) << err.str();
  {
    std::fstream f(dir / "lohn.tps", std::ios::in | std::ios::out | std::ios::binary);
    // A page header overwritten: the page no longer reads as a b-tree page.
    f.seekp(4096 * 3);
    std::string junk;
    // 100 copies of a 19-byte piece, 1900 bytes in all, written over the start of that page.
    for (int i = 0; i < 100; ++i) junk += "\x0DZZZZZZZZZZZZZZZZZZ";
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  // Even with repair asked for, the exit code stays 1 and the file is named on err.
  EXPECT_EQ(Check(true), 1) << out.str();
  EXPECT_NE(err.str().find("lohn.tps"), std::string::npos) << out.str();
}

TEST_F(DataToolsTest, ExportWritesFullPrecisionIsoDatesAndKeyOrder) {
  ASSERT_EQ(Import("lohn", kLohnCsv), 0) << err.str();
  ASSERT_EQ(Export("lohn"), 0) << err.str();
  // Without a key the export is the import text byte for byte, in the order added.
  EXPECT_EQ(out.str(), kLohnCsv);  // record order is the order added
  ASSERT_EQ(Export("lohn", "Keylbez"), 0);
  // Key order is German: Ärger with the A.
  EXPECT_EQ(out.str(),
            "LOID,LBEZ,LOMON,LOHN,LOMIN\n"
            "LI3,\"Ärger mit \"\"Zitat\"\"\",0.1,9.99,0\n"
            "LI2,\"Aushilfe, stundenweise\",0,12.00,0.2\n"
            "LI1,Facharbeiter,3200.5,21.50,0.3583333333333333\n");

  // The order record is written directly through DataFile so that a date and real fields can be
  // set.
  RecordBuffer rec(AuftragLayout());
  DataFile file(AuftragLayout(), rec);
  ASSERT_EQ(file.Create(), kErrNone);
  ASSERT_EQ(file.Open(), kErrNone);
  rec.Clear();
  rec.SetText("AUFID", "AI1");
  // The date is stored as a Long day value built by DateFromYmd; the export must write it as an
  // ISO date.
  rec.Set("ADAT", Value::Long(DateFromYmd(2026, 12, 12)));
  rec.SetReal("GEPR", 1.0 / 3);
  rec.SetReal("MWST", 19);
  ASSERT_EQ(file.Add(), kErrNone);
  file.Close();
  ASSERT_EQ(Export("auftrag", "AUF:Keyaufid"), 0);
  std::istringstream lines(out.str());
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  EXPECT_EQ(header.substr(0, 30), "AUFID,STATID,RECHN,LIEF,ANGE,K");
  // Fields after ADAT that were never set export as empty values.
  EXPECT_NE(row.find(",2026-12-12,,,,,,"), std::string::npos) << row;
  // 1.0 / 3 exports with 16 significant digits, and 19 without a fractional part.
  EXPECT_NE(row.find(",0.3333333333333333,19,"), std::string::npos) << row;
}

TEST_F(DataToolsTest, UmlautsAndEveryCodePageByteSurviveTheRoundTrip) {
  // Every byte from 0x80 to 0xFF, the five the code page leaves undefined included.
  std::string high;
  // 128 bytes from 0x80 to 0xFF, split into texts of 50, 50 and 28 bytes so each fits the field.
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  std::vector<std::string> texts = {
      "M\xFC"
      "ller & S\xF6hne, \xC4pfel \"\xDF\"",
      high.substr(0, 50), high.substr(50, 50), high.substr(100), "  f\xFChrende Leerzeichen"};
  {
    RecordBuffer rec(FremdLayout());
    DataFile file(FremdLayout(), rec);
    ASSERT_EQ(file.Create(), kErrNone);
    ASSERT_EQ(file.Open(), kErrNone);
    for (size_t i = 0; i < texts.size(); ++i) {
      rec.Clear();
      rec.SetText("FRID", "FR" + std::to_string(i));
      rec.SetText("FBEZ", texts[i]);
      // A multi-line text with a high byte, to check line breaks survive inside a CSV field.
      rec.SetText("ZUSATZ", "Zeile 1\nZeile 2 \xE4");
      rec.Set("KOST", Value::Dec(*Decimal::Parse("-12345.67")));
      ASSERT_EQ(file.Add(), kErrNone);
    }
    file.Close();
  }
  ASSERT_EQ(Export("fremd"), 0) << err.str();
  const std::string csv = out.str();
  // Moving into a new subdirectory makes the import create a new fremd.tps there, so the round
  // trip goes through a separate file.
  fs::create_directories(dir / "copy");
  fs::current_path(dir / "copy");
  ASSERT_EQ(Import("fremd", csv), 0) << err.str();
  ASSERT_EQ(Export("fremd"), 0);
  // Exporting the re-imported file must give exactly the first export.
  EXPECT_EQ(out.str(), csv);

  RecordBuffer rec(FremdLayout());
  DataFile file(FremdLayout(), rec);
  ASSERT_EQ(file.Open(kAccessReadOnly | kDenyNone), kErrNone);
  // Record order, so Next() returns the records in the order texts were added.
  file.SetRecordOrder();
  for (const std::string& text : texts) {
    ASSERT_EQ(file.Next(), kErrNone);
    // Both sides go through Clip so that the stored value and the original are compared on the
    // same terms.
    EXPECT_EQ(std::string(Clip(rec.GetText("FBEZ"))), std::string(Clip(text)));
    EXPECT_EQ(std::string(Clip(rec.GetText("ZUSATZ"))), "Zeile 1\nZeile 2 \xE4");
  }
  file.Close();
}

TEST_F(DataToolsTest, ABadRowAddsNothingAndIsNamedWithItsLine) {
  // A file with one record already, so a rejected import can be shown to leave it unchanged.
  ASSERT_EQ(Import("mwst", "MWST,STEUNR\n7,alt\n"), 0);
  struct Case {
    std::string label;
    std::string csv;
    std::string message;  // the whole line on the error stream
  };
  const std::string lohn_head = "LOID,LBEZ,LOMON,LOHN,LOMIN\n";
  const std::string good = "LI1,gut,1,2,3\n";
  // 123456.00 needs 6 integer and 2 fractional digits, 8 in all, more than the 7 the field holds;
  // 2.345 has 3 fractional digits where 2 are allowed.
  const Case cases[] = {
      {"lohn", lohn_head + good + "LI2,zu wenig\n",
       "razazo: Zeile 3: 2 Werte, die Kopfzeile nennt 5 Felder; nichts übernommen\n"},
      {"lohn", lohn_head + good + good + "LI3," + std::string(51, 'x') + ",1,2,3\n",
       "razazo: Zeile 4: LBEZ '" + std::string(51, 'x') +
           "' ist zu lang (höchstens 50 Zeichen); nichts übernommen\n"},
      {"lohn", lohn_head + good + "LI2,Ωmega,1,2,3\n",
       "razazo: Zeile 3: LBEZ 'Ωmega' enthält Zeichen, die es in Windows-1252 nicht gibt; nichts "
       "übernommen\n"},
      {"lohn", lohn_head + good + "LI2,x,1,2,3,5\n",
       "razazo: Zeile 3: 6 Werte, die Kopfzeile nennt 5 Felder; nichts übernommen\n"},
      {"lohn", lohn_head + good + "LI2,x,zwölf,2,3\n",
       "razazo: Zeile 3: LOMON 'zwölf' ist keine Zahl; nichts übernommen\n"},
      {"lohn", lohn_head + good + "LI2,x,1,2.345,3\n",
       "razazo: Zeile 3: LOHN '2.345' hat mehr als 2 Nachkommastellen; nichts übernommen\n"},
      {"lohn", lohn_head + good + "LI2,x,1,123456.00,3\n",
       "razazo: Zeile 3: LOHN '123456.00' passt nicht in 7 Stellen; nichts übernommen\n"},
      {"lohn", lohn_head + good + "LI2,\"offen,1,2,3\n",
       "razazo: Zeile 3: Anführungszeichen nicht geschlossen; nichts übernommen\n"},
      {"lohn", "LOID,LOHNART\nLI1,x\n",
       "razazo: Zeile 1: lohn hat kein Feld 'LOHNART'; nichts übernommen\n"},
      {"lohn", "LOID,loh:loid\nLI1,x\n",
       "razazo: Zeile 1: das Feld LOID steht zweimal in der Kopfzeile; nichts übernommen\n"},
      {"auftrag", "AUFID,ADAT\nAI1,2026-12-12\nAI2,2026-02-30\n",
       "razazo: Zeile 3: ADAT '2026-02-30' ist kein gültiges Datum; nichts übernommen\n"},
      {"mwst", "MWST,STEUNR\n16,neu\n\"7\",\"doppelt\"\n",
       "razazo: Zeile 3: doppelter Wert im eindeutigen Schlüssel MWS:Keymwst; nichts "
       "übernommen\n"},
      {"mwst", "MWST,STEUNR\n16,a\n16,b\n",
       "razazo: Zeile 3: doppelter Wert im eindeutigen Schlüssel MWS:Keymwst; nichts "
       "übernommen\n"},
      {"lohn", "",
       "razazo: die CSV-Datei ist leer (die erste Zeile nennt die Felder); nichts "
       "übernommen\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    const RecordLayout& layout = *FindLayout(c.label);
    // The record count before the import, 0 when the file does not exist yet, so every case can
    // show that nothing was added.
    int64_t before = fs::exists(dir / (c.label + ".tps")) ? Records(layout) : 0;
    EXPECT_EQ(Import(c.label, c.csv), 1);
    EXPECT_EQ(err.str(), c.message);
    // A refused import writes nothing to out, not even a count.
    EXPECT_EQ(out.str(), "");
    if (fs::exists(dir / (c.label + ".tps"))) {
      EXPECT_EQ(Records(layout), before);
    }
  }
  // The quoted "7" row collided with the record stored before the loop, so uniqueness is checked
  // against stored records and not only within the CSV.
  ASSERT_EQ(Export("mwst"), 0);
  EXPECT_EQ(out.str(), "MWST,STEUNR\n7,alt\n");
}

// Values that only look like numbers, dates or texts are refused for what they are, naming the
// line and the field, and the value shortened where it is long.
TEST_F(DataToolsTest, ImportRefusesWhatIsNoValueOfItsFieldForWhatItIs) {
  struct Case {
    std::string label;
    std::string csv;
    std::string message;  // the whole line on the error stream
  };
  // Every error line of these cases ends in the same suffix.
  const std::string refused = "; nichts übernommen\n";
  const Case cases[] = {
      {"mwst", "MWST,STEUNR\nnan,a\n",
       "razazo: Zeile 2: MWST 'nan' ist keine endliche Zahl" + refused},
      {"mwst", "MWST,STEUNR\n7,a\nNaN,b\n",
       "razazo: Zeile 3: MWST 'NaN' ist keine endliche Zahl" + refused},
      {"mwst", "MWST,STEUNR\ninf,a\n",
       "razazo: Zeile 2: MWST 'inf' ist keine endliche Zahl" + refused},
      {"mwst", "MWST,STEUNR\n-Infinity,a\n",
       "razazo: Zeile 2: MWST '-Infinity' ist keine endliche Zahl" + refused},
      {"mwst", "MWST,STEUNR\n1e400,a\n",
       "razazo: Zeile 2: MWST '1e400' liegt außerhalb des Zahlenbereichs" + refused},
      {"mwst", "MWST,STEUNR\n0x10,a\n", "razazo: Zeile 2: MWST '0x10' ist keine Zahl" + refused},
      {"lohn", "LOID,LBEZ\nLI1,M\xFCller\n",
       "razazo: Zeile 2: LBEZ 'M\\xFCller' ist kein gültiges UTF-8" + refused},
      {"lohn", "LOID,LBEZ\nLI1,\xED\xA0\x80\n",
       "razazo: Zeile 2: LBEZ '\\xED\\xA0\\x80' ist kein gültiges UTF-8" + refused},
      {"lohn", "LOID,LBEZ\nLI1," + std::string(500, 'y') + "\n",
       "razazo: Zeile 2: LBEZ '" + std::string(60, 'y') + "…' ist zu lang (höchstens 50 Zeichen)" +
           refused},
      {"lohn", "LOID,L\xFF\n", "razazo: Zeile 1: lohn hat kein Feld 'L\\xFF'" + refused},
      {"auftrag", "AUFID,ADAT\nAI1,99999999999-01-01\n",
       "razazo: Zeile 2: ADAT '99999999999-01-01' ist kein Datum der Form JJJJ-MM-TT" + refused},
      {"auftrag", "AUFID,ADAT\nAI1,2026-01-01x\n",
       "razazo: Zeile 2: ADAT '2026-01-01x' ist kein Datum der Form JJJJ-MM-TT" + refused},
      {"auftrag", "AUFID,ADAT\nAI1,2026-01\n",
       "razazo: Zeile 2: ADAT '2026-01' ist kein Datum der Form JJJJ-MM-TT" + refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv.substr(0, 60));
    EXPECT_EQ(Import(c.label, c.csv), 1);
    EXPECT_EQ(err.str(), c.message);
    EXPECT_EQ(out.str(), "");
  }
  // None of the refused mwst imports left a record: either no file exists or it holds 0 records.
  EXPECT_FALSE(fs::exists(dir / "mwst.tps") && Records(MwstLayout()) != 0);
}

// NaN is equal to nothing, not even itself, so a unique key could take it twice: refused at
// the first; and 0 and -0 are one value.
TEST_F(DataToolsTest, AUniqueKeyNeverHoldsTwoEqualValues) {
  // NaN is refused at its first row as not finite, before any duplicate check could see the
  // second.
  EXPECT_EQ(Import("mwst", "MWST,STEUNR\nnan,a\nnan,b\n"), 1);
  EXPECT_EQ(err.str(), "razazo: Zeile 2: MWST 'nan' ist keine endliche Zahl; nichts übernommen\n");
  EXPECT_EQ(Import("mwst", "MWST,STEUNR\n0,a\n-0,b\n"), 1);
  EXPECT_EQ(err.str(),
            "razazo: Zeile 3: doppelter Wert im eindeutigen Schlüssel MWS:Keymwst; nichts "
            "übernommen\n");
  // 16 and 16.0 are one value too.
  EXPECT_EQ(Import("mwst", "MWST,STEUNR\n16,a\n16.0,b\n"), 1);
  EXPECT_NE(err.str().find("Zeile 3: doppelter Wert"), std::string::npos) << err.str();
}

TEST_F(DataToolsTest, UnknownFileOrKeyIsExplained) {
  // An unknown label is answered with the list of known labels.
  EXPECT_EQ(Export("kunde"), 1);
  EXPECT_EQ(err.str(),
            "razazo: unbekannte Datei 'kunde' (kalk, fremd, lohn, fixbe, fremneu, auftrag, akalk, "
            "text, mwst)\n");
  ASSERT_EQ(Import("lohn", kLohnCsv), 0);
  // An unknown key is answered with the keys the file has.
  EXPECT_EQ(Export("lohn", "LOH:Keyname"), 1);
  EXPECT_EQ(err.str(),
            "razazo: lohn hat keinen Schlüssel 'LOH:Keyname' (LOH:Keyloid, LOH:Keylbez)\n");
  // Exporting a known but missing file names it and does not create it.
  EXPECT_EQ(Export("text"), 1);
  EXPECT_EQ(err.str(), "razazo: die Datei text.tps fehlt\n");
  EXPECT_FALSE(fs::exists(dir / "text.tps"));
}

// --- Files changed by other tools, interrupted, or written by another station --------------------

void Sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

TEST_F(DataToolsTest, AnIndexMadeAnewInAnotherFormIsDamagedKeysForEveryCommand) {
  // Three ways to remake the index: an expression index under the old name, the same column under
  // a new name, and an added collation and column. Each must count as damaged.
  const char* const forms[] = {
      "DROP INDEX Keylbez; CREATE INDEX Keylbez ON records(upper(LBEZ))",
      "DROP INDEX Keylbez; CREATE INDEX lbez_neu ON records(U_LBEZ)",
      "DROP INDEX Keylbez; CREATE INDEX Keylbez ON records(U_LBEZ COLLATE NOCASE, recno)",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    // Removing the file first gives each form a new file with an intact index.
    fs::remove(dir / "lohn.tps");
    ASSERT_EQ(Import("lohn", kLohnCsv), 0) << err.str();
    ASSERT_EQ(Export("lohn", "LOH:Keylbez"), 0);
    const std::string before = out.str();
    Sql(dir / "lohn.tps", form);
    EXPECT_EQ(Check(), 1);
    EXPECT_EQ(Line("lohn"),
              "lohn.tps     SCHLÜSSEL BESCHÄDIGT, 3 Datensätze (razazo check --repair baut sie neu "
              "auf)");
    // Export refuses the damaged file with "Invalid Key File", and import refuses it while
    // pointing to the repair command.
    EXPECT_EQ(Export("lohn"), 1);
    EXPECT_NE(err.str().find("Invalid Key File"), std::string::npos) << err.str();
    EXPECT_EQ(Import("lohn", kLohnCsv), 1);
    EXPECT_NE(err.str().find("razazo check --repair"), std::string::npos) << err.str();
    EXPECT_EQ(Check(true), 0) << err.str();
    EXPECT_EQ(Line("lohn"), "lohn.tps     Schlüssel neu aufgebaut, 3 Datensätze");
    ASSERT_EQ(Export("lohn", "LOH:Keylbez"), 0);
    EXPECT_EQ(out.str(), before);
  }
}

TEST_F(DataToolsTest, AFileAnotherStationIsWritingIsInUseWithAnExitCodeOfItsOwn) {
  ASSERT_EQ(Import("lohn", kLohnCsv), 0);
  ASSERT_EQ(Import("mwst", "MWST,STEUNR\n19,1\n"), 0);
  // The busy wait is cut to 100 so the check gives up quickly on the locked file; the old value is
  // put back after the test.
  const int before = BusyWait();
  SetBusyWait(100);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "lohn.tps").c_str(), &other), SQLITE_OK);
  // BEGIN EXCLUSIVE on a second connection keeps lohn.tps locked until COMMIT.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // A locked file gives the exit code kCheckInUse, and the other files are still checked.
  EXPECT_EQ(Check(), kCheckInUse);
  EXPECT_EQ(Line("lohn"),
            "lohn.tps     IN BENUTZUNG: eine andere Station ändert die Datei gerade; "
            "später noch einmal prüfen");
  EXPECT_EQ(Line("mwst"), "mwst.tps     in Ordnung, 1 Datensatz");
  EXPECT_EQ(err.str(),
            "razazo: eine andere Station ändert gerade Dateien; später noch einmal prüfen\n");
  // A damaged file beside it still makes it 1.
  std::ofstream(dir / "kalk.tps", std::ios::binary) << "kein Datenbestand";
  // A damaged file outranks a busy one: the exit code is 1, not kCheckInUse.
  EXPECT_EQ(Check(), 1);
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  SetBusyWait(before);
  fs::remove(dir / "kalk.tps");
  EXPECT_EQ(Check(), 0);
}

TEST_F(DataToolsTest, CheckSaysWhenItTookBackAnImportKilledWhileCommitting) {
  ASSERT_EQ(Import("lohn", kLohnCsv), 0);
  std::string csv = "LOID,LBEZ\n";
  for (int i = 0; i < 300; ++i) csv += "NEU" + std::to_string(i) + ",neu\n";
  // The import dies at each of its writes in turn, until it dies in the middle of its commit
  // and leaves a journal to play back.
  bool interrupted = false;
  // Each round forks a child that is killed at its nth write; n grows until the kill leaves a
  // journal starting with the eight bytes compared below, at most 399 rounds.
  for (int n = 1; n < 400 && !interrupted; ++n) {
    pid_t pid = ::fork();
    if (pid == 0) {
      InjectWriteFault(n, WriteFault::kKillProcess);
      ::_exit(Import("lohn", csv));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child must have died by the injected kill, not finished the import.
    ASSERT_TRUE(WIFSIGNALED(status)) << n;
    std::ifstream in(dir / "lohn.tps-journal", std::ios::binary);
    char head[8] = {0};
    in.read(head, sizeof head);
    interrupted = in.gcount() == 8 && std::string(head, 8) == "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
  }
  ASSERT_TRUE(interrupted);
  // The first check plays back the journal, reports that it took back the interrupted change, and
  // keeps the original 3 records.
  EXPECT_EQ(Check(), 0) << err.str();
  EXPECT_EQ(Line("lohn"),
            "lohn.tps     in Ordnung, 3 Datensätze, unterbrochene Änderung zurückgenommen");
  // The second check finds no journal left and gives the plain report.
  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(Line("lohn"), "lohn.tps     in Ordnung, 3 Datensätze");
}

TEST_F(DataToolsTest, AnEmptyFileIsCalledEmptyAndImportFillsIt) {
  // A zero-byte file is reported as empty, not as damaged, with exit code 0.
  std::ofstream(dir / "lohn.tps", std::ios::binary).flush();
  EXPECT_EQ(Check(), 0) << err.str();
  EXPECT_EQ(Line("lohn"), "lohn.tps     leer (0 Bytes, wird beim ersten Öffnen angelegt)");
  ASSERT_EQ(Import("lohn", kLohnCsv), 0) << err.str();
  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(Line("lohn"), "lohn.tps     in Ordnung, 3 Datensätze");
}

TEST_F(DataToolsTest, ADamagedMainDatabaseIsNamedAndMadeAnewUnlessAChangeIsPending) {
  ASSERT_EQ(Import("lohn", kLohnCsv), 0);
  ASSERT_EQ(Import("mwst", "MWST,STEUNR\n19,1\n"), 0);
  const std::string junk(5000, '#');
  // 5000 '#' bytes replace the main database.
  std::ofstream(dir / ".razazo.db", std::ios::binary) << junk;
  EXPECT_EQ(Check(), 1);
  EXPECT_NE(out.str().find(".razazo.db   BESCHÄDIGT: sie enthält keine Daten"), std::string::npos)
      << out.str();
  // While .razazo.db is damaged, the data files are left unchecked and are neither called unusable
  // nor named on err.
  EXPECT_EQ(Line("lohn"), "lohn.tps     nicht geprüft, solange .razazo.db beschädigt ist");
  EXPECT_EQ(out.str().find("UNBRAUCHBAR"), std::string::npos) << out.str();
  EXPECT_NE(err.str().find(".razazo.db"), std::string::npos);
  EXPECT_EQ(err.str().find("lohn.tps"), std::string::npos) << err.str();

  // An interrupted change over several files would lose its way back: left alone.
  std::ofstream(dir / ".razazo.db-mj0A1B2C3D", std::ios::binary) << "offen";
  EXPECT_EQ(Check(true), 1);
  EXPECT_NE(out.str().find("nicht neu angelegt: eine unterbrochene Änderung steht noch aus "
                           "(.razazo.db-mj0A1B2C3D)"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(ReadFileBytes(dir / ".razazo.db"), junk);

  fs::remove(dir / ".razazo.db-mj0A1B2C3D");
  // A journal whose transaction never came to its commit changed nothing: no reason to wait.
  std::ofstream(dir / "lohn.tps-journal", std::ios::binary) << std::string(512, '\0');
  // The repair recreates the main database, and both data files are then checked as in order.
  EXPECT_EQ(Check(true), 0) << err.str();
  EXPECT_NE(out.str().find(".razazo.db   war beschädigt, neu angelegt"), std::string::npos)
      << out.str();
  EXPECT_EQ(Line("lohn"), "lohn.tps     in Ordnung, 3 Datensätze");
  EXPECT_EQ(Line("mwst"), "mwst.tps     in Ordnung, 1 Datensatz");
}

TEST_F(DataToolsTest, RepairMakesAFileWithADamagedIndexPageAnewFromItsRecords) {
  // 400 rows make the Keylbez index span several pages, so its root page is an interior page of
  // real size.
  std::string csv = "LOID,LBEZ,LOMON,LOHN,LOMIN\n";
  for (int i = 0; i < 400; ++i)
    csv += "LI" + std::to_string(i) + "," + std::string(40, 'a' + i % 26) + ",1,2,3\n";
  ASSERT_EQ(Import("lohn", csv), 0) << err.str();
  ASSERT_EQ(Export("lohn", "LOH:Keylbez"), 0);
  const std::string before = out.str();
  int root = 0;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "lohn.tps").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // The root page number of the Keylbez index comes from sqlite_master.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'Keylbez'",
                                 -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    root = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  {
    std::fstream f(dir / "lohn.tps", std::ios::in | std::ios::out | std::ios::binary);
    // Pages are numbered from 1, so page root starts at (root - 1) * 4096; root 5 gives offset
    // 16384.
    f.seekp(static_cast<std::streamoff>(root - 1) * 4096);
    std::string junk;
    for (int i = 0; i < 100; ++i) junk += "\x0DZZZZZZZZZZZZZZZZZZ";
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  // A plain check names the file as having faulty pages and points to the rebuild.
  EXPECT_EQ(Check(), 1);
  EXPECT_EQ(Line("lohn"),
            "lohn.tps     BESCHÄDIGT: die Prüfung findet fehlerhafte Seiten (razazo check "
            "--repair baut die Datei aus ihren Datensätzen neu auf)");
  // Repair rebuilds the whole file from its records; all 400 remain and the key-order export
  // equals the one taken before the damage.
  EXPECT_EQ(Check(true), 0) << err.str();
  EXPECT_EQ(Line("lohn"),
            "lohn.tps     aus den Datensätzen neu aufgebaut (fehlerhafte Seiten entfernt), 400 "
            "Datensätze");
  EXPECT_EQ(Check(), 0);
  ASSERT_EQ(Export("lohn", "LOH:Keylbez"), 0);
  EXPECT_EQ(out.str(), before);
}

}  // namespace
}  // namespace razazo
