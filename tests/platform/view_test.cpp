/*
 * Checks View, which reads a DataFile's records through an order and a filter, page by page and in
 * both directions, into the file's own record buffer. Each run of SetUp creates the positions and
 * orders files in a directory of its own, adds twelve positions and two orders, and keeps copies
 * of the stored positions. Expected works out the same reading in memory with ParseOrder and
 * ViewExpression, and the reading tests compare View's forward and backward results with it at
 * several page sizes. Further cases cover positioning on leading order values, position strings,
 * other reads of the file in between, changes made by this process or by another connection,
 * refused settings, a file closed under the view and a joined related file.
 */
#include "platform/view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/runtime_thread.h"

namespace razazo {
namespace {

using namespace decl;
namespace fs = std::filesystem;

// Order positions: a case-insensitive text key over the order, a two-component key and a
// plain text field without key.
const RecordLayout& Positions() {
  // Field indices run ID 0, AUFID 1, EST 2, NAME 3, TAG 4; Get and SetAtKey number the keys from
  // 0, so KeyAuf is key 0 and KeyEst is key 1.
  static const RecordLayout layout("posi", "POS",
                                   {{"ID", String(10)},
                                    {"AUFID", String(15)},
                                    {"EST", Real()},
                                    {"NAME", String(20)},
                                    {"TAG", Date()}},
                                   {{"KeyAuf", {"AUFID"}}, {"KeyEst", {"EST", "NAME"}}});
  return layout;
}

// AUFID is key 0, the key the related join and the P05 lookup below use.
const RecordLayout& Orders() {
  static const RecordLayout layout("ord", "ORD", {{"AUFID", String(15)}, {"KUNDE", String(20)}},
                                   {{"KeyAufid", {"AUFID"}}});
  return layout;
}

struct Pos {
  const char* id;
  const char* aufid;
  double est;
  const char* name;  // UTF-8 here, stored as Windows-1252
};

// Equal key values, case variants, umlauts and a blank order id, in no particular order.
const Pos kRows[] = {
    {"P01", "AI2", 5, "Müller"},  {"P02", "AI1", 3, "Schulz"}, {"P03", "ai2", 5, "Adler"},
    {"P04", "AI1", 10, "müller"}, {"P05", "", 1, "Özkan"},     {"P06", "AI3", 3, "Bauer"},
    {"P07", "AI2", 7, "Zeller"},  {"P08", "AI1", 3, "Schulz"}, {"P09", "AI2", 5, "Adler"},
    {"P10", "AI10", 0, "Ärger"},  {"P11", "AI2", 2, "it's"},   {"P12", "AI1", 4, "Kunz"},
};

class ViewTest : public ::testing::Test {
 protected:
  // The directory name carries the process id and the test name, so neither concurrent runs nor
  // consecutive tests share files; the files are created relative to it as the working directory.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("view_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    SetCurrentThread(1);
    ASSERT_EQ(pos_.Create(), kErrNone);
    ASSERT_EQ(pos_.Open(), kErrNone);
    ASSERT_EQ(ord_.Create(), kErrNone);
    ASSERT_EQ(ord_.Open(), kErrNone);
    // pos_rec_ is the buffer pos_ adds from; clearing it first leaves unset fields such as TAG
    // blank, and stored_ keeps a copy of each record for Expected.
    for (const Pos& p : kRows) {
      pos_rec_.Clear();
      pos_rec_.SetText("ID", p.id);
      pos_rec_.SetText("AUFID", p.aufid);
      pos_rec_.SetReal("EST", p.est);
      pos_rec_.SetText("NAME", Utf8ToCp1252(p.name));
      ASSERT_EQ(pos_.Add(), kErrNone);
      stored_.push_back(pos_rec_);
    }
    // Only AI1 and AI2 get an order record, so AI3, AI10, ai2 and the blank id have none to join.
    for (const char* id : {"AI1", "AI2"}) {
      ord_rec_.Clear();
      ord_rec_.SetText("AUFID", id);
      ord_rec_.SetText("KUNDE", std::string("Kunde ") + id);
      ASSERT_EQ(ord_.Add(), kErrNone);
    }
  }
  // The files are closed before the working directory is restored and the directory removed.
  void TearDown() override {
    pos_.Close();
    ord_.Close();
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  // The ids the runtime would read: the records the filter accepts, in the order's values and
  // then in record order, worked out in memory from the stored records.
  std::vector<std::string> Expected(const std::string& order, const std::string& filter) {
    RecordBuffer live(Positions());
    FieldBindings names;
    names.Bind(live);
    auto components = ParseOrder(order, names);
    // An empty filter leaves condition null, so every record is accepted.
    auto condition = filter.empty() ? nullptr : ViewExpression::Parse(filter, names);
    std::vector<std::pair<std::vector<Value>, std::string>> rows;
    for (const RecordBuffer& r : stored_) {
      live = r;
      if (condition && !condition->Evaluate()) continue;
      std::vector<Value> keys;
      // The parsed order is dereferenced unchecked, so the order text given must parse.
      for (const OrderComponent& c : *components) {
        Value v = live.Get(c.field.field);
        // Without regard to case a view orders by the key text, byte by byte as SQL does.
        keys.push_back(c.upper ? Value::Text(Cp1252KeyText(Clip(v.AsText()))) : v);
      }
      // ID is clipped so it compares with what ReadAll and Id return.
      rows.push_back({keys, std::string(Clip(live.GetText("ID")))});
    }
    // stable_sort keeps records with equal keys in their stored order, the tie order the view is
    // expected to follow.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
      for (size_t i = 0; i < components->size(); ++i) {
        int c = (*components)[i].upper ? a.first[i].AsText().compare(b.first[i].AsText())
                                       : Compare(a.first[i], b.first[i]);
        // Each result is reduced to -1, 0 or 1 before a descending component negates it, so the
        // negation cannot overflow.
        c = c < 0 ? -1 : c > 0 ? 1 : 0;
        if ((*components)[i].descending) c = -c;
        if (c != 0) return c < 0;
      }
      return false;
    });
    std::vector<std::string> ids;
    for (auto& r : rows) ids.push_back(r.second);
    return ids;
  }

  // Reads until the view stops, which must be reported as kErrNoRecords rather than another error.
  static std::vector<std::string> ReadAll(View& view, bool forward) {
    std::vector<std::string> ids;
    while ((forward ? view.Next() : view.Previous()) == kErrNone)
      ids.push_back(std::string(Clip(view.Primary().buffer().GetText("ID"))));
    EXPECT_EQ(ERRCODE(), kErrNoRecords);
    return ids;
  }

  // A view built on pos_ reads into pos_rec_, so this returns the id of the record read last.
  std::string Id() { return std::string(Clip(pos_rec_.GetText("ID"))); }

  fs::path old_cwd_, dir_;
  // The buffers are declared before the DataFiles that take them, so both exist when the files are
  // constructed.
  RecordBuffer pos_rec_{Positions()};
  RecordBuffer ord_rec_{Orders()};
  DataFile pos_{Positions(), pos_rec_};
  DataFile ord_{Orders(), ord_rec_};
  std::vector<RecordBuffer> stored_;
};

struct ReadCase {
  std::string order;
  std::string filter;
};

// Page sizes 1, 3 and 20 read with pages smaller than, dividing into and larger than the twelve
// records.
TEST_F(ViewTest, ReadsInOrderThroughFiltersBothWays) {
  const ReadCase cases[] = {
      {"", ""},
      {"UPPER(POS:AUFID)", ""},
      {"POS:AUFID", ""},
      {"POS:EST,UPPER(POS:NAME)", ""},
      {"-POS:EST,POS:NAME", ""},
      {"POS:NAME", ""},
      {"-UPPER(POS:NAME)", ""},
      {"UPPER(POS:AUFID)", "UPPER(POS:AUFID) = UPPER('ai2')"},
      {"UPPER(POS:AUFID)", "POS:AUFID = 'AI2'"},
      {"POS:EST,UPPER(POS:NAME)", "POS:EST >= 3 AND POS:EST < 7"},
      {"", Utf8ToCp1252("UPPER(POS:NAME) = 'MÜLLER'")},
      {"-POS:EST,POS:NAME", "POS:AUFID = '' OR POS:EST = 10"},
      {"POS:NAME", "NOT (POS:NAME = 'Schulz')"},
      {"UPPER(POS:AUFID)", "POS:AUFID = 1"},  // numeric comparison: checked record by record
      {"UPPER(POS:AUFID)", "POS:NAME = 'it''s'"},
      {"POS:EST", "POS:EST > 100"},
  };
  for (int page : {1, 3, 20}) {
    for (const auto& c : cases) {
      View view(pos_);
      ASSERT_EQ(view.Open(), kErrNone);
      view.SetBuffer(page);
      ASSERT_EQ(view.SetOrder(c.order), kErrNone) << c.order;
      ASSERT_EQ(view.SetFilter(c.filter), kErrNone) << c.filter;
      std::vector<std::string> expected = Expected(c.order, c.filter);
      // After Set(0), Next reads from the first record in order and Previous from the last, so the
      // backward reading must be the forward one reversed.
      ASSERT_EQ(view.Set(0), kErrNone);
      EXPECT_EQ(ReadAll(view, true), expected) << c.order << " / " << c.filter << " page " << page;
      ASSERT_EQ(view.Set(0), kErrNone);
      std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(ReadAll(view, false), expected) << c.order << " / " << c.filter << " page " << page;
      view.Close();
    }
  }
}

// Set(n) positions on the first n order values held in pos_rec_; with n = 1 only EST counts, so
// NAME "Zz" is ignored.
TEST_F(ViewTest, SetPositionsOnTheLeadingOrderValues) {
  View view(pos_);
  ASSERT_EQ(view.Open(), kErrNone);
  view.SetBuffer(2);
  ASSERT_EQ(view.SetOrder("POS:EST,POS:NAME"), kErrNone);
  // EST 3 with the names Bauer, Schulz, Schulz; 4 Kunz; 5 Adler, Adler, Müller.
  pos_rec_.SetReal("EST", 4);
  pos_rec_.SetText("NAME", "Zz");
  ASSERT_EQ(view.Set(1), kErrNone);
  ASSERT_EQ(view.Next(), kErrNone);
  EXPECT_EQ(Id(), "P12");  // first with EST >= 4
  // The read replaced pos_rec_ with P12, so EST is set again before positioning.
  pos_rec_.SetReal("EST", 4);
  ASSERT_EQ(view.Set(1), kErrNone);
  ASSERT_EQ(view.Previous(), kErrNone);
  EXPECT_EQ(Id(), "P12");  // last with EST <= 4
  ASSERT_EQ(view.Previous(), kErrNone);
  EXPECT_EQ(Id(), "P08");
  // With both values, (3, Schulz) positions before P02, the first of the two equal Schulz records
  // in stored order.
  pos_rec_.SetReal("EST", 3);
  pos_rec_.SetText("NAME", "Schulz");
  ASSERT_EQ(view.Set(2), kErrNone);
  ASSERT_EQ(view.Next(), kErrNone);
  EXPECT_EQ(Id(), "P02");
  ASSERT_EQ(view.Next(), kErrNone);
  EXPECT_EQ(Id(), "P08");
  // Turning round reads the record before the one read last.
  ASSERT_EQ(view.Previous(), kErrNone);
  EXPECT_EQ(Id(), "P02");
  ASSERT_EQ(view.Previous(), kErrNone);
  // Bauer sorts before Schulz at EST 3, so P06 precedes P02.
  EXPECT_EQ(Id(), "P06");
  pos_rec_.SetReal("EST", 99);
  ASSERT_EQ(view.Set(1), kErrNone);
  EXPECT_EQ(view.Next(), kErrNoRecords);
}

// Five positions have AUFID AI2 in some case: P01, P03, P07, P09 and P11.
TEST_F(ViewTest, OtherReadsOfTheFileBetweenViewReadsDoNotMoveTheView) {
  const std::string order = "UPPER(POS:AUFID)", filter = "UPPER(POS:AUFID) = UPPER('ai2')";
  View view(pos_);
  ASSERT_EQ(view.Open(), kErrNone);
  view.SetBuffer(2);
  ASSERT_EQ(view.SetOrder(order), kErrNone);
  ASSERT_EQ(view.SetFilter(filter), kErrNone);
  std::vector<std::string> expected = Expected(order, filter);
  ASSERT_EQ(expected.size(), 5u);
  ASSERT_EQ(view.Set(0), kErrNone);
  std::vector<std::string> got;
  while (view.Next() == kErrNone) {
    got.push_back(Id());
    // A lookup in the same file, as a form would do between two rows of a list.
    RecordBuffer keep = pos_rec_;
    pos_rec_.SetReal("EST", 0);
    pos_rec_.SetText("NAME", "");
    ASSERT_EQ(pos_.SetAtKey(1), kErrNone);
    ASSERT_EQ(pos_.Next(), kErrNone);
    pos_rec_ = keep;
  }
  EXPECT_EQ(got, expected);
  // The last read was expected[4], so turning round reads the one before it.
  ASSERT_EQ(view.Previous(), kErrNone);
  EXPECT_EQ(Id(), expected[3]);
}

// Position returns a text for the record read; Reget reads that record again, and Reset positions
// so that both Next and Previous read that record first.
TEST_F(ViewTest, PositionsLeadBackToTheirRecord) {
  View view(pos_);
  ASSERT_EQ(view.Open(), kErrNone);
  view.SetBuffer(2);
  ASSERT_EQ(view.SetOrder("-POS:EST,POS:NAME"), kErrNone);
  ASSERT_EQ(view.Set(0), kErrNone);
  std::vector<std::string> ids, positions;
  while (view.Next() == kErrNone) {
    ids.push_back(Id());
    positions.push_back(view.Position());
  }
  ASSERT_EQ(ids.size(), std::size(kRows));
  for (size_t i : {size_t{0}, size_t{4}, ids.size() - 1}) {
    ASSERT_EQ(view.Reget(positions[i]), kErrNone);
    EXPECT_EQ(Id(), ids[i]);
    ASSERT_EQ(view.Reset(positions[i]), kErrNone);
    ASSERT_EQ(view.Next(), kErrNone);
    EXPECT_EQ(Id(), ids[i]);
    if (i + 1 < ids.size()) {
      ASSERT_EQ(view.Next(), kErrNone);
      EXPECT_EQ(Id(), ids[i + 1]);
    }
    ASSERT_EQ(view.Reset(positions[i]), kErrNone);
    ASSERT_EQ(view.Previous(), kErrNone);
    EXPECT_EQ(Id(), ids[i]);
  }
  // A record that has gone: RESET lands on what follows it, REGET finds nothing.
  ASSERT_EQ(view.Reget(positions[4]), kErrNone);
  ASSERT_EQ(pos_.Delete(), kErrNone);
  EXPECT_EQ(view.Reget(positions[4]), kErrNoRecords);
  ASSERT_EQ(view.Reset(positions[4]), kErrNone);
  ASSERT_EQ(view.Next(), kErrNone);
  EXPECT_EQ(Id(), ids[5]);
  // A position text the view cannot decode is refused with kErrDriver.
  EXPECT_EQ(view.Reset("nonsense"), kErrDriver);
}

// Put after a view read writes the record the view read; reading it again by key 0 shows the new
// name.
TEST_F(ViewTest, TheRecordReadIsTheFilesCurrentRecord) {
  View view(pos_);
  ASSERT_EQ(view.Open(), kErrNone);
  ASSERT_EQ(view.SetOrder("UPPER(POS:AUFID)"), kErrNone);
  ASSERT_EQ(view.SetFilter("POS:AUFID = 'AI3'"), kErrNone);
  ASSERT_EQ(view.Set(0), kErrNone);
  ASSERT_EQ(view.Next(), kErrNone);
  EXPECT_EQ(Id(), "P06");
  pos_rec_.SetText("NAME", "Neu");
  ASSERT_EQ(pos_.Put(), kErrNone);
  pos_rec_.Clear();
  pos_rec_.SetText("AUFID", "AI3");
  ASSERT_EQ(pos_.Get(0), kErrNone);
  EXPECT_EQ(std::string(Clip(pos_rec_.GetText("NAME"))), "Neu");
}

TEST_F(ViewTest, RecordsChangedBetweenPagesAreReadAsTheyAreNow) {
  View view(pos_);
  ASSERT_EQ(view.Open(), kErrNone);
  view.SetBuffer(4);
  ASSERT_EQ(view.SetOrder("POS:EST,POS:NAME"), kErrNone);
  ASSERT_EQ(view.Set(0), kErrNone);
  // With EST ascending, the first page of four holds P10 (0), P05 (1), P11 (2) and P06 (3, Bauer).
  ASSERT_EQ(view.Next(), kErrNone);  // P10 (0), page holds P05 P11 P06 as well
  EXPECT_EQ(Id(), "P10");
  // Another part of the program deletes P05 and renames P11.
  RecordBuffer saved = pos_rec_;
  pos_rec_.Clear();
  pos_rec_.SetText("AUFID", "");
  // Key 0 with a blank AUFID finds P05, the only record with a blank order id.
  ASSERT_EQ(pos_.Get(0), kErrNone);
  ASSERT_EQ(Id(), "P05");
  ASSERT_EQ(pos_.Delete(), kErrNone);
  pos_rec_.SetReal("EST", 2);
  pos_rec_.SetText("NAME", "");
  // (2, "") on key 1 lies just before P11, the only record with EST 2.
  ASSERT_EQ(pos_.SetAtKey(1), kErrNone);
  ASSERT_EQ(pos_.Next(), kErrNone);
  ASSERT_EQ(Id(), "P11");
  pos_rec_.SetText("NAME", "Umbenannt");
  ASSERT_EQ(pos_.Put(), kErrNone);
  // The next reads skip the deleted P05 and return P11 with its new name, though all three were on
  // the page read before.
  ASSERT_EQ(view.Next(), kErrNone);
  EXPECT_EQ(Id(), "P11");
  EXPECT_EQ(std::string(Clip(pos_rec_.GetText("NAME"))), "Umbenannt");
  ASSERT_EQ(view.Next(), kErrNone);
  EXPECT_EQ(Id(), "P06");
}

TEST_F(ViewTest, ARecordAnotherStationChangedAfterItsPageWasReadIsNotOverwritten) {
  View view(pos_);
  ASSERT_EQ(view.Open(), kErrNone);
  view.SetBuffer(4);
  ASSERT_EQ(view.SetOrder("POS:EST,POS:NAME"), kErrNone);
  ASSERT_EQ(view.Set(0), kErrNone);
  ASSERT_EQ(view.Next(), kErrNone);  // P10 (0), page holds P05 P11 P06 as well
  ASSERT_EQ(Id(), "P10");
  // Another station renames P11 meanwhile; this process learns nothing of it.
  sqlite3* other = nullptr;
  // A second SQLite connection to the file's store changes P11 and raises its version, as another
  // station would.
  ASSERT_EQ(sqlite3_open("posi.tps", &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "UPDATE records SET NAME='Anders', version=version+1 WHERE ID='P11'",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(other);
  ASSERT_EQ(view.Next(), kErrNone);
  ASSERT_EQ(Id(), "P05");
  ASSERT_EQ(view.Next(), kErrNone);
  ASSERT_EQ(Id(), "P11");
  pos_rec_.SetText("NAME", "Meins");
  // P11 came from the page read before the change, and Put refuses it with kErrRecordChanged,
  // leaving the other station's name in place.
  EXPECT_EQ(pos_.Put(), kErrRecordChanged);
  ASSERT_EQ(view.Next(), kErrNone);
  ASSERT_EQ(Id(), "P06");
  pos_rec_.SetText("NAME", "Meins");
  // P06 was not changed elsewhere, so its Put succeeds.
  EXPECT_EQ(pos_.Put(), kErrNone);

  const std::pair<const char*, const char*> stored[] = {{"P11", "Anders"}, {"P06", "Meins"}};
  for (auto [id, name] : stored) {
    pos_rec_.Clear();
    pos_rec_.SetText("ID", id);
    // Reading each record back through an ID order shows which name was stored.
    ASSERT_EQ(view.SetOrder("POS:ID"), kErrNone);
    ASSERT_EQ(view.Set(1), kErrNone);
    ASSERT_EQ(view.Next(), kErrNone);
    ASSERT_EQ(Id(), id);
    EXPECT_EQ(std::string(Clip(pos_rec_.GetText("NAME"))), name) << id;
  }
}

// A refused filter or order returns kErrDriver with a message, leaves the setting empty and the
// view reads every record in stored order.
TEST_F(ViewTest, WhatItCannotUseIsRefusedAndTheViewReadsWithoutIt) {
  View view(pos_);
  ASSERT_EQ(view.Open(), kErrNone);
  EXPECT_EQ(view.SetFilter("POS:EST >"), kErrDriver);
  EXPECT_FALSE(FILEERRORMSG().empty());
  EXPECT_EQ(view.Filter(), "");
  EXPECT_EQ(view.SetOrder("POS:NOSUCH"), kErrDriver);
  EXPECT_EQ(view.Order(), "");
  ASSERT_EQ(view.Set(0), kErrNone);
  EXPECT_EQ(ReadAll(view, true), Expected("", ""));
  View closed(pos_);
  // A view that was never opened does not read.
  EXPECT_NE(closed.Next(), kErrNone);
}

// Closing the last open file ends the view: its next read fails with kErrDriver and it reports
// itself closed until file and view are opened again.
TEST_F(ViewTest, AFileClosedUnderAnOpenViewEndsItsReading) {
  View view(pos_);
  ASSERT_EQ(view.Open(), kErrNone);
  ASSERT_EQ(view.SetOrder("UPPER(POS:NAME)"), kErrNone);
  ASSERT_EQ(view.Set(0), kErrNone);
  ASSERT_EQ(view.Next(), kErrNone);
  ord_.Close();
  pos_.Close();  // the last file: the connection goes
  EXPECT_EQ(view.Next(), kErrDriver);
  EXPECT_FALSE(view.IsOpen());
  ASSERT_EQ(pos_.Open(), kErrNone);
  ASSERT_EQ(view.Open(), kErrNone);
  ASSERT_EQ(view.Set(0), kErrNone);
  EXPECT_EQ(ReadAll(view, true), Expected("UPPER(POS:NAME)", ""));
}

TEST_F(ViewTest, RelatedFilesAreJoinedAndFiltered) {
  View view(pos_);
  // Joins orders through key 0, matching the position's AUFID field to the order's AUFID field.
  view.AddRelated(ord_, 0, {{Positions().FieldIndex("AUFID"), Orders().FieldIndex("AUFID")}});
  ASSERT_EQ(view.Open(), kErrNone);
  ASSERT_EQ(view.SetOrder("POS:ID"), kErrNone);
  ASSERT_EQ(view.SetFilter("ORD:KUNDE = 'Kunde AI1' AND POS:EST > 3"), kErrNone);
  ASSERT_EQ(view.Set(0), kErrNone);
  // Only P04 (EST 10) and P12 (EST 4) belong to AI1 with EST above 3; P02 and P08 have EST 3.
  EXPECT_EQ(ReadAll(view, true), (std::vector<std::string>{"P04", "P12"}));
  // A position whose order does not exist reads with a cleared order record.
  ASSERT_EQ(view.SetFilter("POS:ID = 'P06'"), kErrNone);
  ASSERT_EQ(view.Set(0), kErrNone);
  ASSERT_EQ(view.Next(), kErrNone);
  EXPECT_EQ(std::string(Clip(ord_rec_.GetText("KUNDE"))), "");
}

}  // namespace
}  // namespace razazo
