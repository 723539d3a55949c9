// The keyed-file driver beside plain prepared SQLite statements doing the same work, on an
// `auftrag` file of 1,000,000 records (built once in the working directory and kept):
//   - position at a key value of AUF:KeyKund and read the next 25 records, and the previous 25;
//   - the same inside a run of 100,000 equal key values;
//   - a full read in AUF:KeyKund order;
//   - a GET by AUF:Keyaufid; reading and changing 10,000 records in key order (their street,
//     with the upper-cased column of AUF:Keystr);
//   - 10,000 adds in one transaction.
// Usage: driver_bench [directory] [positions]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "bench/bench_support.h"
#include "platform/encoding.h"
#include "platform/file_driver.h"

using namespace razazo;

namespace {

// Size of the test file. The build step tops the file up to this count, and the adds at the end
// are deleted again to bring it back to this count.
constexpr int kRecords = 1000000;
// FillOrder gives the first 100000 indexes the same KUND1 and no KUND2; this is the run of equal
// key values that the tests below position into.
constexpr int kRunLength = 100000;  // records with the same customer, added at the start
constexpr int kPage = 25;

using bench::Clock;
using bench::Ms;

void Die(const char* what) { bench::DieWithFileError("driver_bench", what); }

const RecordLayout& L() { return AuftragLayout(); }
int F(const char* name) { return L().FieldIndex(name); }

// Fills the record for index i. AUFID is AI plus i as 13 zero-padded digits, so 7 becomes
// AI0000000000007, and STATID follows i % 3. Records outside the run get a customer number below
// 50000 and one of four departments, both drawn from rng, so their key values repeat.
void FillOrder(RecordBuffer& r, int i, std::mt19937& rng) {
  r.Clear();
  char buf[64];
  std::snprintf(buf, sizeof buf, "AI%013d", i);
  r.SetText(F("AUFID"), buf);
  r.SetText(F("STATID"), i % 3 == 0 ? "Rechnung" : "Angebot");
  if (i < kRunLength) {
    r.SetText(F("KUND1"), "Mustermann GmbH");
  } else {
    std::snprintf(buf, sizeof buf, "Kunde %05u M\xfcller", static_cast<unsigned>(rng() % 50000));
    r.SetText(F("KUND1"), buf);
    std::snprintf(buf, sizeof buf, "Abteilung %u", static_cast<unsigned>(rng() % 4));
    r.SetText(F("KUND2"), buf);
  }
  r.SetText(F("STR"),
            "Hauptstra\xdf"
            "e 1");
  r.SetText(F("PLZ"), "50667");
  r.SetText(F("ORT"), "K\xf6ln");
  r.SetText(F("ETXT1"), "Wir bedanken uns f\xfcr Ihre Anfrage und bieten Ihnen an:");
  r.SetReal(F("GEPR"), 100.0 + i % 1000);
  r.SetReal(F("MWST"), 19);
}

// Plain statements decode into a record image the same way, so both sides do the same work.
void Decode(sqlite3_stmt* s, std::vector<uint8_t>& image) {
  // Starts at column 2 because the first two columns of the row select list are recno and version,
  // as the update loop below reads them.
  int col = 2;
  for (const Field& f : L().fields()) {
    uint8_t* p = image.data() + f.offset;
    if (f.type == FieldType::kString) {
      // A string field takes at most its own number of bytes and is padded with spaces to its
      // width; a null text copies nothing and pads the whole field.
      int n = std::min(sqlite3_column_bytes(s, col), f.bytes);
      const unsigned char* t = sqlite3_column_text(s, col);
      if (t) std::memcpy(p, t, n);
      std::memset(p + n, ' ', f.bytes - n);
    } else if (f.type == FieldType::kReal) {
      double d = sqlite3_column_double(s, col);
      std::memcpy(p, &d, 8);
    } else {
      // Any field that is neither string nor real is stored as a 32-bit integer.
      int32_t v = static_cast<int32_t>(sqlite3_column_int64(s, col));
      std::memcpy(p, &v, 4);
    }
    ++col;
  }
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  return bench::PrepareOrDie("driver_bench", db, sql);
}

// A start point for positioning: the two companion-column values of AUF:KeyKund and the record
// number they came from.
struct Row {
  std::string k1, k2;  // as stored in the companion columns
  int64_t recno;
};

// Prints the per-operation times of both sides; a ratio above 1 means the driver took longer.
void Report(const char* what, double driver_ms, double plain_ms, const char* unit) {
  std::printf("%-52s driver %9.4f %s   plain %9.4f %s   ratio %.2f\n", what, driver_ms, unit,
              plain_ms, unit, driver_ms / plain_ms);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? argv[1] : "driver_bench_data";
  // positions is the number of timed start points per test; twice as many are drawn so that the
  // plain side reads other points.
  int positions = argc > 2 ? std::atoi(argv[2]) : 2000;
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  RecordBuffer& r = AuftragRecord();
  DataFile file(L(), r);
  const int key = L().KeyIndex("AUF:KeyKund");
  std::mt19937 rng(42);

  // A missing file is created and then opened, and any other open error ends the benchmark; Create
  // and Open return nonzero on failure.
  if (file.Open() == kErrFileNotFound) {
    if (file.Create() || file.Open()) Die("create");
  } else if (ERRCODE()) {
    Die("open");
  }
  if (file.Records() < kRecords) {
    std::printf("building %d records ...\n", kRecords);
    auto t0 = Clock::now();
    // Adds only the records still missing, counting up from the current count, so a partly built
    // file is completed. Each Logout..Commit pair covers up to 50000 adds.
    for (int i = static_cast<int>(file.Records()); i < kRecords;) {
      if (Logout(10, {&file})) Die("logout");
      for (int n = 0; n < 50000 && i < kRecords; ++n, ++i) {
        FillOrder(r, i, rng);
        if (file.Add()) Die("add");
      }
      if (Commit()) Die("commit");
    }
    std::printf("built in %.1f s\n", Ms(Clock::now() - t0) / 1000);
  }

  sqlite3* plain = nullptr;
  // Opens the driver's own file directly with SQLite, read-write and without creating it, so the
  // plain statements run on the same table.
  if (sqlite3_open_v2((L().label() + ".tps").c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK)
    Die("plain open");
  // FULL makes each plain commit wait for the disk.
  sqlite3_exec(plain, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);

  // Start points: existing key values, picked at random, and points inside the long run.
  std::vector<Row> starts;
  {
    sqlite3_stmt* s = Prepare(plain, "SELECT U_KUND1, U_KUND2, recno FROM records WHERE recno = ?");
    // Draws record numbers above kRunLength, past the records that form the long run when the file
    // was built from empty.
    std::uniform_int_distribution<int> pick(kRunLength + 1, kRecords);
    // Draws until 2 * positions rows have been found; a record number with no row is passed over,
    // and the statement is reset either way.
    while (static_cast<int>(starts.size()) < 2 * positions) {
      sqlite3_bind_int64(s, 1, pick(rng));
      if (sqlite3_step(s) == SQLITE_ROW)
        starts.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                          reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                          sqlite3_column_int64(s, 2)});
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  }
  std::vector<int64_t> run_starts;
  // Draws record numbers from 1000 to 99000, far enough inside the run that reading 25 onward
  // stays in it.
  std::uniform_int_distribution<int> in_run(1000, kRunLength - 1000);
  for (int i = 0; i < 2 * positions; ++i) run_starts.push_back(in_run(rng));

  // Uses the driver's own select list, so the plain side fetches and decodes the same columns.
  std::string cols = file.RowSelectList();
  std::string order = "U_KUND1, U_KUND2, recno";
  std::string order_desc = "U_KUND1 DESC, U_KUND2 DESC, recno DESC";
  std::vector<uint8_t> image(L().size());
  // Steps a statement to its end, decoding each row into the shared image and counting it, then
  // resets the statement. Bindings survive the reset, so the next use only rebinds what changes.
  auto step_all = [&](sqlite3_stmt* s, int* n) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      Decode(s, image);
      ++*n;
    }
    sqlite3_reset(s);
  };

  std::printf("%d records, %d positions, SQLite %s\n", static_cast<int>(file.Records()), positions,
              sqlite3_libversion());

  // Driver and plain statements take turns, so that both meet the same load on the machine.
  // --- Position at a key value and read 25 on, or 25 back ---------------------------------------
  for (int backwards = 0; backwards < 2; ++backwards) {
    // The backward read uses <= and descending order, and the forward read uses >= and ascending
    // order; each is limited to 25 rows, matching the driver's page.
    sqlite3_stmt* s = Prepare(plain, "SELECT " + cols + " FROM records WHERE (U_KUND1, U_KUND2) " +
                                         (backwards ? "<=" : ">=") + " (?1, ?2) ORDER BY " +
                                         (backwards ? order_desc : order) + " LIMIT 25");
    int got = 0, plain_got = 0;
    Clock::duration driver_time{}, plain_time{};
    for (int i = 0; i < positions; ++i) {
      const Row& row = starts[i];
      const Row& other = starts[positions + i];  // not warmed by the driver's read
      auto t0 = Clock::now();
      r.Clear();
      r.SetText(F("KUND1"), row.k1);  // the upper-cased value is an equal key value
      r.SetText(F("KUND2"), row.k2);
      if (file.SetAtKey(key)) Die("set");
      // Stops early when Next or Previous reports an error, so fewer than 25 records come back
      // near the ends of the key order.
      for (int n = 0; n < kPage && (backwards ? file.Previous() : file.Next()) == kErrNone; ++n)
        ++got;
      auto t1 = Clock::now();
      sqlite3_bind_text(s, 1, other.k1.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 2, other.k2.c_str(), -1, SQLITE_STATIC);
      step_all(s, &plain_got);
      auto t2 = Clock::now();
      driver_time += t1 - t0;
      plain_time += t2 - t1;
    }
    sqlite3_finalize(s);
    // The two sides start from different points, so the totals are printed only when they differ
    // and are not treated as an error.
    if (got != plain_got) std::printf("  (records read: driver %d, plain %d)\n", got, plain_got);
    Report(backwards ? "position + previous 25, AUF:KeyKund" : "position + next 25, AUF:KeyKund",
           Ms(driver_time) / positions, Ms(plain_time) / positions, "ms");
  }

  // --- The same inside a run of 100,000 equal key values
  // ------------------------------------------
  {
    // Upper-cased because the plain statement compares against the companion column, which holds
    // the upper-cased value.
    const std::string k1 = Cp1252Upper(std::string_view("Mustermann GmbH"));
    // Split form: the rest of the equal values by record number (the run is long: 25 always
    // come from it).
    sqlite3_stmt* eq =
        Prepare(plain, "SELECT " + cols +
                           " FROM records WHERE U_KUND1 = ?1 AND U_KUND2 = ?2 AND recno >= ?3"
                           " ORDER BY " +
                           order + " LIMIT 25");
    int got = 0, plain_got = 0;
    Clock::duration driver_time{}, plain_time{};
    for (int i = 0; i < positions; ++i) {
      int64_t recno = run_starts[i];
      auto t0 = Clock::now();
      r.Clear();
      r.SetText(F("KUND1"), "Mustermann GmbH");
      // Positions among the equal values at the given record number; KUND2 stays as r.Clear() left
      // it.
      if (file.SetAtKey(key, recno)) Die("set");
      for (int n = 0; n < kPage && file.Next() == kErrNone; ++n) ++got;
      auto t1 = Clock::now();
      sqlite3_bind_text(eq, 1, k1.c_str(), -1, SQLITE_STATIC);
      // KUND2 is bound as empty because FillOrder never sets it for the run's records.
      sqlite3_bind_text(eq, 2, "", -1, SQLITE_STATIC);
      sqlite3_bind_int64(eq, 3, run_starts[positions + i]);
      step_all(eq, &plain_got);
      auto t2 = Clock::now();
      driver_time += t1 - t0;
      plain_time += t2 - t1;
    }
    sqlite3_finalize(eq);
    if (got != plain_got) std::printf("  (records read differ: %d / %d)\n", got, plain_got);
    Report("position inside 100,000 equal values + next 25", Ms(driver_time) / positions,
           Ms(plain_time) / positions, "ms");
    // For comparison: one row-value condition, which seeks on the first column only.
    sqlite3_stmt* rv =
        Prepare(plain, "SELECT " + cols +
                           " FROM records WHERE (U_KUND1, U_KUND2, recno) >= (?1, ?2, ?3)"
                           " ORDER BY " +
                           order + " LIMIT 25");
    int rv_got = 0;
    // The row-value form is timed over at most 50 positions and reported as a plain time only.
    int rv_positions = std::min(positions, 50);
    auto t0 = Clock::now();
    for (int i = 0; i < rv_positions; ++i) {
      sqlite3_bind_text(rv, 1, k1.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(rv, 2, "", -1, SQLITE_STATIC);
      sqlite3_bind_int64(rv, 3, run_starts[i]);
      step_all(rv, &rv_got);
    }
    std::printf("%-52s plain row-value seek %.4f ms\n", "", Ms(Clock::now() - t0) / rv_positions);
    sqlite3_finalize(rv);
  }

  // --- Full read in key order, twice each, in turns; the faster of the two counts ---------------
  {
    sqlite3_stmt* s = Prepare(plain, "SELECT " + cols + " FROM records ORDER BY " + order);
    // Both minimums start far above any real time, so the first std::min takes the measured value.
    double driver_ms = 1e300, plain_ms = 1e300;
    int got = 0, plain_got = 0;
    for (int round = 0; round < 2; ++round) {
      for (int side = 0; side < 2; ++side) {
        // driver_side is true for side 0 in round 0 and for side 1 in round 1, so the driver goes
        // first in one round and second in the other.
        bool driver_side = (side == 0) == (round == 0);
        auto t0 = Clock::now();
        if (driver_side) {
          got = 0;
          // Reads from Set on the key until Next reports an error, counting each record.
          if (file.Set(key)) Die("set");
          while (file.Next() == kErrNone) ++got;
          driver_ms = std::min(driver_ms, Ms(Clock::now() - t0));
        } else {
          plain_got = 0;
          step_all(s, &plain_got);
          plain_ms = std::min(plain_ms, Ms(Clock::now() - t0));
        }
      }
    }
    sqlite3_finalize(s);
    if (got != plain_got) std::printf("  (records read differ: %d / %d)\n", got, plain_got);
    Report("full read in AUF:KeyKund order", driver_ms, plain_ms, "ms");
  }

  // --- GET by AUF:Keyaufid, one record each, in turns
  // ----------------------------------------------
  {
    const int aufid_key = L().KeyIndex("AUF:Keyaufid");
    // The plain query returns at most one row, the one with the lowest record number for that id.
    sqlite3_stmt* s =
        Prepare(plain, "SELECT " + cols +
                           " FROM records WHERE U_AUFID = ?1 ORDER BY U_AUFID, recno LIMIT 1");
    std::uniform_int_distribution<int> pick(0, kRecords - 1);
    Clock::duration driver_time{}, plain_time{};
    char id[32];
    for (int i = 0; i < 10000; ++i) {
      // Picks a random id in FillOrder's format; the plain side draws its own id, so the two sides
      // look up different records.
      std::snprintf(id, sizeof id, "AI%013d", pick(rng));
      auto t0 = Clock::now();
      r.Clear();
      r.SetText(F("AUFID"), id);
      if (file.Get(aufid_key)) Die("get");
      auto t1 = Clock::now();
      std::snprintf(id, sizeof id, "AI%013d", pick(rng));
      int n = 0;
      sqlite3_bind_text(s, 1, id, -1, SQLITE_STATIC);
      step_all(s, &n);
      auto t2 = Clock::now();
      driver_time += t1 - t0;
      plain_time += t2 - t1;
    }
    sqlite3_finalize(s);
    // The totals over 10000 calls are in ms, and dividing by 10 gives microseconds per call: 50 ms
    // in total becomes 5 us.
    Report("GET by AUF:Keyaufid", Ms(driver_time) / 10, Ms(plain_time) / 10, "us");
  }

  // --- Reading and changing 10,000 records in key order, in one transaction, in turns
  // -------------- STR is part of the case-insensitive key AUF:Keystr: both sides write its
  // upper-cased companion column, and so its index, as a tool must. Each run writes the street the
  // records do not have yet (the last run's or the original one), so every record changes.
  {
    const int str = F("STR");
    sqlite3_stmt* next =
        Prepare(plain, "SELECT " + cols +
                           " FROM records WHERE U_KUND1 = ?1 AND U_KUND2 = ?2 AND recno > ?3"
                           " ORDER BY " +
                           order + " LIMIT 1");
    // Bumps version and writes only when the version read still matches. ?1 is the street, ?2 the
    // record number, ?3 the version read and ?4 the upper-cased street.
    sqlite3_stmt* upd = Prepare(plain,
                                "UPDATE records SET version = version + 1, STR = ?1, U_STR = ?4"
                                " WHERE recno = ?2 AND version = ?3");
    const std::string k1 = Cp1252Upper(std::string_view("Mustermann GmbH"));
    std::string street =
        "Ringstra\xdf"
        "e 2";
    {
      sqlite3_stmt* q = Prepare(plain, "SELECT STR FROM records WHERE recno = 1");
      // If record 1 already has the first street, the other street is written instead, so each
      // program run alternates and every updated record really changes.
      if (sqlite3_step(q) == SQLITE_ROW &&
          reinterpret_cast<const char*>(sqlite3_column_text(q, 0)) == street)
        street =
            "Ringstra\xdf"
            "e 3";
      sqlite3_finalize(q);
    }
    const std::string street_upper = Cp1252Upper(std::string_view(street));
    double driver_ms = 1e300, plain_ms = 1e300;
    for (int round = 0; round < 2; ++round) {
      for (int side = 0; side < 2; ++side) {
        bool driver_side = (side == 0) == (round == 0);
        // Gives 1, 20001, 40001 and 60001 for the four runs; each run reads 10000 records onward
        // and ends below record 70001, inside the run.
        int64_t from = 1 + (round * 2 + side) * 20000;  // other records each time
        auto t0 = Clock::now();
        if (driver_side) {
          if (Logout(10, {&file})) Die("logout");
          r.Clear();
          r.SetText(F("KUND1"), "Mustermann GmbH");
          // Positions at record number from among the equal values, then makes 10000 Next calls,
          // each followed by a Put of the new street; any error ends the benchmark.
          if (file.SetAtKey(key, from)) Die("set");
          for (int i = 0; i < 10000; ++i) {
            if (file.Next()) Die("next");
            r.SetText(str, street);
            if (file.Put()) Die("put");
          }
          if (Commit()) Die("commit");
          driver_ms = std::min(driver_ms, Ms(Clock::now() - t0));
          continue;
        }
        sqlite3_exec(plain, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // recno > from - 1 starts the plain side at the same record the driver starts at.
        int64_t after = from - 1;
        for (int i = 0; i < 10000; ++i) {
          sqlite3_bind_text(next, 1, k1.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(next, 2, "", -1, SQLITE_STATIC);
          sqlite3_bind_int64(next, 3, after);
          if (sqlite3_step(next) != SQLITE_ROW) Die("plain next");
          Decode(next, image);
          // Column 0 of the select list is recno and column 1 is the version. after becomes the
          // record just read, so the next step finds the record after it.
          after = sqlite3_column_int64(next, 0);
          int64_t version = sqlite3_column_int64(next, 1);
          sqlite3_reset(next);
          sqlite3_bind_text(upd, 1, street.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(upd, 4, street_upper.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_int64(upd, 2, after);
          sqlite3_bind_int64(upd, 3, version);
          if (sqlite3_step(upd) != SQLITE_DONE) Die("plain update");
          sqlite3_reset(upd);
        }
        sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr);
        plain_ms = std::min(plain_ms, Ms(Clock::now() - t0));
      }
    }
    sqlite3_finalize(next);
    sqlite3_finalize(upd);
    Report("read and change 10,000 in key order, one transaction", driver_ms, plain_ms, "ms");
  }

  // --- 10,000 adds in one transaction, twice each, in turns -------------------------------------
  {
    // Takes the count before the adds; every record numbered above it is deleted at the end.
    int64_t before = file.Records();
    std::string names, marks;
    // Builds the column names as quoted field names, with one ? each, for an INSERT that also
    // fills version and the upper-cased companions.
    for (const Field& f : L().fields()) {
      names += ",\"" + f.name + "\"";
      marks += ",?";
    }
    std::vector<int> upper;
    for (size_t i = 0; i < L().fields().size(); ++i) {
      // Only fields that the driver gives a companion column get a U_ column here; these are bound
      // after all the plain fields.
      if (!file.UpperColumnName(static_cast<int>(i)).empty()) {
        names += ",\"U_" + L().fields()[i].name + "\"";
        marks += ",?";
        upper.push_back(static_cast<int>(i));
      }
    }
    sqlite3_stmt* ins =
        Prepare(plain, "INSERT INTO records(version" + names + ") VALUES(1" + marks + ")");
    double driver_ms = 1e300, plain_ms = 1e300;
    for (int round = 0; round < 2; ++round) {
      for (int side = 0; side < 2; ++side) {
        bool driver_side = (side == 0) == (round == 0);
        auto t0 = Clock::now();
        if (driver_side) {
          if (Logout(10, {&file})) Die("logout");
          for (int i = 0; i < 10000; ++i) {
            // Both sides in both rounds add the indexes kRecords to kRecords + 9999 again, so
            // 40000 records are added in all.
            FillOrder(r, kRecords + i, rng);
            if (file.Add()) Die("add");
          }
          if (Commit()) Die("commit");
          driver_ms = std::min(driver_ms, Ms(Clock::now() - t0));
          continue;
        }
        sqlite3_exec(plain, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < 10000; ++i) {
          FillOrder(r, kRecords + i, rng);
          int idx = 1;
          for (const Field& f : L().fields()) {
            const uint8_t* p = r.bytes().data() + f.offset;
            if (f.type == FieldType::kString) {
              // String fields are bound clipped, and SQLITE_TRANSIENT makes SQLite copy the text,
              // because t and u change with the next record.
              std::string_view t =
                  Clip(std::string_view(reinterpret_cast<const char*>(p), f.bytes));
              sqlite3_bind_text(ins, idx++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            } else if (f.type == FieldType::kReal) {
              double d;
              std::memcpy(&d, p, 8);
              sqlite3_bind_double(ins, idx++, d);
            } else {
              int32_t v;
              std::memcpy(&v, p, 4);
              sqlite3_bind_int64(ins, idx++, v);
            }
          }
          for (int fi : upper) {
            const Field& f = L().fields()[fi];
            // The companion value is the upper-cased clipped text.
            std::string u = Cp1252Upper(Clip(std::string_view(
                reinterpret_cast<const char*>(r.bytes().data() + f.offset), f.bytes)));
            sqlite3_bind_text(ins, idx++, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
          }
          if (sqlite3_step(ins) != SQLITE_DONE) Die("plain insert");
          sqlite3_reset(ins);
        }
        sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr);
        plain_ms = std::min(plain_ms, Ms(Clock::now() - t0));
      }
    }
    sqlite3_finalize(ins);
    Report("10,000 adds in one transaction", driver_ms, plain_ms, "ms");
    // The file is closed before the plain connection deletes the added records.
    file.Close();
    // Back to the million for the next run.
    sqlite3_stmt* del = Prepare(plain, "DELETE FROM records WHERE recno > ?");
    // Deletes every record numbered above the count taken before the adds, bringing the file back
    // to its earlier size.
    sqlite3_bind_int64(del, 1, before);
    sqlite3_step(del);
    sqlite3_finalize(del);
  }
  sqlite3_close(plain);
  return 0;
}
