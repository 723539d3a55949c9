/*
 * Exercises the data-file driver end to end: creating and opening files, adding, reading, changing
 * and deleting records, key order for Windows-1252 text, positions, holds, transactions, and what
 * a later Open finds after failed writes or killed processes. Each test runs in its own scratch
 * working directory as runtime thread 1. Files are checked from outside by opening them directly
 * with SQLite, as another tool or station would. Forked child processes act as second stations,
 * talk to the parent over pipe pairs, or are killed at a chosen write through InjectWriteFault.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/file_driver.h"
#include "platform/runtime_thread.h"
#include "tests/support/driver_fault.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

using namespace decl;
namespace fs = std::filesystem;

// A small file with every kind of key the data files use: a case-insensitive text key, a
// two-component key, a unique numeric key and a decimal key.
const RecordLayout& Person() {
  // The kKey constants below follow the order of this key list, so kKeyName is KeyName and kKeyNr
  // is KeyNr. Text fields are 20 wide, which is why texts read back through a buffer come padded
  // with blanks to 20 characters.
  static const RecordLayout layout("person", "PER",
                                   {{"NAME", String(20)},
                                    {"ORT", String(20)},
                                    {"BETRAG", Dec(7, 2)},
                                    {"MENGE", Real()},
                                    {"FAKTOR", SReal()},
                                    {"DATUM", Date()},
                                    {"NR", Long()}},
                                   {{"KeyName", {"NAME"}},
                                    {"KeyOrtName", {"ORT", "NAME"}},
                                    {"KeyNr", {"NR"}, true, true, false},
                                    {"KeyBetrag", {"BETRAG"}}});
  return layout;
}
// Indexes into Person's key list; the fourth key, KeyBetrag, is not addressed by index in these
// tests.
constexpr int kKeyName = 0, kKeyOrtName = 1, kKeyNr = 2;

// The same fields under another label: a copy of one file serves as the other.
const RecordLayout& PersonCopy() {
  // Built from Person() so both share the fields; CopyRemoveAndExists opens a copy of person.tps
  // through it as kunde.tps.
  static const RecordLayout layout(Person(), "kunde", "KUN", {});
  return layout;
}

// A second file for transactions over several files.
const RecordLayout& Posten() {
  static const RecordLayout layout("posten", "POS", {{"TEXT", String(30)}, {"NR", Long()}},
                                   {{"KeyNr", {"NR"}}});
  return layout;
}

// Binary mode writes the bytes exactly as given, with no newline translation; used to plant empty,
// foreign or damaged files.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Runs each test in an empty working directory of its own.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh scratch directory makes relative names such as person.tps refer to this test's files
    // only. Thread 1 is selected because error state is kept per runtime thread, and one test
    // switches threads.
    dir_.emplace("driver_test_");
    SetCurrentThread(1);
  }
  void TearDown() override { dir_.reset(); }

  // Creates and opens a file; fails the test on any error.
  void OpenNew(DataFile& f) {
    // The first Open must report a missing file, so a file already there fails the test; a
    // zero-byte file also counts as missing. Since these are fatal gtest assertions in a void
    // helper, a failure returns only from OpenNew and the calling test carries on.
    ASSERT_EQ(f.Open(), kErrFileNotFound);
    ASSERT_EQ(f.Create(), kErrNone) << FILEERRORMSG();
    ASSERT_EQ(f.Open(), kErrNone) << FILEERRORMSG();
  }

  static void AddPerson(DataFile& f, RecordBuffer& r, const std::string& name,
                        const std::string& ort, int nr, double betrag = 0) {
    // Cleared first so fields of the previous record do not carry over; BETRAG is set through a
    // real into the decimal field.
    r.Clear();
    r.SetText("NAME", name);
    r.SetText("ORT", ort);
    r.Set("NR", Value::Long(nr));
    r.Set("BETRAG", Value::Real(betrag));
    ASSERT_EQ(f.Add(), kErrNone) << ERROR() << " " << FILEERRORMSG();
  }

  // Numbers of the records met reading forwards (or backwards) to the end.
  static std::vector<int> ReadAll(DataFile& f, RecordBuffer& r, bool backwards = false) {
    std::vector<int> nrs;
    // The loop stops at the first non-zero code; checking that it was kErrNoRecords keeps a read
    // error from passing as the end of the file.
    while ((backwards ? f.Previous() : f.Next()) == kErrNone)
      nrs.push_back(static_cast<int>(r.Get("NR").AsLong()));
    EXPECT_EQ(ERRCODE(), kErrNoRecords);
    return nrs;
  }

  std::optional<ScratchWorkDir> dir_;
};

TEST_F(DriverTest, MissingFileIsCreatedEmptyAndKeepsRecordsAcrossOpens) {
  RecordBuffer r(Person());
  {
    DataFile f(Person(), r);
    EXPECT_FALSE(FileExists("person.tps"));
    OpenNew(f);
    EXPECT_EQ(f.Records(), 0);
    AddPerson(f, r, "Meier", "Köln", 1);
    AddPerson(f, r, "Schulz", "Bonn", 2);
    EXPECT_EQ(f.Open(), kErrAlreadyOpen);
    EXPECT_EQ(f.Close(), kErrNone);
  }
  EXPECT_TRUE(FileExists("person.tps"));
  DataFile f(Person(), r);
  ASSERT_EQ(f.Open(), kErrNone);
  EXPECT_EQ(f.Records(), 2);
  EXPECT_GT(f.Bytes(), 0);
  // Record order returns the records in the order they were added.
  EXPECT_EQ(f.SetRecordOrder(), kErrNone);
  EXPECT_EQ(ReadAll(f, r), (std::vector<int>{1, 2}));
}

TEST_F(DriverTest, CreateFinishesAnEmptyFileAndNeverEmptiesOneWithRecords) {
  // OpenNew still sees this zero-byte file as not found, and Create completes it.
  WriteBytes("person.tps", "");  // what a creation cut short leaves behind
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  AddPerson(f, r, "Meier", "", 1);
  f.Close();
  std::string before = ReadFileBytes("person.tps");
  // Create on a closed file that holds a record is refused with kErrDriver and leaves the bytes as
  // they were; on an open file it reports kErrAlreadyOpen.
  EXPECT_EQ(f.Create(), kErrDriver);
  EXPECT_EQ(ReadFileBytes("person.tps"), before);
  ASSERT_EQ(f.Open(), kErrNone);
  EXPECT_EQ(f.Create(), kErrAlreadyOpen);
  EXPECT_EQ(f.Records(), 1);
}

TEST_F(DriverTest, TextsWithUmlautsSurviveByteExactlyAndStayReadableForTools) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  // Windows-1252 bytes: umlauts, sharp s, euro sign, the undefined bytes and inner blanks.
  const std::vector<std::string> names = {
      "M\xfc"
      "ller",
      "\xc4pfel \xd6l \xdc"
      "ber",
      "Stra\xdf"
      "e \x80",
      "\x81\x8d\x8f\x90\x9d",
      " zwei  Blanks",
      std::string(20, '\xff')};
  // Each name fits the 20-byte field, and the last one fills it, so it gets no padding. The
  // literals are split so that a hex escape such as \xdc does not swallow following letters that
  // are hex digits, as in "ber".
  for (size_t i = 0; i < names.size(); ++i) AddPerson(f, r, names[i], "", static_cast<int>(i));
  ASSERT_EQ(f.Close(), kErrNone);
  ASSERT_EQ(f.Open(), kErrNone);
  for (size_t i = 0; i < names.size(); ++i) {
    r.Clear();
    r.Set("NR", Value::Long(static_cast<int>(i)));
    ASSERT_EQ(f.Get(kKeyNr), kErrNone);
    // Read back through the buffer, every text is padded with blanks to 20 bytes.
    std::string expected = names[i] + std::string(20 - names[i].size(), ' ');
    EXPECT_EQ(r.GetText("NAME"), expected);
  }
  f.Close();
  // Another tool sees the code page's bytes, without the padding.
  sqlite3* db = nullptr;
  // A read-only SQLite connection shows what another tool sees in the records table.
  ASSERT_EQ(sqlite3_open_v2("person.tps", &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // CAST AS BLOB returns the stored bytes unconverted. ORDER BY NR matches the order of names,
  // since NR was set to the index i.
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT CAST(NAME AS BLOB) FROM records ORDER BY NR", -1, &s, nullptr),
      SQLITE_OK);
  for (const std::string& name : names) {
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    std::string stored(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                       sqlite3_column_bytes(s, 0));
    // The stored column holds the name as Clip gives it, without the padding that reading through
    // the buffer adds.
    EXPECT_EQ(stored, std::string(Clip(name)));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_F(DriverTest, NumbersAndDatesRoundTrip) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  struct Case {
    const char* betrag;
    double menge;
    float faktor;
    int datum;
    int nr;
  };
  // BETRAG is given as text and parsed to a Decimal; -99999.99 fills Dec(7, 2), with seven digits,
  // two of them after the point. FAKTOR is a float for the single-precision field. The NR values
  // are distinct so KeyNr finds each row, including -2147483647.
  const Case cases[] = {
      {"0.00", 0, 0, 0, 1},
      {"12345.67", 19.63495625, 1.4f, 80000, 2},
      {"-99999.99", -1e-300, -3.25f, 1, 3},
      {"0.01", 1e300, 0.1f, 2958465, -2147483647},
  };
  for (const Case& c : cases) {
    r.Clear();
    r.Set("BETRAG", Value::Dec(*Decimal::Parse(c.betrag)));
    r.SetReal("MENGE", c.menge);
    r.SetReal("FAKTOR", c.faktor);
    r.Set("DATUM", Value::Long(c.datum));
    r.Set("NR", Value::Long(c.nr));
    ASSERT_EQ(f.Add(), kErrNone);
  }
  f.Close();
  ASSERT_EQ(f.Open(), kErrNone);
  for (const Case& c : cases) {
    r.Clear();
    r.Set("NR", Value::Long(c.nr));
    ASSERT_EQ(f.Get(kKeyNr), kErrNone);
    // BETRAG is compared as two-place text, so the zero case must format as "0.00".
    EXPECT_EQ(r.Get("BETRAG").AsDecimal().ToFixed(2), c.betrag);
    EXPECT_EQ(r.GetReal("MENGE"), c.menge);
    // FAKTOR comes back as a double; cast to float it must equal the float written, for example
    // 0.1f, which as a double is not exactly 0.1.
    EXPECT_EQ(static_cast<float>(r.GetReal("FAKTOR")), c.faktor);
    EXPECT_EQ(r.Get("DATUM").AsLong(), c.datum);
  }
  // What a failed computation may leave in a number: kept as it was, not refused.
  r.Clear();
  r.SetReal("MENGE", std::nan(""));
  r.SetReal("FAKTOR", -std::numeric_limits<double>::infinity());
  r.Set("NR", Value::Long(99));
  ASSERT_EQ(f.Add(), kErrNone) << FILEERRORMSG();
  r.Clear();
  r.Set("NR", Value::Long(99));
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  // NaN is checked with isnan because it never compares equal.
  EXPECT_TRUE(std::isnan(r.GetReal("MENGE")));
  EXPECT_EQ(r.GetReal("FAKTOR"), -std::numeric_limits<double>::infinity());
}

TEST_F(DriverTest, KeyOrderIgnoresCaseKnowsUmlautsAndKeepsEqualValuesInOrderAdded) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  // nr: name
  AddPerson(f, r, "\xe4rger", "", 1);  // ärger
  AddPerson(f, r, "Bach", "", 2);
  AddPerson(f, r, "\xc4RGER", "", 3);  // ÄRGER: equal to ärger, added later
  AddPerson(f, r, "apfel", "", 4);
  AddPerson(f, r, "Zander", "", 5);
  AddPerson(f, r, "BACH", "", 6);
  AddPerson(f, r, "", "", 7);
  // Expected order: the blank name first, then apfel (4), then ärger (1) and ÄRGER (3) as equal
  // keys in the order added, then Bach (2) and BACH (6), then Zander (5).
  ASSERT_EQ(f.Set(kKeyName), kErrNone);
  // Blank first; Ä with A, after apfel.
  EXPECT_EQ(ReadAll(f, r), (std::vector<int>{7, 4, 1, 3, 2, 6, 5}));
  // Set again before reading backwards: Previous then starts at the last record, and the order is
  // the exact reverse, ties included.
  ASSERT_EQ(f.Set(kKeyName), kErrNone);
  EXPECT_EQ(ReadAll(f, r, true), (std::vector<int>{5, 6, 2, 3, 1, 4, 7}));
  // GET by key is case-insensitive too and finds the first of equal values.
  r.Clear();
  r.SetText("NAME", "\xe4RGER");
  // "äRGER" equals both ärger and ÄRGER ignoring case; GET returns NR 1, the one added first.
  ASSERT_EQ(f.Get(kKeyName), kErrNone);
  EXPECT_EQ(r.Get("NR").AsLong(), 1);
  r.SetText("NAME", "Nobody");
  // A failed GET leaves the typed name in the buffer, padded to 20.
  EXPECT_EQ(f.Get(kKeyName), kErrNoRecords);
  EXPECT_EQ(r.GetText("NAME"), "Nobody              ");
}

// A German dictionary order: umlauts and accents with their base letter, ß as ss; a text with
// an umlaut after the same text without.
TEST_F(DriverTest, CaseInsensitiveKeysSortAsAGermanDictionary) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  // Literals are written in UTF-8 for readability and converted to the Windows-1252 bytes the file
  // stores.
  auto cp1252 = [](std::vector<std::string> utf8) {
    for (std::string& t : utf8) t = Utf8ToCp1252(t);
    return utf8;
  };
  const std::vector<std::string> added =
      cp1252({"Zwerg", "Äpfel", "Apfel", "Apfelbaum", "Öl", "Ofen", "Straße", "Strasse", "Strauß",
              "Übel", "Uhr", "éclair", "Ende", "äpfel"});
  for (size_t i = 0; i < added.size(); ++i)
    AddPerson(f, r, added[i].c_str(), "", static_cast<int>(i) + 1);
  ASSERT_EQ(f.Set(kKeyName), kErrNone);
  std::vector<std::string> order;
  for (int nr : ReadAll(f, r)) order.push_back(added[nr - 1]);
  // Äpfel and äpfel are one key text, kept in the order added.
  const std::vector<std::string> expected =
      cp1252({"Apfel", "Äpfel", "äpfel", "Apfelbaum", "éclair", "Ende", "Ofen", "Öl", "Strasse",
              "Straße", "Strauß", "Übel", "Uhr", "Zwerg"});
  // Ä groups with A, but Apfel precedes Äpfel. ß counts as ss, so Strasse, Straße and Strauß
  // follow in that order. éclair sorts among the E.
  EXPECT_EQ(order, expected);

  // found and set_at use the numbering of added: 2 is Äpfel, 3 Apfel, 6 Ofen, 8 Strasse, 10 Übel.
  // GET needs a key text equal apart from case, so "apfel" finds Apfel and not Äpfel. SetAtKey
  // positions at the first record not less than the typed value.
  struct Lookup {
    const char* typed;
    int found;   // nr of the record GET finds, 0 for none
    int set_at;  // nr of the first record SET at the typed value reads
  } lookups[] = {
      {"\xE4PFEL", 2, 2},  // äPFEL is ÄPFEL
      {"apfel", 3, 3},     // an Apfel is no Äpfel
      {"\xC4", 0, 3},      // Ä positions among the A
      {"\xF6", 0, 6},      // ö among the O: from Ofen on
      {"\xDF", 0, 8},      // ß as SS: from Strasse on
      {"stra\xDF", 0, 8},  // STRASS: from Strasse on, Straße after it
      {"\xFC", 0, 10},     // ü among the U: from Übel on
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.typed);
    // The buffer is cleared and the value typed again before SetAtKey, since the GET may have
    // loaded a record into it.
    r.Clear();
    r.SetText("NAME", l.typed);
    int got = f.Get(kKeyName);
    if (l.found) {
      ASSERT_EQ(got, kErrNone);
      EXPECT_EQ(r.Get("NR").AsLong(), l.found);
    } else {
      EXPECT_EQ(got, kErrNoRecords);
    }
    r.Clear();
    r.SetText("NAME", l.typed);
    ASSERT_EQ(f.SetAtKey(kKeyName), kErrNone);
    ASSERT_EQ(f.Next(), kErrNone);
    EXPECT_EQ(r.Get("NR").AsLong(), l.set_at);
  }
}

// Files whose keys were kept in plain code order (umlauts after Z) are not read by a key of
// today's order, which would miss their records: BUILD converts them.
TEST_F(DriverTest, KeysOfAnOlderOrderGive46UntilBuilt) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  AddPerson(f, r, "Zander", "", 1);
  AddPerson(f, r, "\xC4rger", "K\xF6ln", 2);
  AddPerson(f, r, "Adler", "", 3);
  f.Close();
  {
    // As an older version wrote it: upper-cased companions, no key order noted.
    sqlite3* db = nullptr;
    // A separate connection deletes the keyorder entry from razazo_file and rewrites the U_NAME
    // and U_ORT companion columns; record 2 gets its companions as byte literals.
    ASSERT_EQ(sqlite3_open("person.tps", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DELETE FROM razazo_file WHERE name='keyorder'; "
                           "UPDATE records SET U_NAME=upper(NAME), U_ORT=upper(ORT) WHERE NR<>2; "
                           "UPDATE records SET U_NAME=X'C4524745' || 'R', U_ORT='K' || X'D6' || "
                           "'LN' WHERE NR=2",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // With the keyorder entry gone and a case-insensitive key present, Open reports kErrKeysInvalid,
  // sets KeyOrderOutdated, and Set stays refused until Build.
  EXPECT_EQ(f.Open(), kErrKeysInvalid);
  EXPECT_TRUE(f.KeyOrderOutdated());
  EXPECT_EQ(f.Set(kKeyName), kErrKeysInvalid);
  ASSERT_EQ(f.Build(), kErrNone) << FILEERRORMSG();
  EXPECT_FALSE(f.KeyOrderOutdated());
  ASSERT_EQ(f.Set(kKeyName), kErrNone);
  // After Build, Ärger sorts with the A: Adler (3), Ärger (2), Zander (1).
  EXPECT_EQ(ReadAll(f, r), (std::vector<int>{3, 2, 1}));
  r.Clear();
  r.SetText("NAME", "\xE4rger");
  ASSERT_EQ(f.Get(kKeyName), kErrNone);
  EXPECT_EQ(r.Get("NR").AsLong(), 2);
  f.Close();
  // Build records the order, so a later Open no longer reports it as outdated.
  EXPECT_EQ(f.Open(), kErrNone);
  EXPECT_FALSE(f.KeyOrderOutdated());
  f.Close();

  // A file without case-insensitive keys has no order to keep.
  RecordBuffer p(Posten());
  DataFile posten(Posten(), p);
  OpenNew(posten);
  posten.Close();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("posten.tps", &db), SQLITE_OK);
    // Posten has only the numeric KeyNr, so a missing keyorder entry does not stop its Open.
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM razazo_file WHERE name='keyorder'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_EQ(posten.Open(), kErrNone);
}

TEST_F(DriverTest, SetAtKeyValuesStartsAtTheFirstNotLessOrTheLastNotGreater) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  // Under KeyOrtName (ORT, then NAME) the records sort as Bonn/A 1, Bonn/B 2 and 3, Essen/A 4,
  // Essen/C 5.
  AddPerson(f, r, "A", "Bonn", 1);
  AddPerson(f, r, "B", "Bonn", 2);
  AddPerson(f, r, "B", "Bonn", 3);
  AddPerson(f, r, "A", "Essen", 4);
  AddPerson(f, r, "C", "Essen", 5);
  struct Case {
    const char* ort;
    const char* name;
    std::vector<int> forwards;
    std::vector<int> backwards;
  };
  // Forwards reading starts at the first record not less than the typed pair, backwards at the
  // last one not greater. For Bonn/AA that is 2 forwards and 1 backwards. Nothing sorts before
  // Bonn with a blank name, so its backwards list is empty. Zell is past every record, so its
  // forwards list is empty. Lower-case bonn/b behaves like Bonn/B.
  const Case cases[] = {
      {"Bonn", "B", {2, 3, 4, 5}, {3, 2, 1}}, {"bonn", "b", {2, 3, 4, 5}, {3, 2, 1}},
      {"Bonn", "AA", {2, 3, 4, 5}, {1}},      {"Bonn", "", {1, 2, 3, 4, 5}, {}},
      {"Essen", "C", {5}, {5, 4, 3, 2, 1}},   {"Zell", "", {}, {5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ort) + "/" + c.name);
    // Typed again before each read, because ReadAll leaves the last record read in the buffer.
    r.Clear();
    r.SetText("ORT", c.ort);
    r.SetText("NAME", c.name);
    ASSERT_EQ(f.SetAtKey(kKeyOrtName), kErrNone);
    EXPECT_EQ(ReadAll(f, r), c.forwards);
    r.Clear();
    r.SetText("ORT", c.ort);
    r.SetText("NAME", c.name);
    ASSERT_EQ(f.SetAtKey(kKeyOrtName), kErrNone);
    EXPECT_EQ(ReadAll(f, r, true), c.backwards);
  }
}

TEST_F(DriverTest, ReadingInsideALongRunOfEqualValuesStaysInOrderAcrossBatches) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  ASSERT_EQ(Logout(1, {&f}), kErrNone);
  // Every thousandth record is named Anders, so 3 of the 3000 fall outside the Gleich run, leaving
  // 2997.
  for (int i = 1; i <= 3000; ++i) AddPerson(f, r, i % 1000 == 0 ? "Anders" : "Gleich", "Ort", i);
  ASSERT_EQ(Commit(), kErrNone);
  r.Clear();
  r.SetText("NAME", "Gleich");
  ASSERT_EQ(f.SetAtKey(kKeyName), kErrNone);
  std::vector<int> got = ReadAll(f, r);
  ASSERT_EQ(got.size(), 2997u);
  // Within equal key values records come in the order added, which here is ascending NR.
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  // Back from the middle of the run.
  r.Clear();
  r.SetText("NAME", "Gleich");
  // The second argument picks a start inside the run of equal values; reading backwards from there
  // meets NR 1500 first, then 1499.
  ASSERT_EQ(f.SetAtKey(kKeyName, 1500), kErrNone);
  ASSERT_EQ(f.Previous(), kErrNone);
  EXPECT_EQ(r.Get("NR").AsLong(), 1500);
  ASSERT_EQ(f.Previous(), kErrNone);
  EXPECT_EQ(r.Get("NR").AsLong(), 1499);
}

TEST_F(DriverTest, ReadingOnSeesWritesMadeMeanwhile) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  for (int i = 1; i <= 5; ++i)
    AddPerson(f, r, std::string(1, static_cast<char>('A' + 2 * i)), "", i);  // C E G I K
  ASSERT_EQ(f.Set(kKeyName), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);  // C
  AddPerson(f, r, "D", "", 6);
  r.Clear();
  r.Set("NR", Value::Long(3));
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  // The GET of NR 3 loads G, so this Delete removes G.
  ASSERT_EQ(f.Delete(), kErrNone);  // G
  r.SetText("NAME", "C");
  // Only the key field counts: NAME is set to C while the rest of the buffer still holds G's
  // fields. Reading on meets D, added after C was read, and skips G, which was deleted.
  ASSERT_EQ(f.SetAtKey(kKeyName, 1), kErrNone);
  EXPECT_EQ(ReadAll(f, r), (std::vector<int>{1, 6, 2, 4, 5}));
}

TEST_F(DriverTest, ChangingEachRecordWhileReadingVisitsEachOnce) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  ASSERT_EQ(Logout(1, {&f}), kErrNone);
  for (int i = 1; i <= 300; ++i) AddPerson(f, r, "N" + std::to_string(1000 + i), "", i);
  ASSERT_EQ(Commit(), kErrNone);
  // Once a field outside the key, once the key itself (moved before every record not yet read).
  for (const char* field : {"ORT", "NAME"}) {
    SCOPED_TRACE(field);
    ASSERT_EQ(f.Set(kKeyName), kErrNone);
    std::vector<int> seen;
    while (f.Next() == kErrNone) {
      seen.push_back(static_cast<int>(r.Get("NR").AsLong()));
      // The text is clipped before prefixing "A", since it comes back padded to 20 and the prefix
      // would not fit otherwise. On the NAME pass this moves each record ahead of all unread ones
      // (AN1001 before N1002), and it must not be read again.
      r.SetText(field, std::string("A") + std::string(Clip(r.GetText(field))));
      ASSERT_EQ(f.Put(), kErrNone);
    }
    EXPECT_EQ(ERRCODE(), kErrNoRecords);
    // Sorted because only coverage is checked: each of 1 to 300 exactly once.
    std::sort(seen.begin(), seen.end());
    std::vector<int> all(300);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(seen, all);
  }
}

TEST_F(DriverTest, PositionAndResetComeBackToTheRecordOrToTheNextOneIfItIsGone) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  for (int i = 1; i <= 6; ++i) AddPerson(f, r, "N" + std::to_string(i), "", i);
  ASSERT_EQ(f.Set(kKeyName), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);  // N3
  // pos marks N3, the record just read.
  std::string pos = f.Position();
  ASSERT_FALSE(pos.empty());
  ASSERT_EQ(f.Next(), kErrNone);
  r.SetText("NAME", "changed in the buffer");
  // Reset returns to the saved position whatever the buffer holds, so the next Next reads N3
  // again.
  ASSERT_EQ(f.Reset(pos), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);
  EXPECT_EQ(r.Get("NR").AsLong(), 3);
  ASSERT_EQ(f.Reget(pos), kErrNone);
  EXPECT_EQ(r.Get("NR").AsLong(), 3);
  ASSERT_EQ(f.Delete(), kErrNone);
  // After the delete, Reget gives kErrNoRecords, but Reset to the same position still works: it
  // places reading between N2 and N4.
  EXPECT_EQ(f.Reget(pos), kErrNoRecords);
  ASSERT_EQ(f.Reset(pos), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);
  EXPECT_EQ(r.Get("NR").AsLong(), 4);
  ASSERT_EQ(f.Reset(pos), kErrNone);
  ASSERT_EQ(f.Previous(), kErrNone);
  EXPECT_EQ(r.Get("NR").AsLong(), 2);
  // A position string the driver did not produce is refused with kErrDriver.
  EXPECT_EQ(f.Reset("nonsense"), kErrDriver);
  // The position of a record just added or changed is where it is stored, not where reading was.
  AddPerson(f, r, "N0", "", 10);
  std::string added = f.Position();
  // The buffer holds N0, just added; renaming it N55 moves it between N5 and N6 in key order.
  r.SetText("NAME", "N55");
  ASSERT_EQ(f.Put(), kErrNone);
  std::string changed = f.Position();
  ASSERT_EQ(f.Reset(added), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);
  EXPECT_EQ(r.GetText("NAME"), "N1                  ");  // N0 is gone from there: the next one
  ASSERT_EQ(f.Reset(changed), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);
  EXPECT_EQ(r.GetText("NAME"), "N55                 ");
  ASSERT_EQ(f.Previous(), kErrNone);
  // Previous from just after N55 gives N5, so the saved position is N55's new place in key order.
  EXPECT_EQ(r.GetText("NAME"), "N5                  ");
}

TEST_F(DriverTest, UniqueKeyRefusesDuplicatesOnAddAndPut) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  AddPerson(f, r, "Eins", "", 1);
  AddPerson(f, r, "Zwei", "", 2);
  r.Clear();
  r.SetText("NAME", "Noch eine Eins");
  r.Set("NR", Value::Long(1));
  // Duplicate checks the buffer's values without writing: NR 1 clashes on KeyNr, while KeyName
  // reports no clash.
  EXPECT_TRUE(f.Duplicate(kKeyNr));
  EXPECT_FALSE(f.Duplicate(kKeyName));
  EXPECT_EQ(f.Add(), kErrDuplicateKey);
  EXPECT_EQ(f.Records(), 2);
  r.Set("NR", Value::Long(2));
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  EXPECT_FALSE(f.Duplicate());  // the record itself is no duplicate
  r.Set("NR", Value::Long(1));
  // Changing record 2's NR to 1 is refused like the add, and the GET below shows the record
  // unchanged.
  EXPECT_EQ(f.Put(), kErrDuplicateKey);
  r.Set("NR", Value::Long(2));
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  EXPECT_EQ(r.GetText("NAME"), "Zwei                ");
}

TEST_F(DriverTest, ARowReadWithSqlOverTheSharedConnectionCanBeChangedThroughTheFile) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  AddPerson(f, r, "m\xfcller", "Bonn", 1);
  AddPerson(f, r, "Schulz", "Essen", 2);
  // name is the field index that the column helpers below map to table column names.
  const int name = Person().FieldIndex("NAME");
  EXPECT_EQ(f.ColumnName(name), "NAME");
  EXPECT_EQ(f.UpperColumnName(name), "U_NAME");
  // NR has no companion column, so UpperColumnName is empty.
  EXPECT_EQ(f.UpperColumnName(Person().FieldIndex("NR")), "");
  // Component 1 of KeyOrtName, counting from 0, is NAME, whose key column is its companion U_NAME.
  EXPECT_EQ(f.KeyColumnName(kKeyOrtName, 1), "U_NAME");
  EXPECT_EQ(f.IndexName(kKeyOrtName), "KeyOrtName");
  // A case-insensitive filter on the companion column (the key text), with the value bound.
  std::string sql = "SELECT " + f.RowSelectList() + " FROM \"" + f.SchemaAlias() + "\".\"" +
                    DataFile::TableName() + "\" WHERE \"" + f.UpperColumnName(name) + "\" = ?1";
  sqlite3_stmt* s = nullptr;
  // The statement runs on the shared DataConnection(), where the file is addressed by its schema
  // alias. RowSelectList supplies the columns that LoadRow reads.
  ASSERT_EQ(sqlite3_prepare_v2(DataConnection(), sql.c_str(), -1, &s, nullptr), SQLITE_OK);
  // The typed value is turned into key text like the companion column, so "MüLLER" matches the
  // stored "müller".
  std::string key = Cp1252KeyText(std::string_view("M\xfcLLER"));
  sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  r.Clear();
  // LoadRow must run while s is on the row, before finalize. It makes that row the file's current
  // record, so Put changes it and Next reads on from it.
  f.LoadRow(s);
  sqlite3_finalize(s);
  EXPECT_EQ(r.Get("NR").AsLong(), 1);
  EXPECT_EQ(r.GetText("NAME"), "m\xfcller              ");
  r.SetText("ORT", "K\xf6ln");
  ASSERT_EQ(f.Put(), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);  // reading on from the row handed over, in record order
  EXPECT_EQ(r.Get("NR").AsLong(), 2);
  r.Set("NR", Value::Long(1));
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  EXPECT_EQ(r.GetText("ORT"), "K\xf6ln                ");
}

TEST_F(DriverTest, ARowKeptAndHandedOverLaterIsCheckedAgainstTheVersionItWasReadWith) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  for (int i = 1; i <= 3; ++i) AddPerson(f, r, "N" + std::to_string(i), "Ulm", i);
  // A page of rows read with SQL and kept, as a view keeps them.
  std::string sql = "SELECT " + f.RowSelectList() + " FROM \"" + f.SchemaAlias() + "\".\"" +
                    DataFile::TableName() + "\" ORDER BY \"recno\"";
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(DataConnection(), sql.c_str(), -1, &s, nullptr), SQLITE_OK);
  std::vector<std::vector<uint8_t>> images;
  std::vector<int64_t> recnos, versions;
  while (sqlite3_step(s) == SQLITE_ROW) {
    // Each image is a buffer of the layout's record size that DecodeRow fills; the record number
    // and version are kept beside it, since LoadImage takes all three.
    images.emplace_back(Person().size());
    recnos.emplace_back();
    versions.emplace_back();
    f.DecodeRow(s, 0, images.back().data(), &recnos.back(), &versions.back());
  }
  sqlite3_finalize(s);
  ASSERT_EQ(images.size(), 3u);
  // Another station changes the first record before it is handed over.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open("person.tps", &other), SQLITE_OK);
  // Raising version marks the row as changed, as another station's write would.
  ASSERT_EQ(sqlite3_exec(other, "UPDATE records SET ORT='Bonn', version=version+1 WHERE NR=1",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);

  r.Clear();
  // LoadImage restores the kept image as the current record with the version it was read with. Put
  // and Delete compare that version with the disk and refuse with kErrRecordChanged.
  f.LoadImage(images[0].data(), recnos[0], versions[0]);
  EXPECT_EQ(f.Pointer(), recnos[0]);
  EXPECT_EQ(r.Get("NR").AsLong(), 1);
  EXPECT_EQ(r.GetText("ORT"), "Ulm                 ");  // as it was read
  r.SetText("ORT", "Essen");
  EXPECT_EQ(f.Put(), kErrRecordChanged);
  EXPECT_EQ(f.Delete(), kErrRecordChanged);

  // Record 2 was not touched, so its kept version still matches and Put succeeds.
  f.LoadImage(images[1].data(), recnos[1], versions[1]);
  EXPECT_EQ(r.GetText("NAME"), "N2                  ");
  r.SetText("ORT", "Essen");
  ASSERT_EQ(f.Put(), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);  // reading on from the record handed over, in record order
  EXPECT_EQ(r.Get("NR").AsLong(), 3);

  const std::pair<int, const char*> stored[] = {{1, "Bonn"}, {2, "Essen"}, {3, "Ulm"}};
  for (auto [nr, ort] : stored) {
    r.Set("NR", Value::Long(nr));
    ASSERT_EQ(f.Get(kKeyNr), kErrNone);
    EXPECT_EQ(std::string(Clip(r.GetText("ORT"))), ort) << nr;
  }
}

TEST_F(DriverTest, ErrorStateIsKeptPerRuntimeThread) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  EXPECT_EQ(f.Open(), kErrFileNotFound);
  EXPECT_EQ(ERROR(), "File Not Found");
  // Thread 2 starts with no error, and each thread keeps its own last code through the switches
  // below.
  SetCurrentThread(2);
  EXPECT_EQ(ERRCODE(), kErrNone);
  ASSERT_EQ(f.Create(), kErrNone);
  ASSERT_EQ(f.Open(), kErrNone);
  r.Clear();
  EXPECT_EQ(f.Get(kKeyNr), kErrNoRecords);
  SetCurrentThread(1);
  EXPECT_EQ(ERRCODE(), kErrFileNotFound);
  SetCurrentThread(2);
  EXPECT_EQ(ERRCODE(), kErrNoRecords);
  // Switches back to thread 1, as SetUp left it.
  SetCurrentThread(1);
}

TEST_F(DriverTest, DriverStrings) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  // Send takes NAME=value, with the name in any case, and returns the value in force before the
  // call: Recover was 10 and QUICKSCAN was ON. An empty value returns the current setting, 5. An
  // unknown name returns an empty string and sets kErrNotSupported.
  EXPECT_EQ(f.Send("Recover=5"), "10");
  EXPECT_EQ(ERRCODE(), kErrNone);
  EXPECT_EQ(f.Send("RECOVER="), "5");
  EXPECT_EQ(f.Send("QUICKSCAN=off"), "ON");
  EXPECT_EQ(f.Send("quickscan=on"), "OFF");
  EXPECT_EQ(f.Send("TURBO=1"), "");
  EXPECT_EQ(ERRCODE(), kErrNotSupported);
}

TEST_F(DriverTest, ReadingFreshFromDiskSeesAnotherStationsChangeAtOnce) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  for (int i = 1; i <= 3; ++i) AddPerson(f, r, "N" + std::to_string(i), "", i);
  // With QUICKSCAN off, the next read goes to disk and sees a change another connection made after
  // the first Next.
  f.Send("QUICKSCAN=OFF");
  ASSERT_EQ(f.Set(kKeyName), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open("person.tps", &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "UPDATE records SET ORT='Bonn' WHERE NR=2", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(other);
  ASSERT_EQ(f.Next(), kErrNone);
  EXPECT_EQ(r.GetText("ORT"), "Bonn                ");
}

// --- Files that are not ours, read only, damaged ----------------------------------------------

TEST_F(DriverTest, AFileThatIsNotOursIsRefusedAndLeftByteForByteUnchanged) {
  // A foreign SQLite database, built by another program.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("foreign.db", &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES('x');", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  std::string sqlite_foreign = ReadFileBytes("foreign.db");
  // The 16 bytes of the literal, its 15 characters plus the terminating zero, followed by 4080
  // filler bytes make a 4096-byte file that starts like a SQLite database but holds nothing valid.
  std::string damaged = std::string("SQLite format 3", 16) + std::string(4080, '\x5a');
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"text", "Kalkulation 2019;Preis;12,50\r\n"},
      {"another program's database", sqlite_foreign},
      {"damaged", damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes("kalk.tps", c.bytes);
    RecordBuffer r(Person());
    // The third argument names the file instead of the layout's default name.
    DataFile f(Person(), r, "kalk.tps");
    // Open, Create and read-only Open are each refused. Afterwards the bytes are unchanged and no
    // journal lies beside the file.
    EXPECT_EQ(f.Open(), kErrDriver);
    EXPECT_FALSE(FILEERRORMSG().empty());
    EXPECT_FALSE(FILEERRORCODE().empty());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Create(), kErrDriver);
    EXPECT_EQ(f.Open(kAccessReadOnly | kDenyNone), kErrDriver);
    EXPECT_EQ(ReadFileBytes("kalk.tps"), c.bytes);
    EXPECT_FALSE(FileExists("kalk.tps-journal"));
  }
}

TEST_F(DriverTest, AFileOfAnotherLayoutIsRefused) {
  RecordBuffer p(Posten());
  // A file of Posten's fields is written under the name person.tps, where Person expects its own
  // layout.
  DataFile posten(Posten(), p, "person.tps");
  OpenNew(posten);
  posten.Close();
  std::string before = ReadFileBytes("person.tps");
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  EXPECT_EQ(f.Open(), kErrDriver);
  EXPECT_EQ(ReadFileBytes("person.tps"), before);
}

TEST_F(DriverTest, AReadOnlyFileOpensReadOnlyAndIsNotWritten) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  AddPerson(f, r, "Meier", "", 1);
  f.Close();
  // Write permission is removed for everyone: read-write Open fails with kErrAccessDenied,
  // read-only Open works, and it refuses every write.
  ASSERT_EQ(::chmod("person.tps", 0444), 0);
  std::string before = ReadFileBytes("person.tps");
  EXPECT_EQ(f.Open(kAccessReadWrite | kDenyNone), kErrAccessDenied);
  EXPECT_FALSE(f.IsOpen());
  ASSERT_EQ(f.Open(kAccessReadOnly | kDenyNone), kErrNone) << FILEERRORMSG();
  EXPECT_TRUE(f.ReadOnly());
  ASSERT_EQ(f.SetRecordOrder(), kErrNone);
  ASSERT_EQ(f.Next(), kErrNone);
  EXPECT_EQ(r.GetText("NAME"), "Meier               ");
  r.SetText("NAME", "Schulz");
  EXPECT_EQ(f.Put(), kErrAccessDenied);
  EXPECT_EQ(f.Add(), kErrAccessDenied);
  EXPECT_EQ(f.Delete(), kErrAccessDenied);
  f.Close();
  EXPECT_EQ(ReadFileBytes("person.tps"), before);
}

TEST_F(DriverTest, AMissingIndexGives46UntilTheKeysAreBuilt) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  AddPerson(f, r, "b", "", 1);
  AddPerson(f, r, "A", "", 2);
  f.Close();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("person.tps", &db), SQLITE_OK);
    // Dropping KeyName and setting every U_NAME to 'x' breaks the key from outside.
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX KeyName; UPDATE records SET U_NAME='x'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_EQ(f.Open(), kErrKeysInvalid);
  EXPECT_EQ(ERROR(), "Invalid Key File");
  EXPECT_EQ(f.Set(kKeyName), kErrKeysInvalid);
  EXPECT_EQ(f.Add(), kErrKeysInvalid);
  ASSERT_EQ(f.Build(), kErrNone) << FILEERRORMSG();
  ASSERT_EQ(f.Set(kKeyName), kErrNone);
  // With both companions left at 'x' the records would tie and come in the order added, 1 then 2.
  // Getting 2 (A) before 1 (b) shows that Build recomputed the companions as well as the index.
  EXPECT_EQ(ReadAll(f, r), (std::vector<int>{2, 1}));
  f.Close();
  // After Build, Open finds the keys valid again.
  EXPECT_EQ(f.Open(), kErrNone);
}

TEST_F(DriverTest, CopyRemoveAndExists) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  AddPerson(f, r, "Meier", "", 1);
  // A copy of an open file, under the name of another file of the same fields.
  ASSERT_EQ(CopyDataFile("person.tps", "kunde.tps"), kErrNone) << FILEERRORMSG();
  // The copy was made while person.tps is open; kunde.tps opens through PersonCopy, which has
  // Person's fields.
  RecordBuffer k(PersonCopy());
  DataFile kunde(PersonCopy(), k);
  ASSERT_EQ(kunde.Open(), kErrNone) << FILEERRORMSG();
  EXPECT_EQ(kunde.Records(), 1);
  // A destination that is open is neither overwritten nor removed.
  EXPECT_EQ(CopyDataFile("person.tps", "kunde.tps"), kErrAlreadyOpen);
  EXPECT_EQ(RemoveDataFile("kunde.tps"), kErrAlreadyOpen);
  kunde.Close();
  EXPECT_EQ(RemoveDataFile("kunde.tps"), kErrNone);
  EXPECT_FALSE(FileExists("kunde.tps"));
  EXPECT_EQ(RemoveDataFile("kunde.tps"), kErrFileNotFound);
  EXPECT_EQ(CopyDataFile("fehlt.tps", "kunde.tps"), kErrFileNotFound);
  WriteBytes("fremd.txt", "nicht unsere Datei");
  // A destination that is not a data file is refused and keeps its bytes.
  EXPECT_EQ(CopyDataFile("person.tps", "fremd.txt"), kErrDriver);
  EXPECT_EQ(ReadFileBytes("fremd.txt"), "nicht unsere Datei");
}

// --- Transactions ------------------------------------------------------------------------------

struct TwoFiles {
  // Members initialize in declaration order, so the buffers exist before the DataFiles that are
  // given them.
  RecordBuffer pr{Person()};
  RecordBuffer po{Posten()};
  DataFile person{Person(), pr};
  DataFile posten{Posten(), po};

  int Open() {
    // A missing file is created and opened again; any other failed Open is returned as is.
    if (int e = person.Open(); e == kErrFileNotFound) {
      person.Create();
      if (person.Open()) return ERRCODE();
    } else if (e) {
      return e;
    }
    if (int e = posten.Open(); e == kErrFileNotFound) {
      posten.Create();
      if (posten.Open()) return ERRCODE();
    } else if (e) {
      return e;
    }
    return kErrNone;
  }
  void Close() {
    person.Close();
    posten.Close();
  }
  // The transaction under test: two adds and a change in one file, an add in the other.
  int Change() {
    // Logout begins a transaction over both files. On each later failure the comma expression
    // rolls back first, then returns ERRCODE() as it stands after the rollback.
    if (int e = Logout(5, {&person, &posten})) return e;
    pr.Clear();
    pr.SetText("NAME", "Neu");
    pr.Set("NR", Value::Long(100));
    if (person.Add()) return Rollback(), ERRCODE();
    pr.Set("NR", Value::Long(1));
    // The || short-circuits: ORT is set and Put runs only if the GET of NR 1 succeeded.
    if (person.Get(kKeyNr) || (pr.SetText("ORT", "geaendert"), person.Put()))
      return Rollback(), ERRCODE();
    po.Clear();
    po.SetText("TEXT", "Posten zu 100");
    po.Set("NR", Value::Long(100));
    if (posten.Add()) return Rollback(), ERRCODE();
    return Commit();
  }
  // "before", "after", or what else was found.
  std::string State() {
    // Counts are taken before the GET below, which loads NR 1 into pr.
    int64_t n_person = person.Records(), n_posten = posten.Records();
    pr.Clear();
    pr.Set("NR", Value::Long(1));
    person.Get(kKeyNr);
    std::string ort(Clip(pr.GetText("ORT")));
    // Seed leaves person with NR 1 and a blank ORT, and posten empty. Change adds one record to
    // each file and sets the ORT of NR 1.
    if (n_person == 1 && n_posten == 0 && ort.empty()) return "before";
    if (n_person == 2 && n_posten == 1 && ort == "geaendert") return "after";
    return "mixed: " + std::to_string(n_person) + "/" + std::to_string(n_posten) + "/" + ort;
  }
};

// Creates both files if missing and adds NR 1 named Alt, the state State calls "before".
void Seed() {
  TwoFiles t;
  ASSERT_EQ(t.Open(), kErrNone);
  t.pr.Clear();
  t.pr.SetText("NAME", "Alt");
  t.pr.Set("NR", Value::Long(1));
  ASSERT_EQ(t.person.Add(), kErrNone);
  t.Close();
}

TEST_F(DriverTest, CommitKeepsAndRollbackUndoesChangesToSeveralFiles) {
  Seed();
  TwoFiles t;
  ASSERT_EQ(t.Open(), kErrNone);
  {
    // LogoutGuard starts a transaction for the block; leaving the block without a commit rolls it
    // back, which InTransaction and State confirm.
    LogoutGuard tx(1, {&t.person, &t.posten});
    ASSERT_EQ(tx.error(), kErrNone);
    // A second Logout while a transaction runs is refused.
    EXPECT_EQ(Logout(1, {&t.person}), kErrDriver);
    t.po.Clear();
    t.po.Set("NR", Value::Long(9));
    ASSERT_EQ(t.posten.Add(), kErrNone);
    t.pr.Clear();
    t.pr.Set("NR", Value::Long(1));
    ASSERT_EQ(t.person.Get(kKeyNr), kErrNone);
    t.pr.SetText("ORT", "verworfen");
    ASSERT_EQ(t.person.Put(), kErrNone);
  }  // not committed
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(t.State(), "before");
  // The record read before the rollback can still be changed: its version is the one on disk.
  t.pr.Clear();
  t.pr.Set("NR", Value::Long(1));
  ASSERT_EQ(t.person.Get(kKeyNr), kErrNone);
  ASSERT_EQ(Logout(1, {&t.person}), kErrNone);
  t.pr.SetText("ORT", "x");
  ASSERT_EQ(t.person.Put(), kErrNone);
  ASSERT_EQ(Rollback(), kErrNone);
  // The buffer still says "x"; written again, it is what the file holds.
  EXPECT_EQ(t.person.Put(), kErrNone);
  // The Put of the buffer's "x" succeeded again because the rollback also undid the version
  // change. ORT is blanked in the buffer only, so the "x" read back comes from the file.
  t.pr.SetText("ORT", "");
  ASSERT_EQ(t.person.Get(kKeyNr), kErrNone);
  EXPECT_EQ(t.pr.GetText("ORT"), "x                   ");
  EXPECT_EQ(t.Change(), kErrNone);
  EXPECT_EQ(t.State(), "after");
  t.Close();
  TwoFiles again;
  ASSERT_EQ(again.Open(), kErrNone);
  EXPECT_EQ(again.State(), "after");
  // Commit with no transaction running is refused.
  EXPECT_EQ(Commit(), kErrDriver);
}

TEST_F(DriverTest, LogoutKeepsOtherStationsFromWritingUntilCommit) {
  Seed();
  TwoFiles t;
  ASSERT_EQ(t.Open(), kErrNone);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open("posten.tps", &other), SQLITE_OK);
  // A busy timeout of 0 makes the other connection fail at once instead of waiting.
  sqlite3_busy_timeout(other, 0);
  ASSERT_EQ(Logout(1, {&t.person, &t.posten}), kErrNone);
  // While the transaction runs, another connection cannot start a write transaction.
  EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
  ASSERT_EQ(Commit(), kErrNone);
  EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  // And the other way round: a station that writes makes LOGOUT wait, then fail.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // With another connection holding a write transaction, Logout fails with kErrFileBusy and leaves
  // no transaction begun.
  EXPECT_EQ(Logout(0, {&t.person, &t.posten}), kErrFileBusy);
  EXPECT_FALSE(InTransaction());
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(Logout(0, {&t.person, &t.posten}), kErrNone);
  EXPECT_EQ(Commit(), kErrNone);
}

TEST_F(DriverTest, AFailedWriteAnywhereInATransactionLosesNothing) {
  Seed();
  std::string last;
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    // The n-th write fails, and n grows each round until a run goes through, so every write of
    // Change is failed once. Each failed run must report kErrDriver and leave both files as
    // before; the run that goes through must leave them as after.
    InjectWriteFault(n, WriteFault::kFail);
    TwoFiles t;
    ASSERT_EQ(t.Open(), kErrNone);
    int e = t.Change();
    // Write failures are switched off before State, so its reads are not affected.
    InjectWriteFault(0);
    last = t.State();
    t.Close();
    if (e == kErrNone) {
      EXPECT_EQ(last, "after");
      break;
    }
    EXPECT_EQ(e, kErrDriver);
    EXPECT_EQ(last, "before");
    // Bounds the loop if no run ever succeeds.
    ASSERT_LT(n, 200);
  }
  EXPECT_GT(n, 3);  // the fault did hit writes before the one that let the commit through
  TwoFiles t;
  ASSERT_EQ(t.Open(), kErrNone);
  EXPECT_EQ(t.State(), "after");
}

// Kills a child station when the test leaves, however it leaves.
struct Reaper {
  pid_t pid;
  // Kills and reaps the child while pid is positive; tests set pid to 0 once they have reaped the
  // child themselves.
  ~Reaper() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Runs `child` in a process of its own and returns its wait status.
template <typename F>
int InChild(F child) {
  // The child leaves through _exit, which skips the atexit handlers and static destructors copied
  // from the parent; a child that returns normally reports 0. The raw status goes to WIFEXITED and
  // WIFSIGNALED.
  pid_t pid = ::fork();
  if (pid == 0) {
    child();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(DriverTest, AFileStillOpenWhenTheProgramEndsIsClosedCleanly) {
  int status = InChild([] {
    // std::exit destroys statics in reverse order of construction, so these two go after the
    // driver's own statics. The record must still be in the file afterwards. Exit codes 3 and 4
    // tell a failed Open from a failed Add.
    static RecordBuffer r(Person());
    static DataFile f(Person(), r);  // made before the driver's own state
    if (f.Open() == kErrFileNotFound) f.Create();
    if (f.Open() != kErrNone) ::_exit(3);
    r.Set("NR", Value::Long(7));
    if (f.Add() != kErrNone) ::_exit(4);
    std::exit(0);  // runs the destructors of statics
  });
  // The child must end normally with code 0, and the parent then finds its record.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  ASSERT_EQ(f.Open(), kErrNone);
  EXPECT_EQ(f.Records(), 1);
}

TEST_F(DriverTest, AStationKilledInTheMiddleOfACommitLeavesAllFilesAsBeforeOrAllAsAfter) {
  Seed();
  bool killed_any = false;
  // The child dies at its n-th write, n growing each round, until a run is killed after the commit
  // point or ends normally. After each kill Open must work, and the files must be all before or
  // all after, never mixed.
  for (int n = 1; n < 200; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    int status = InChild([n] {
      InjectWriteFault(n, WriteFault::kKillProcess);
      TwoFiles t;
      if (t.Open() != kErrNone) ::_exit(3);
      ::_exit(t.Change() == kErrNone ? 0 : 4);
    });
    TwoFiles t;
    ASSERT_EQ(t.Open(), kErrNone) << FILEERRORMSG();
    std::string state = t.State();
    t.Close();
    if (WIFSIGNALED(status)) {
      killed_any = true;
      EXPECT_TRUE(state == "before" || state == "after") << state;
      if (state == "after") break;  // killed after the commit point
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(state, "after");
    break;
  }
  // At least one round must have killed the child, or the loop checked nothing.
  EXPECT_TRUE(killed_any);
}

TEST_F(DriverTest, AStationKilledBeforeCommitLeavesBothFilesAsBefore) {
  Seed();
  int status = InChild([] {
    TwoFiles t;
    if (t.Open() != kErrNone) ::_exit(3);
    // A long transaction of 500 adds to each file; the child then kills itself without committing,
    // and the add results are not checked.
    if (Logout(5, {&t.person, &t.posten})) ::_exit(4);
    for (int i = 0; i < 500; ++i) {
      t.po.Clear();
      t.po.Set("NR", Value::Long(i));
      t.posten.Add();
      t.pr.Clear();
      t.pr.Set("NR", Value::Long(1000 + i));
      t.person.Add();
    }
    ::kill(::getpid(), SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  TwoFiles t;
  ASSERT_EQ(t.Open(), kErrNone);
  EXPECT_EQ(t.State(), "before");
}

// --- Two stations --------------------------------------------------------------------------------

// A pipe pair for telling a child station what to do and hearing back.
class Line {
 public:
  // down_ carries lines from parent to child and up_ from child to parent; the pipes are made
  // before fork, so both processes hold all four ends.
  Line() {
    if (::pipe(down_) != 0 || ::pipe(up_) != 0) std::abort();
  }
  ~Line() {
    for (int fd : {down_[0], down_[1], up_[0], up_[1]}) ::close(fd);
  }
  void ToChild(const std::string& s) { Send(down_[1], s); }
  std::string FromParent() { return Receive(down_[0]); }
  void ToParent(const std::string& s) { Send(up_[1], s); }
  std::string FromChild() { return Receive(up_[0]); }

 private:
  static void Send(int fd, const std::string& s) {
    std::string line = s + "\n";
    // Any short write aborts the process.
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
  }
  static std::string Receive(int fd) {
    // Reads one byte at a time up to the newline, so nothing past the line is consumed; at end of
    // file or on error it returns what was read so far.
    std::string s;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') s += c;
    return s;
  }
  int down_[2];
  int up_[2];
};

TEST_F(DriverTest, APutOfARecordAnotherStationChangedFailsAndRegetShowsTheirVersion) {
  {
    RecordBuffer r(Person());
    DataFile f(Person(), r);
    OpenNew(f);
    AddPerson(f, r, "Meier", "Bonn", 1);
  }
  Line line;
  pid_t pid = ::fork();
  // The child reads NR 1, saves its position by KeyNr, tells the parent, and waits until the
  // parent has changed the record.
  if (pid == 0) {
    RecordBuffer r(Person());
    DataFile f(Person(), r);
    f.Open();
    r.Set("NR", Value::Long(1));
    f.Get(kKeyNr);
    std::string pos = f.Position(kKeyNr);
    line.ToParent("read");
    line.FromParent();
    r.SetText("ORT", "Station B");
    // This Put runs after the parent's write changed the version and must fail; its code is
    // reported. After Watch and Reget from the saved position, the buffer shows the parent's ORT,
    // and the second Put goes through.
    int put = f.Put();
    f.Watch();
    f.Reget(pos);
    line.ToParent(std::to_string(put) + "|" + std::string(Clip(r.GetText("ORT"))));
    r.SetText("ORT", "Station B nach Reget");
    line.ToParent(std::to_string(f.Put()));
    ::_exit(0);
  }
  Reaper reaper{pid};
  ASSERT_EQ(line.FromChild(), "read");
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  ASSERT_EQ(f.Open(), kErrNone);
  r.Set("NR", Value::Long(1));
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  r.SetText("ORT", "Station A");
  ASSERT_EQ(f.Put(), kErrNone);
  line.ToChild("go");
  // The child reports 89 for its first Put along with the parent's text, then 0 for its Put after
  // Reget.
  EXPECT_EQ(line.FromChild(), "89|Station A");
  EXPECT_EQ(line.FromChild(), "0");
  ::waitpid(pid, nullptr, 0);
  // Already reaped, so the Reaper must not signal this pid.
  reaper.pid = 0;
  // And now this station's copy is the old one.
  r.SetText("ORT", "Station A wieder");
  // The parent's buffer now carries the old version, so its Put is refused.
  EXPECT_EQ(f.Put(), kErrRecordChanged);
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  EXPECT_EQ(r.GetText("ORT"), "Station B nach Reget");
}

TEST_F(DriverTest, AHeldRecordGives43ToThoseWhoAskUntilItsStationIsGone) {
  {
    RecordBuffer r(Person());
    DataFile f(Person(), r);
    OpenNew(f);
    AddPerson(f, r, "Meier", "Bonn", 1);
    AddPerson(f, r, "Schulz", "Bonn", 2);
  }
  Line line;
  pid_t pid = ::fork();
  if (pid == 0) {
    RecordBuffer r(Person());
    DataFile f(Person(), r);
    f.Open();
    r.Set("NR", Value::Long(1));
    // Hold comes before the Get it applies to; the reply combines the Get's code with Held().
    f.Hold();
    int got = f.Get(kKeyNr);
    line.ToParent(std::to_string(got) + (f.Held() ? " held" : ""));
    line.FromParent();
    f.Release();
    line.ToParent("released");
    line.FromParent();
    f.Hold();
    f.Get(kKeyNr);
    line.ToParent("held again");
    // The child keeps its hold until the parent kills it.
    for (;;) ::pause();  // until killed
  }
  Reaper reaper{pid};
  EXPECT_EQ(line.FromChild(), "0 held");
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  ASSERT_EQ(f.Open(), kErrNone);
  r.Set("NR", Value::Long(1));
  // Reading without Hold is allowed, but Put and Delete of the held record are refused.
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);  // reading without asking is fine
  EXPECT_EQ(f.Put(), kErrRecordHeld);
  EXPECT_EQ(f.Delete(), kErrRecordHeld);
  f.Hold();
  r.SetText("NAME", "unchanged?");
  // A Get after Hold on a record held elsewhere is refused and leaves the buffer untouched.
  EXPECT_EQ(f.Get(kKeyNr), kErrRecordHeld);
  EXPECT_EQ(r.GetText("NAME"), "unchanged?          ");
  // A sequential reader that asks is told about the held record and can read on past it.
  ASSERT_EQ(f.Set(kKeyNr), kErrNone);
  // Hold precedes each read that should take a hold. The first Next stops on held record 1; the
  // next one moves past it to 2.
  f.Hold();
  EXPECT_EQ(f.Next(), kErrRecordHeld);
  f.Hold();
  ASSERT_EQ(f.Next(), kErrNone);
  EXPECT_EQ(r.Get("NR").AsLong(), 2);
  f.Release();
  line.ToChild("release");
  EXPECT_EQ(line.FromChild(), "released");
  r.Set("NR", Value::Long(1));
  f.Hold();
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  f.Release();
  line.ToChild("hold");
  EXPECT_EQ(line.FromChild(), "held again");
  f.Hold();
  EXPECT_EQ(f.Get(kKeyNr), kErrRecordHeld);
  // The station crashes: its hold no longer counts.
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  reaper.pid = 0;
  // After the child is killed, its hold no longer counts: Hold and Get succeed here, and Put
  // writes.
  f.Hold();
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  EXPECT_TRUE(f.Held());
  r.SetText("ORT", "nach Absturz");
  EXPECT_EQ(f.Put(), kErrNone);
}

TEST_F(DriverTest, AHoldOfAStationOnAnotherHostLapsesAfterTheRecoverTime) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  AddPerson(f, r, "Meier", "", 1);
  f.Close();
  struct Case {
    const char* recover;
    int held_minutes_ago;
    int expected;
  };
  // held_minutes_ago is in minutes, so Recover is too. A hold 2 minutes old lapses with Recover=1
  // but not with Recover=5; with 0, even a 600-minute-old hold stays.
  const Case cases[] = {
      {"Recover=1", 2, kErrNone},
      {"Recover=5", 2, kErrRecordHeld},
      {"Recover=0", 600, kErrRecordHeld},  // 0: never taken over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recover);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open("person.tps", &other), SQLITE_OK);
    // Each case starts from a single hold row for recno 1, from a station on another host, dated
    // held_minutes_ago back.
    std::string sql =
        "DELETE FROM razazo_holds; INSERT INTO razazo_holds VALUES(1, 'fern:1:1:1', "
        "'eine-andere-station', 1, 1, strftime('%s','now') - " +
        std::to_string(c.held_minutes_ago * 60) + ")";
    ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_EQ(f.Open(), kErrNone);
    // Sent after each Open, so every case sets its own value.
    f.Send(c.recover);
    r.Set("NR", Value::Long(1));
    f.Hold();
    EXPECT_EQ(f.Get(kKeyNr), c.expected);
    f.Close();
  }
}

// Inside a transaction a PUT may skip looking up each record's hold once it knows no other
// station holds anything in the file: a hold taken meanwhile by a station of this process, or
// one left by another station before, must still stop it.
TEST_F(DriverTest, HoldsStillCountForPutsInsideATransaction) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  for (int nr = 1; nr <= 4; ++nr) AddPerson(f, r, "P" + std::to_string(nr), "", nr);
  RecordBuffer r2(Person());
  // A second DataFile in this process counts as another station. Its hold on NR 3 stops f's Put
  // inside the transaction, and once released the Put of NR 3 goes through.
  DataFile other(Person(), r2);  // a second station of this process
  ASSERT_EQ(other.Open(), kErrNone);
  auto put = [&](int nr) {
    r.Set("NR", Value::Long(nr));
    EXPECT_EQ(f.Get(kKeyNr), kErrNone);
    r.SetText("ORT", "geaendert");
    return f.Put();
  };
  ASSERT_EQ(Logout(1, {&f}), kErrNone);
  EXPECT_EQ(put(1), kErrNone);
  EXPECT_EQ(put(2), kErrNone);
  r2.Set("NR", Value::Long(3));
  other.Hold();
  ASSERT_EQ(other.Get(kKeyNr), kErrNone);
  EXPECT_EQ(put(3), kErrRecordHeld);
  EXPECT_EQ(put(4), kErrNone);
  ASSERT_EQ(other.Release(), kErrNone);
  EXPECT_EQ(put(3), kErrNone);
  ASSERT_EQ(Commit(), kErrNone);
  other.Close();
  f.Close();

  // A hold of a station on another host, in the file before the transaction began.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("person.tps", &db), SQLITE_OK);
    // The hold row names recno 2 and is written before Logout; the test expects it to stop the Put
    // of NR 2 while NR 1 and 4 go through.
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "INSERT INTO razazo_holds VALUES(2, 'fern:1:1:1', 'eine-andere-station', 1, 1, "
                  "strftime('%s','now'))",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_EQ(f.Open(), kErrNone);
  ASSERT_EQ(Logout(1, {&f}), kErrNone);
  EXPECT_EQ(put(1), kErrNone);
  EXPECT_EQ(put(2), kErrRecordHeld);
  EXPECT_EQ(put(4), kErrNone);
  ASSERT_EQ(Commit(), kErrNone);
}

// --- Files changed by other tools, and stations that write meanwhile ---------------------------

// Runs SQL on a data file as another tool would.
void Tool(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // msg receives SQLite's error text, which is printed with the SQL on failure and then freed.
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK)
      << (msg ? msg : "") << "\n"
      << sql;
  sqlite3_free(msg);
  sqlite3_close(db);
}

// Sets how long statements wait for another station for the time of a test.
struct BusyWaitFor {
  // Saves the current BusyWait and sets ms; the destructor restores the saved value, so a test's
  // setting does not reach the next test.
  explicit BusyWaitFor(int ms) : before(BusyWait()) { SetBusyWait(ms); }
  ~BusyWaitFor() { SetBusyWait(before); }
  int before;
};

TEST_F(DriverTest, AnIndexMadeAnewByAnotherToolInAnotherFormGives46AndBuildRestoresIt) {
  // Each SQL replaces an index with one in a different form: over an expression, with a collation,
  // descending, partial, unique, under another name, on another table, or with a column fewer. The
  // "on another table" case names its index keyname, and SQLite index names ignore case, so that
  // index takes KeyName's name.
  const std::pair<const char*, const char*> cases[] = {
      {"over an expression",
       "DROP INDEX KeyName; CREATE INDEX KeyName ON records(upper(NAME), recno)"},
      {"with a collation",
       "DROP INDEX KeyName; CREATE INDEX KeyName ON records(U_NAME COLLATE NOCASE, recno)"},
      {"descending", "DROP INDEX KeyName; CREATE INDEX KeyName ON records(U_NAME DESC, recno)"},
      {"partial",
       "DROP INDEX KeyName; CREATE INDEX KeyName ON records(U_NAME, recno) WHERE NR > 1"},
      {"unique", "DROP INDEX KeyName; CREATE UNIQUE INDEX KeyName ON records(U_NAME, recno)"},
      {"under another name",
       "DROP INDEX KeyName; CREATE INDEX anderer_name ON records(U_NAME, recno)"},
      {"on another table",
       "DROP INDEX KeyName; CREATE TABLE fremd(x); CREATE INDEX keyname ON fremd(x)"},
      {"with a column less",
       "DROP INDEX KeyOrtName; CREATE INDEX KeyOrtName ON records(U_ORT, recno)"},
  };
  for (const auto& [what, sql] : cases) {
    SCOPED_TRACE(what);
    // Removed so each case starts from a new file.
    fs::remove("person.tps");
    RecordBuffer r(Person());
    DataFile f(Person(), r);
    OpenNew(f);
    AddPerson(f, r, "b", "Bonn", 1);
    AddPerson(f, r, "A", "Aachen", 2);
    f.Close();
    Tool("person.tps", sql);
    // Open must report kErrKeysInvalid for every form. Build restores the index, so A (2) reads
    // before b (1), and the next Open is clean.
    EXPECT_EQ(f.Open(), kErrKeysInvalid) << FILEERRORMSG();
    ASSERT_EQ(f.Build(), kErrNone) << FILEERRORMSG();
    ASSERT_EQ(f.Set(kKeyName), kErrNone);
    EXPECT_EQ(ReadAll(f, r), (std::vector<int>{2, 1}));
    f.Close();
    EXPECT_EQ(f.Open(), kErrNone) << FILEERRORMSG();
    f.Close();
  }
}

TEST_F(DriverTest, NullsAnotherToolLeftInTheDriversTablesEndNothing) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  AddPerson(f, r, "Meier", "Bonn", 1);
  f.Close();
  // Leaves a razazo_file row of NULLs, and a razazo_holds table of untyped columns holding a row
  // of NULLs for recno 1; Open, Get and Put must still work.
  Tool("person.tps",
       "INSERT INTO razazo_file VALUES(NULL, NULL);"
       "DROP TABLE razazo_holds;"
       "CREATE TABLE razazo_holds(recno INTEGER PRIMARY KEY, station, host, pid, started, since);"
       "INSERT INTO razazo_holds VALUES(1, NULL, NULL, NULL, NULL, NULL);");
  ASSERT_EQ(f.Open(), kErrNone) << FILEERRORMSG();
  r.Set("NR", Value::Long(1));
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  r.SetText("ORT", "Köln");
  EXPECT_EQ(f.Put(), kErrNone);  // a hold of nobody known holds nothing
  f.Close();
  // An empty records table with a NULL layout entry is not an empty file of this layout, so Create
  // and Open both refuse it.
  Tool("person.tps",
       "DELETE FROM records; UPDATE razazo_file SET value = NULL WHERE name = 'layout'");
  EXPECT_EQ(f.Create(), kErrDriver);  // not an empty file of this layout: left alone
  EXPECT_EQ(f.Open(), kErrDriver);
}

TEST_F(DriverTest, ATableAnotherToolDroppedOrRemadeIsDamagedAndNamed) {
  // Each case removes a table or column the driver needs, and the message must name it. KeyOrtName
  // is dropped before U_ORT because SQLite does not drop a column that an index uses.
  const std::pair<const char*, const char*> cases[] = {
      {"DROP TABLE records", "die Tabelle records fehlt"},
      {"DROP TABLE razazo_holds", "die Tabelle razazo_holds fehlt"},
      {"DROP INDEX KeyOrtName; ALTER TABLE records DROP COLUMN U_ORT",
       "der Tabelle records fehlt die Spalte U_ORT"},
      {"ALTER TABLE records DROP COLUMN FAKTOR", "der Tabelle records fehlt die Spalte FAKTOR"},
  };
  for (const auto& [sql, words] : cases) {
    SCOPED_TRACE(sql);
    fs::remove("person.tps");
    RecordBuffer r(Person());
    DataFile f(Person(), r);
    OpenNew(f);
    AddPerson(f, r, "Meier", "Bonn", 1);
    f.Close();
    Tool("person.tps", sql);
    EXPECT_EQ(f.Open(), kErrDriver);
    EXPECT_NE(FILEERRORMSG().find(words), std::string::npos) << FILEERRORMSG();
    EXPECT_FALSE(f.IsOpen());
  }
}

TEST_F(DriverTest, AFileAnotherStationIsWritingGives91AndOpensOnceItIsDone) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  AddPerson(f, r, "Meier", "Bonn", 1);
  f.Close();
  // A 100 ms wait makes the driver give up quickly while the other connection holds its lock.
  BusyWaitFor wait(100);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open("person.tps", &other), SQLITE_OK);
  // BEGIN EXCLUSIVE takes the write lock at once; Open fails with kErrFileBusy until the commit.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(f.Open(), kErrFileBusy);
  EXPECT_EQ(ERROR(), "File Busy: Another Station Is Writing It");
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(f.Open(), kErrNone);
  // The same for a read, a write and LOGOUT while the other station writes.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  r.Set("NR", Value::Long(1));
  // Reads, adds and Logout meet the same lock and report kErrFileBusy.
  EXPECT_EQ(f.Get(kKeyNr), kErrFileBusy);
  r.Set("NR", Value::Long(2));
  EXPECT_EQ(f.Add(), kErrFileBusy);
  EXPECT_EQ(Logout(0, {&f}), kErrFileBusy);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  r.Set("NR", Value::Long(1));
  EXPECT_EQ(f.Get(kKeyNr), kErrNone);
}

TEST_F(DriverTest, ReadersGoOnReadingWhileAnotherStationAddsManyRecordsInOneTransaction) {
  {
    RecordBuffer r(Person());
    DataFile f(Person(), r);
    OpenNew(f);
    AddPerson(f, r, "Meier", "Bonn", 1);
  }
  Line line;
  pid_t pid = ::fork();
  if (pid == 0) {
    RecordBuffer r(Person());
    DataFile f(Person(), r);
    // The child adds 39,999 records inside one transaction and waits before committing.
    if (f.Open() || Logout(5, {&f})) ::_exit(3);
    // Far more than the page cache holds, so that pages would be written before the commit.
    for (int nr = 2; nr <= 40000; ++nr) {
      r.Clear();
      r.SetText("NAME", "Name " + std::to_string(nr) + std::string(10, 'x'));
      r.Set("NR", Value::Long(nr));
      if (f.Add()) ::_exit(4);
    }
    line.ToParent("added");
    line.FromParent();
    line.ToParent(Commit() == kErrNone ? "committed" : "failed");
    ::_exit(0);
  }
  Reaper reaper{pid};
  ASSERT_EQ(line.FromChild(), "added");
  // A wait of 0 means the parent's Open and Get below must succeed at once while the child's
  // transaction is still open.
  BusyWaitFor wait(0);
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  ASSERT_EQ(f.Open(), kErrNone) << ERROR();
  EXPECT_EQ(f.Records(), 1);  // as it was: none of the other's records yet
  r.Set("NR", Value::Long(1));
  EXPECT_EQ(f.Get(kKeyNr), kErrNone);
  {
    // A reader that held nothing has nothing to release: closing does not wait for the writer.
    BusyWaitFor patient(5000);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(f.Close(), kErrNone);
    // Close must return well within 2 s, even though the busy wait would allow 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  }
  ASSERT_EQ(f.Open(), kErrNone);
  line.ToChild("commit");
  EXPECT_EQ(line.FromChild(), "committed");
  // After the commit, the open file counts the 39,999 new records plus the first.
  EXPECT_EQ(f.Records(), 40000);
}

// Does a journal at `path` carry the header a commit writes (one that is played back)?
bool CommitJournalAt(const std::string& path) {
  // Reads the first 8 bytes; a missing or shorter journal gives false.
  std::ifstream in(path, std::ios::binary);
  char head[8] = {0};
  in.read(head, sizeof head);
  return in.gcount() == 8 && std::string(head, 8) == "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
}

TEST_F(DriverTest, OpenTellsWhenItTookBackAnInterruptedCommit) {
  {
    RecordBuffer r(Person());
    DataFile f(Person(), r);
    OpenNew(f);
    AddPerson(f, r, "Meier", "Bonn", 1);
  }
  // A station dies at each of its writes in turn, until it dies in the middle of its commit.
  bool interrupted = false;
  // Each round kills a child at its n-th write; the loop stops once a kill leaves a journal with a
  // commit header.
  for (int n = 1; n < 400 && !interrupted; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    int status = InChild([n] {
      InjectWriteFault(n, WriteFault::kKillProcess);
      RecordBuffer r(Person());
      DataFile f(Person(), r);
      if (f.Open() || Logout(5, {&f})) ::_exit(3);
      for (int nr = 2; nr <= 300; ++nr) {
        r.Clear();
        r.Set("NR", Value::Long(nr));
        if (f.Add()) ::_exit(4);
      }
      ::_exit(Commit() == kErrNone ? 0 : 5);
    });
    // A child that ended without being killed means n passed every write before an interrupted
    // commit was seen, which fails the test.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the commit ended before a write in it was hit";
    interrupted = CommitJournalAt("person.tps-journal");
    RecordBuffer r(Person());
    DataFile f(Person(), r);
    ASSERT_EQ(f.Open(), kErrNone);
    // Open must roll the interrupted transaction back, keeping only the first record, and
    // Recovered tells whether it did so; a second Open has nothing left to recover.
    EXPECT_EQ(f.Recovered(), interrupted);
    EXPECT_EQ(f.Records(), 1);
    f.Close();
    if (interrupted) {
      ASSERT_EQ(f.Open(), kErrNone);
      EXPECT_FALSE(f.Recovered());
    }
  }
  EXPECT_TRUE(interrupted);
}

TEST_F(DriverTest, ADamagedMainDatabaseIsNamedInsteadOfTheFile) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  f.Close();
  // kMainDatabaseName is overwritten with 3000 bytes of 'x'. Open fails with
  // kDriverCodeMainDamaged, naming that file, and once it is removed Open makes it anew.
  WriteBytes(kMainDatabaseName, std::string(3000, 'x'));
  EXPECT_EQ(f.Open(), kErrDriver);
  EXPECT_EQ(FILEERRORCODE(), kDriverCodeMainDamaged);
  EXPECT_NE(FILEERRORMSG().find(".razazo.db"), std::string::npos) << FILEERRORMSG();
  fs::remove(kMainDatabaseName);
  EXPECT_EQ(f.Open(), kErrNone);  // made anew
}

TEST_F(DriverTest, RebuildRepairsADamagedIndexPageAndKeepsRecordNumbers) {
  RecordBuffer r(Person());
  DataFile f(Person(), r);
  OpenNew(f);
  // Names run from "Name 999" down to "Name 700", so NR 300 comes first in KeyName order.
  for (int nr = 1; nr <= 300; ++nr) AddPerson(f, r, "Name " + std::to_string(1000 - nr), "Ort", nr);
  r.Set("NR", Value::Long(7));
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  // The record number of NR 7, compared again after the rebuild.
  const int64_t pointer = f.Pointer();
  f.Close();
  int root = 0;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("person.tps", &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'KeyName'",
                                 -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    root = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  {
    std::fstream out("person.tps", std::ios::in | std::ios::out | std::ios::binary);
    // Pages are numbered from 1 and taken as 4096 bytes here, so this overwrites the first 600
    // bytes of KeyName's root page.
    out.seekp(static_cast<std::streamoff>(root - 1) * 4096);
    std::string junk(600, 'Z');
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  ASSERT_EQ(f.Open(), kErrNone);
  ASSERT_EQ(f.Build(), kErrNone) << FILEERRORMSG();  // cannot drop the index: makes the file anew
  ASSERT_EQ(f.Set(kKeyName), kErrNone);
  std::vector<int> nrs = ReadAll(f, r);
  ASSERT_EQ(nrs.size(), 300u);
  EXPECT_EQ(nrs.front(), 300);
  r.Set("NR", Value::Long(7));
  ASSERT_EQ(f.Get(kKeyNr), kErrNone);
  EXPECT_EQ(f.Pointer(), pointer);
  f.Close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("person.tps", &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // integrity_check returns the single row "ok" when it finds no damage.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

}  // namespace
}  // namespace razazo
