/*
 * Checks ViewManager, which drives a View over the positions file with numbered orders, ranges on
 * the leading key components, and named filters joined into one filter text. It also fills a new
 * record with the values the range requires. SetUp fills orders AI1 and AI2 and five positions
 * with piece counts, and keeps the orders relation open until TearDown. A test calls Initialize
 * with the view and relation, then AddOrder, then adds ranges or filters, and reads with
 * RestartAtTop and Next or Previous. RefreshRangeIfChanged returns true only once for each change
 * to a watched value, and then pushes the new filter to the view.
 */
#include "framework/data/view_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/data/file_manager.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/runtime_thread.h"
#include "tests/framework/support/test_files.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

// The test schema's files in an empty working directory, with orders AI1 (positions K1..K3) and
// AI2 (K4) and a position without order (K5).
class ViewManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("view_manager_test_");
    SetCurrentThread(1);
    // Created after the scratch directory so the data files land inside it.
    files_.emplace();
    view_ = std::make_unique<View>(files_->positions.File());
    // Opening the orders relation also opens the positions, whose Access().Insert is used below.
    ASSERT_EQ(Auf().Open(), SeverityNone);
    for (const char* id : {"AI1", "AI2"}) {
      OrderRecord().Clear();
      OrderRecord().SetText("ORDID", id);
      ASSERT_EQ(files_->orders.Access().Insert(), SeverityNone);
    }
    const struct {
      const char* kalkid;
      const char* aufid;
      double pieces;
    } positions[] = {{"K1", "AI1", 100},
                     {"K2", "AI1", 50},
                     {"K3", "AI1", 500},
                     {"K4", "AI2", 70},
                     {"K5", "", 10}};
    for (const auto& p : positions) {
      PositionRecord().Clear();
      PositionRecord().SetText("POSID", p.kalkid);
      PositionRecord().SetText("ORDID", p.aufid);
      PositionRecord().SetReal("PIECES", p.pieces);
      ASSERT_EQ(files_->positions.Access().Insert(), SeverityNone);
    }
  }
  void TearDown() override {
    // Torn down in reverse: the manager, which refers to the view, goes first, then the view, the
    // relation, the files and the directory.
    vm_.Close();
    vm_.Shutdown();
    view_.reset();
    Auf().Close();
    files_.reset();
    scratch_.reset();
  }

  RelationManager& Auf() { return files_->orders.Relation(); }
  RelationManager& Aka() { return files_->positions.Relation(); }
  RecordBuffer& OrderRecord() { return files_->orders.Record(); }
  RecordBuffer& PositionRecord() { return files_->positions.Record(); }
  // Index of the named key in the layout, as AddOrder expects.
  static int Key(const RecordLayout& l, const char* name) { return l.KeyIndex(name); }

  // Positions of the current order, as the order form's list sets them up.
  void PositionsOfCurrentOrder() {
    vm_.Initialize(*view_, Aka());
    vm_.AddOrder(Key(PositionsLayout(), "KeyOrder"));
    // Limits the positions to the orders buffer's current ORDID, compared through UPPER on both
    // sides, so "ai2" still finds K4.
    vm_.AddParentRange(Aka(), Auf());
  }

  std::vector<std::string> ReadIds() {
    std::vector<std::string> ids;
    vm_.RestartAtTop();
    Severity s;
    while ((s = vm_.Next()) == SeverityNone)
      ids.push_back(std::string(Clip(PositionRecord().GetText("POSID"))));
    // Reading must end with SeverityNotice at the end of the range; an error severity fails the
    // test.
    EXPECT_EQ(s, SeverityNotice);
    return ids;
  }

  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (const auto& s : boxes_.shown) out.push_back(s.request.title);
    return out;
  }

  std::optional<ScratchWorkDir> scratch_;
  std::optional<TestFiles> files_;
  RecordingPresenter boxes_;
  ScopedMessagePresenter scoped_{boxes_};
  std::unique_ptr<View> view_;
  ViewManager vm_;
};

TEST_F(ViewManagerTest, AParentRangeLimitsThePositionsToTheCurrentOrder) {
  PositionsOfCurrentOrder();
  OrderRecord().SetText("ORDID", "AI1");
  EXPECT_EQ(vm_.CurrentOrder().ORDER, "UPPER(POS:ORDID)");
  EXPECT_EQ(vm_.FilterText(), "UPPER(POS:ORDID) = UPPER('AI1')");
  EXPECT_EQ(ReadIds(), (std::vector<std::string>{"K1", "K2", "K3"}));
  // False because ORDID has not changed since ReadIds used it.
  EXPECT_FALSE(vm_.RefreshRangeIfChanged());
  vm_.RestartAtTop();
  std::vector<std::string> back;
  while (vm_.Previous() == SeverityNone)
    back.push_back(std::string(Clip(PositionRecord().GetText("POSID"))));
  EXPECT_EQ(back, (std::vector<std::string>{"K3", "K2", "K1"}));

  OrderRecord().SetText("ORDID", "ai2");
  EXPECT_TRUE(vm_.RefreshRangeIfChanged());
  EXPECT_EQ(view_->Filter(), "UPPER(POS:ORDID) = UPPER('ai2')");
  // The previous call already took "ai2", so nothing is left to refresh.
  EXPECT_FALSE(vm_.RefreshRangeIfChanged());
  EXPECT_EQ(ReadIds(), std::vector<std::string>{"K4"});

  // The default filter is joined after the range in parentheses; of AI1's positions K2 (50 pieces)
  // drops out, and K1 (100) and K3 (500) stay.
  vm_.SetDefaultFilter("POS:PIECES > 60");
  OrderRecord().SetText("ORDID", "AI1");
  EXPECT_TRUE(vm_.RefreshRangeIfChanged());
  EXPECT_EQ(view_->Filter(), "UPPER(POS:ORDID) = UPPER('AI1') AND (POS:PIECES > 60)");
  EXPECT_EQ(ReadIds(), (std::vector<std::string>{"K1", "K3"}));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ViewManagerTest, AQuoteInALimitingValueIsDoubled) {
  PositionsOfCurrentOrder();
  // Each single quote in the limiting value is doubled inside the quoted literal.
  OrderRecord().SetText("ORDID", "O'Hara's");
  EXPECT_EQ(vm_.FilterText(), "UPPER(POS:ORDID) = UPPER('O''Hara''s')");
  PositionRecord().Clear();
  PositionRecord().SetText("POSID", "K6");
  PositionRecord().SetText("ORDID", "o'hara's");
  ASSERT_EQ(files_->positions.Access().Insert(), SeverityNone);
  EXPECT_EQ(ReadIds(), std::vector<std::string>{"K6"});
  EXPECT_TRUE(boxes_.shown.empty());
}

struct FilterCase {
  std::vector<std::pair<std::string, std::string>> set;  // (id, text) in call order
  std::string expected;
};

// The filters are joined in descending order of their ids, whatever the call order. Setting an id
// again replaces its text, and an empty text removes it, as in the fifth and sixth cases.
TEST_F(ViewManagerTest, NamedFiltersJoinInDescendingOrderOfTheirIds) {
  vm_.Initialize(*view_, Aka());
  vm_.AddOrder();  // no key: record order
  EXPECT_EQ(vm_.CurrentOrder().ORDER, "");
  EXPECT_EQ(vm_.FreeComponentNumber(), 0);
  const FilterCase cases[] = {
      {{}, ""},
      {{{"5 Standard", "POS:PIECES > 1"}}, "(POS:PIECES > 1)"},
      {{{"5 Standard", "POS:PIECES > 1"}, {"9 - QBE", "POS:ORDID = 'AI1'"}},
       "(POS:ORDID = 'AI1') AND (POS:PIECES > 1)"},
      {{{"9 - QBE", "POS:ORDID = 'AI1'"}, {"5 Standard", "POS:PIECES > 1"}},
       "(POS:ORDID = 'AI1') AND (POS:PIECES > 1)"},
      {{{"5 Standard", "POS:PIECES > 1"}, {"5 Standard", "POS:PIECES < 99"}}, "(POS:PIECES < 99)"},
      {{{"5 Standard", "POS:PIECES > 1"}, {"9 - QBE", "POS:PIECES < 99"}, {"5 Standard", ""}},
       "(POS:PIECES < 99)"},
      {{{"a", "1"}, {"c", "3"}, {"b", "2"}}, "(3) AND (2) AND (1)"},
  };
  for (const auto& c : cases) {
    // Cleared so every case starts from no filters.
    vm_.CurrentOrder().FILTER.reset();
    for (const auto& [id, text] : c.set) vm_.SetFilterById(text, id);
    EXPECT_EQ(vm_.FilterText(), c.expected);
  }
  vm_.CurrentOrder().FILTER.reset();
  vm_.SetDefaultFilter("POS:PIECES = 10");
  ASSERT_EQ(vm_.CurrentOrder().FILTER->size(), 1u);
  // The default filter is stored under the id "5 Standard", so a later SetFilterById with that id
  // replaces it.
  EXPECT_EQ((*vm_.CurrentOrder().FILTER)[0].ID, "5 Standard");
  EXPECT_EQ(ReadIds(), std::vector<std::string>{"K5"});
}

TEST_F(ViewManagerTest, ABetweenRangeBoundsTheLastLimitedComponent) {
  vm_.Initialize(*view_, Aka());
  vm_.AddOrder(Key(PositionsLayout(), "KeySize"));  // HEIGHT, AREA, PIECES
  EXPECT_EQ(vm_.CurrentOrder().ORDER, "POS:HEIGHT,POS:AREA,POS:PIECES");
  // With no range yet, the free component is the first key component.
  EXPECT_EQ(vm_.FreeComponentNumber(), 1);
  double height = 1.5, area = 12, low = 50, high = 100;
  RecordBuffer& rec = PositionRecord();
  // ValueRef::Of refers to the local variable itself, so changing height or high later is seen by
  // RefreshRangeIfChanged.
  vm_.AddRange(LimitBetween, ValueRef::FieldOf(rec, "HEIGHT"), ValueRef::Of(height));
  vm_.AddRange(LimitBetween, ValueRef::FieldOf(rec, "AREA"), ValueRef::Of(area));
  vm_.AddRange(LimitBetween, ValueRef::FieldOf(rec, "PIECES"), ValueRef::Of(low));
  vm_.AddRange(LimitBetween, ValueRef::FieldOf(rec, "PIECES"), ValueRef::Of(high));
  EXPECT_EQ(vm_.FilterText(),
            "POS:HEIGHT = 1.5 AND POS:AREA = 12 AND POS:PIECES >= 50 AND POS:PIECES <= 100");
  // The bounds apply to the third component, so it counts as the free one.
  EXPECT_EQ(vm_.FreeComponentNumber(), 3);
  EXPECT_EQ(vm_.FreeComponentName(), "POS:PIECES");
  EXPECT_EQ(vm_.CurrentOrder().FREEELEMENT, PositionsLayout().FieldIndex("PIECES"));

  // Watched: the low bound and the last pair.
  vm_.Open();
  EXPECT_FALSE(vm_.RefreshRangeIfChanged());
  high = 80;
  EXPECT_TRUE(vm_.RefreshRangeIfChanged());
  EXPECT_EQ(view_->Filter(),
            "POS:HEIGHT = 1.5 AND POS:AREA = 12 AND POS:PIECES >= 50 AND POS:PIECES <= 80");
  // Changing height shows no refresh, although the range still reads it when a record is prepared.
  height = 2;  // an equality component of a between range is not watched
  EXPECT_FALSE(vm_.RefreshRangeIfChanged());

  // A new record in the range gets the equality values; the bounds leave PIECES alone.
  rec.SetText("POSID", "alt");
  // The record is cleared (POSID becomes empty), HEIGHT takes height's current 2, AREA takes 12,
  // and PIECES stays 0.
  EXPECT_EQ(vm_.PrepareNewRecord(), SeverityNone);
  EXPECT_EQ(rec.GetReal("HEIGHT"), 2);
  EXPECT_EQ(rec.GetReal("AREA"), 12);
  EXPECT_EQ(rec.GetReal("PIECES"), 0);
  EXPECT_EQ(std::string(Clip(rec.GetText("POSID"))), "");
}

TEST_F(ViewManagerTest, RangeTypesBuildTheirFilters) {
  struct Case {
    LimitType type;
    int pairs;
    std::string expected;
    int free;
  };
  // Worked cases: LimitBetween puts both of its values on HEIGHT, giving >= 1.5 and <= 12 with
  // component 1 still free; three parent pairs limit every component, so none is free.
  const Case cases[] = {
      {LimitNone, 0, "", 1},
      {LimitConstant, 1, "POS:HEIGHT = 1.5", 2},
      {LimitValue, 2, "POS:HEIGHT = 1.5 AND POS:AREA = 12", 3},
      {LimitParent, 3, "POS:HEIGHT = 1.5 AND POS:AREA = 12 AND POS:PIECES = 50", 0},
      {LimitBetween, 2, "POS:HEIGHT >= 1.5 AND POS:HEIGHT <= 12", 1},
  };
  double values[] = {1.5, 12, 50};
  for (const auto& c : cases) {
    // A fresh manager per case, shut down at the end, so no range carries over.
    ViewManager vm;
    vm.Initialize(*view_, Aka());
    vm.AddOrder(Key(PositionsLayout(), "KeySize"));
    const char* fields[] = {"HEIGHT", "AREA", "PIECES"};
    for (int i = 0; i < c.pairs; ++i)
      vm.AddRange(c.type,
                  ValueRef::FieldOf(PositionRecord(), fields[c.type == LimitBetween ? 0 : i]),
                  ValueRef::Of(values[i]));
    EXPECT_EQ(vm.FilterText(), c.expected) << int(c.type);
    EXPECT_EQ(vm.FreeComponentNumber(), c.free) << int(c.type);
    vm.Shutdown();
  }
}

TEST_F(ViewManagerTest, ANewPositionTakesItsOrderFromTheParent) {
  PositionsOfCurrentOrder();
  OrderRecord().SetText("ORDID", "AI2");
  PositionRecord().SetText("POSID", "K9");
  PositionRecord().SetReal("PIECES", 5);
  // Without an argument the record is cleared first, so POSID and PIECES are reset while ORDID is
  // taken from the parent's AI2.
  EXPECT_EQ(vm_.PrepareNewRecord(), SeverityNone);
  EXPECT_EQ(std::string(Clip(PositionRecord().GetText("ORDID"))), "AI2");
  EXPECT_EQ(std::string(Clip(PositionRecord().GetText("POSID"))), "");
  EXPECT_EQ(PositionRecord().GetReal("PIECES"), 0);

  PositionRecord().SetText("POSID", "K9");
  OrderRecord().SetText("ORDID", "AI1");
  // Passing true keeps the fields already typed (POSID K9) and only sets the parent's ORDID, here
  // AI1.
  EXPECT_EQ(vm_.PrepareNewRecord(true), SeverityNone);
  EXPECT_EQ(std::string(Clip(PositionRecord().GetText("POSID"))), "K9");
  EXPECT_EQ(std::string(Clip(PositionRecord().GetText("ORDID"))), "AI1");
  ASSERT_EQ(files_->positions.Access().Insert(), SeverityNone);
  EXPECT_EQ(ReadIds(), (std::vector<std::string>{"K1", "K2", "K3", "K9"}));
}

// Stops at the first position of 500 pieces or more and skips those under 60.
class PieceLimit : public ViewManager {
 public:
  // Keeps a reference to the positions buffer that Next fills, so AcceptRecord sees each record
  // just read.
  explicit PieceLimit(const RecordBuffer& position) : position_(position) {}
  // Returns 1 to end the reading, 2 to skip the record, and 0 to accept it. In record order K1
  // (100) is accepted, K2 (50) is skipped and K3 (500) ends the reading.
  int AcceptRecord() override {
    double pieces = position_.GetReal("PIECES");
    if (pieces >= 500) return 1;
    return pieces < 60 ? 2 : 0;
  }

 private:
  const RecordBuffer& position_;
};

TEST_F(ViewManagerTest, AcceptRecordSkipsAndEnds) {
  PieceLimit vm(PositionRecord());
  vm.Initialize(*view_, Aka());
  vm.AddOrder();
  vm.RestartAtTop();
  std::vector<std::string> ids;
  Severity s;
  while ((s = vm.Next()) == SeverityNone)
    ids.push_back(std::string(Clip(PositionRecord().GetText("POSID"))));
  EXPECT_EQ(s, SeverityNotice);
  EXPECT_EQ(ids, std::vector<std::string>{"K1"});  // K2 skipped, K3 ends the range
  vm.Close();
  vm.Shutdown();
}

TEST_F(ViewManagerTest, AFilterTheViewCannotUseIsReportedAndDropped) {
  vm_.Initialize(*view_, Aka());
  vm_.AddOrder(Key(PositionsLayout(), "KeyOrder"));
  // "POS:PIECES >" cannot be used by the view; it is reported as "View Open Error" and dropped, so
  // all five positions are read.
  vm_.SetDefaultFilter("POS:PIECES >");
  EXPECT_EQ(ReadIds().size(), 5u);
  EXPECT_EQ(Titles(), std::vector<std::string>{"View Open Error"});
  vm_.ChooseOrder(1);
  vm_.ReplaceOrderText("POS:NOSUCH");
  boxes_.shown.clear();
  // An order naming a field that does not exist is reported the same way when pushed to the view.
  vm_.PushOrderToView();
  EXPECT_EQ(Titles(), std::vector<std::string>{"View Open Error"});
}

TEST_F(ViewManagerTest, AReadErrorIsReportedAsFatalForTheList) {
  vm_.Initialize(*view_, Aka());
  vm_.AddOrder();
  vm_.Open();
  // A view closed behind the manager makes Next return SeverityFatal and show "Record Retrieval
  // Error".
  view_->Close();  // the view gone under the manager
  EXPECT_EQ(vm_.Next(), SeverityFatal);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Record Retrieval Error"});
}

TEST_F(ViewManagerTest, OrdersAreChosenByNumber) {
  vm_.Initialize(*view_, Aka());
  EXPECT_EQ(vm_.AddOrder(Key(PositionsLayout(), "KeyOrder")), 1);
  EXPECT_EQ(vm_.AddOrder(Key(PositionsLayout(), "KeyPieces")), 2);
  EXPECT_EQ(vm_.CurrentOrderNumber(), 2);
  EXPECT_TRUE(vm_.ChooseOrder(0));
  EXPECT_EQ(vm_.CurrentOrderNumber(), 1);
  EXPECT_FALSE(vm_.ChooseOrder(1));
  EXPECT_TRUE(vm_.ChooseOrder(2));
  EXPECT_EQ(vm_.FreeComponentName(), "POS:PIECES");
  // KeyPieces sorts by pieces: K5 (10), K2 (50), K4 (70), K1 (100), K3 (500).
  EXPECT_EQ(ReadIds(), (std::vector<std::string>{"K5", "K2", "K4", "K1", "K3"}));
}

}  // namespace
}  // namespace razazo
