#include "framework/data/view_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "app/dictionary/data_files.h"
#include "framework/data/file_manager.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/runtime_thread.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

// The data files of the dictionary in an empty working directory, with orders AI1 (positions
// K1..K3) and AI2 (K4) and a position without order (K5).
class ViewManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("view_manager_test_");
    SetCurrentThread(1);
    ClearAllRecords();
    GlobalErrors().Initialize();
    SetUpDataFiles();
    view_ = std::make_unique<View>(*AkalkAccess().DATAFILE);
    ASSERT_EQ(Auf().Open(), SeverityNone);
    for (const char* id : {"AI1", "AI2"}) {
      AuftragRecord().Clear();
      AuftragRecord().SetText("AUFID", id);
      ASSERT_EQ(AuftragAccess().Insert(), SeverityNone);
    }
    const struct {
      const char* kalkid;
      const char* aufid;
      double est;
    } positions[] = {{"K1", "AI1", 100}, {"K2", "AI1", 50}, {"K3", "AI1", 500}, {"K4", "AI2", 70},
                     {"K5", "", 10}};
    for (const auto& p : positions) {
      AkalkRecord().Clear();
      AkalkRecord().SetText("KALKID", p.kalkid);
      AkalkRecord().SetText("AUFID", p.aufid);
      AkalkRecord().SetReal("EST", p.est);
      ASSERT_EQ(AkalkAccess().Insert(), SeverityNone);
    }
  }
  void TearDown() override {
    vm_.Close();
    vm_.Shutdown();
    view_.reset();
    Auf().Close();
    ShutDownDataFiles();
    GlobalErrors().Shutdown();
    ClearAllRecords();
    scratch_.reset();
  }

  static RelationManager& Auf() { return RelationOf(AuftragLayout()); }
  static RelationManager& Aka() { return RelationOf(AkalkLayout()); }
  static int Key(const RecordLayout& l, const char* name) { return l.KeyIndex(name); }

  // Positions of the current order, as the order form's list sets them up.
  void PositionsOfCurrentOrder() {
    vm_.Initialize(*view_, Aka());
    vm_.AddOrder(Key(AkalkLayout(), "Keyauf"));
    vm_.AddParentRange(Aka(), Auf());
  }

  std::vector<std::string> ReadIds() {
    std::vector<std::string> ids;
    vm_.RestartAtTop();
    Severity s;
    while ((s = vm_.Next()) == SeverityNone)
      ids.push_back(std::string(Clip(AkalkRecord().GetText("KALKID"))));
    EXPECT_EQ(s, SeverityNotice);
    return ids;
  }

  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (const auto& s : boxes_.shown) out.push_back(s.request.title);
    return out;
  }

  std::optional<ScratchWorkDir> scratch_;
  RecordingPresenter boxes_;
  ScopedMessagePresenter scoped_{boxes_};
  std::unique_ptr<View> view_;
  ViewManager vm_;
};

TEST_F(ViewManagerTest, AParentRangeLimitsThePositionsToTheCurrentOrder) {
  PositionsOfCurrentOrder();
  AuftragRecord().SetText("AUFID", "AI1");
  EXPECT_EQ(vm_.CurrentOrder().ORDER, "UPPER(AKA:AUFID)");
  EXPECT_EQ(vm_.FilterText(), "UPPER(AKA:AUFID) = UPPER('AI1')");
  EXPECT_EQ(ReadIds(), (std::vector<std::string>{"K1", "K2", "K3"}));
  EXPECT_FALSE(vm_.RefreshRangeIfChanged());
  vm_.RestartAtTop();
  std::vector<std::string> back;
  while (vm_.Previous() == SeverityNone)
    back.push_back(std::string(Clip(AkalkRecord().GetText("KALKID"))));
  EXPECT_EQ(back, (std::vector<std::string>{"K3", "K2", "K1"}));

  AuftragRecord().SetText("AUFID", "ai2");
  EXPECT_TRUE(vm_.RefreshRangeIfChanged());
  EXPECT_EQ(view_->Filter(), "UPPER(AKA:AUFID) = UPPER('ai2')");
  EXPECT_FALSE(vm_.RefreshRangeIfChanged());
  EXPECT_EQ(ReadIds(), std::vector<std::string>{"K4"});

  vm_.SetDefaultFilter("AKA:EST > 60");
  AuftragRecord().SetText("AUFID", "AI1");
  EXPECT_TRUE(vm_.RefreshRangeIfChanged());
  EXPECT_EQ(view_->Filter(), "UPPER(AKA:AUFID) = UPPER('AI1') AND (AKA:EST > 60)");
  EXPECT_EQ(ReadIds(), (std::vector<std::string>{"K1", "K3"}));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ViewManagerTest, AQuoteInALimitingValueIsDoubled) {
  PositionsOfCurrentOrder();
  AuftragRecord().SetText("AUFID", "O'Hara's");
  EXPECT_EQ(vm_.FilterText(), "UPPER(AKA:AUFID) = UPPER('O''Hara''s')");
  AkalkRecord().Clear();
  AkalkRecord().SetText("KALKID", "K6");
  AkalkRecord().SetText("AUFID", "o'hara's");
  ASSERT_EQ(AkalkAccess().Insert(), SeverityNone);
  EXPECT_EQ(ReadIds(), std::vector<std::string>{"K6"});
  EXPECT_TRUE(boxes_.shown.empty());
}

struct FilterCase {
  std::vector<std::pair<std::string, std::string>> set;  // (id, text) in call order
  std::string expected;
};

TEST_F(ViewManagerTest, NamedFiltersJoinInDescendingOrderOfTheirIds) {
  vm_.Initialize(*view_, Aka());
  vm_.AddOrder();  // no key: record order
  EXPECT_EQ(vm_.CurrentOrder().ORDER, "");
  EXPECT_EQ(vm_.FreeComponentNumber(), 0);
  const FilterCase cases[] = {
      {{}, ""},
      {{{"5 Standard", "AKA:EST > 1"}}, "(AKA:EST > 1)"},
      {{{"5 Standard", "AKA:EST > 1"}, {"9 - QBE", "AKA:AUFID = 'AI1'"}},
       "(AKA:AUFID = 'AI1') AND (AKA:EST > 1)"},
      {{{"9 - QBE", "AKA:AUFID = 'AI1'"}, {"5 Standard", "AKA:EST > 1"}},
       "(AKA:AUFID = 'AI1') AND (AKA:EST > 1)"},
      {{{"5 Standard", "AKA:EST > 1"}, {"5 Standard", "AKA:EST < 99"}}, "(AKA:EST < 99)"},
      {{{"5 Standard", "AKA:EST > 1"}, {"9 - QBE", "AKA:EST < 99"}, {"5 Standard", ""}},
       "(AKA:EST < 99)"},
      {{{"a", "1"}, {"c", "3"}, {"b", "2"}}, "(3) AND (2) AND (1)"},
  };
  for (const auto& c : cases) {
    vm_.CurrentOrder().FILTER.reset();
    for (const auto& [id, text] : c.set) vm_.SetFilterById(text, id);
    EXPECT_EQ(vm_.FilterText(), c.expected);
  }
  vm_.CurrentOrder().FILTER.reset();
  vm_.SetDefaultFilter("AKA:EST = 10");
  ASSERT_EQ(vm_.CurrentOrder().FILTER->size(), 1u);
  EXPECT_EQ((*vm_.CurrentOrder().FILTER)[0].ID, "5 Standard");
  EXPECT_EQ(ReadIds(), std::vector<std::string>{"K5"});
}

TEST_F(ViewManagerTest, ABetweenRangeBoundsTheLastLimitedComponent) {
  vm_.Initialize(*view_, Aka());
  vm_.AddOrder(Key(AkalkLayout(), "KeyDomh"));  // DOMH, EFL, EST
  EXPECT_EQ(vm_.CurrentOrder().ORDER, "AKA:DOMH,AKA:EFL,AKA:EST");
  EXPECT_EQ(vm_.FreeComponentNumber(), 1);
  double domh = 1.5, efl = 12, low = 50, high = 100;
  RecordBuffer& rec = AkalkRecord();
  vm_.AddRange(LimitBetween, ValueRef::FieldOf(rec, "DOMH"), ValueRef::Of(domh));
  vm_.AddRange(LimitBetween, ValueRef::FieldOf(rec, "EFL"), ValueRef::Of(efl));
  vm_.AddRange(LimitBetween, ValueRef::FieldOf(rec, "EST"), ValueRef::Of(low));
  vm_.AddRange(LimitBetween, ValueRef::FieldOf(rec, "EST"), ValueRef::Of(high));
  EXPECT_EQ(vm_.FilterText(),
            "AKA:DOMH = 1.5 AND AKA:EFL = 12 AND AKA:EST >= 50 AND AKA:EST <= 100");
  EXPECT_EQ(vm_.FreeComponentNumber(), 3);
  EXPECT_EQ(vm_.FreeComponentName(), "AKA:EST");
  EXPECT_EQ(vm_.CurrentOrder().FREEELEMENT, AkalkLayout().FieldIndex("EST"));

  // Watched: the low bound and the last pair.
  vm_.Open();
  EXPECT_FALSE(vm_.RefreshRangeIfChanged());
  high = 80;
  EXPECT_TRUE(vm_.RefreshRangeIfChanged());
  EXPECT_EQ(view_->Filter(), "AKA:DOMH = 1.5 AND AKA:EFL = 12 AND AKA:EST >= 50 AND AKA:EST <= 80");
  domh = 2;  // an equality component of a between range is not watched
  EXPECT_FALSE(vm_.RefreshRangeIfChanged());

  // A new record in the range gets the equality values; the bounds leave EST alone.
  rec.SetText("KALKID", "alt");
  EXPECT_EQ(vm_.PrepareNewRecord(), SeverityNone);
  EXPECT_EQ(rec.GetReal("DOMH"), 2);
  EXPECT_EQ(rec.GetReal("EFL"), 12);
  EXPECT_EQ(rec.GetReal("EST"), 0);
  EXPECT_EQ(std::string(Clip(rec.GetText("KALKID"))), "");
}

TEST_F(ViewManagerTest, RangeTypesBuildTheirFilters) {
  struct Case {
    LimitType type;
    int pairs;
    std::string expected;
    int free;
  };
  const Case cases[] = {
      {LimitNone, 0, "", 1},
      {LimitConstant, 1, "AKA:DOMH = 1.5", 2},
      {LimitValue, 2, "AKA:DOMH = 1.5 AND AKA:EFL = 12", 3},
      {LimitParent, 3, "AKA:DOMH = 1.5 AND AKA:EFL = 12 AND AKA:EST = 50", 0},
      {LimitBetween, 2, "AKA:DOMH >= 1.5 AND AKA:DOMH <= 12", 1},
  };
  double values[] = {1.5, 12, 50};
  for (const auto& c : cases) {
    ViewManager vm;
    vm.Initialize(*view_, Aka());
    vm.AddOrder(Key(AkalkLayout(), "KeyDomh"));
    const char* fields[] = {"DOMH", "EFL", "EST"};
    for (int i = 0; i < c.pairs; ++i)
      vm.AddRange(c.type, ValueRef::FieldOf(AkalkRecord(), fields[c.type == LimitBetween ? 0 : i]),
                  ValueRef::Of(values[i]));
    EXPECT_EQ(vm.FilterText(), c.expected) << int(c.type);
    EXPECT_EQ(vm.FreeComponentNumber(), c.free) << int(c.type);
    vm.Shutdown();
  }
}

TEST_F(ViewManagerTest, ANewPositionTakesItsOrderFromTheParent) {
  PositionsOfCurrentOrder();
  AuftragRecord().SetText("AUFID", "AI2");
  AkalkRecord().SetText("KALKID", "K9");
  AkalkRecord().SetReal("EST", 5);
  EXPECT_EQ(vm_.PrepareNewRecord(), SeverityNone);
  EXPECT_EQ(std::string(Clip(AkalkRecord().GetText("AUFID"))), "AI2");
  EXPECT_EQ(std::string(Clip(AkalkRecord().GetText("KALKID"))), "");
  EXPECT_EQ(AkalkRecord().GetReal("EST"), 0);

  AkalkRecord().SetText("KALKID", "K9");
  AuftragRecord().SetText("AUFID", "AI1");
  EXPECT_EQ(vm_.PrepareNewRecord(true), SeverityNone);
  EXPECT_EQ(std::string(Clip(AkalkRecord().GetText("KALKID"))), "K9");
  EXPECT_EQ(std::string(Clip(AkalkRecord().GetText("AUFID"))), "AI1");
  ASSERT_EQ(AkalkAccess().Insert(), SeverityNone);
  EXPECT_EQ(ReadIds(), (std::vector<std::string>{"K1", "K2", "K3", "K9"}));
}

// Stops at the first position of 500 pieces or more and skips those under 60.
class PieceLimit : public ViewManager {
 public:
  int AcceptRecord() override {
    double est = AkalkRecord().GetReal("EST");
    if (est >= 500) return 1;
    return est < 60 ? 2 : 0;
  }
};

TEST_F(ViewManagerTest, AcceptRecordSkipsAndEnds) {
  PieceLimit vm;
  vm.Initialize(*view_, Aka());
  vm.AddOrder();
  vm.RestartAtTop();
  std::vector<std::string> ids;
  Severity s;
  while ((s = vm.Next()) == SeverityNone)
    ids.push_back(std::string(Clip(AkalkRecord().GetText("KALKID"))));
  EXPECT_EQ(s, SeverityNotice);
  EXPECT_EQ(ids, std::vector<std::string>{"K1"});  // K2 skipped, K3 ends the range
  vm.Close();
  vm.Shutdown();
}

TEST_F(ViewManagerTest, AFilterTheViewCannotUseIsReportedAndDropped) {
  vm_.Initialize(*view_, Aka());
  vm_.AddOrder(Key(AkalkLayout(), "Keyauf"));
  vm_.SetDefaultFilter("AKA:EST >");
  EXPECT_EQ(ReadIds().size(), 5u);
  EXPECT_EQ(Titles(), std::vector<std::string>{"View Open Error"});
  vm_.ChooseOrder(1);
  vm_.ReplaceOrderText("AKA:NOSUCH");
  boxes_.shown.clear();
  vm_.PushOrderToView();
  EXPECT_EQ(Titles(), std::vector<std::string>{"View Open Error"});
}

TEST_F(ViewManagerTest, AReadErrorIsReportedAsFatalForTheList) {
  vm_.Initialize(*view_, Aka());
  vm_.AddOrder();
  vm_.Open();
  view_->Close();  // the view gone under the manager
  EXPECT_EQ(vm_.Next(), SeverityFatal);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Record Retrieval Error"});
}

TEST_F(ViewManagerTest, OrdersAreChosenByNumber) {
  vm_.Initialize(*view_, Aka());
  EXPECT_EQ(vm_.AddOrder(Key(AkalkLayout(), "Keyauf")), 1);
  EXPECT_EQ(vm_.AddOrder(Key(AkalkLayout(), "KeyStck")), 2);
  EXPECT_EQ(vm_.CurrentOrderNumber(), 2);
  EXPECT_TRUE(vm_.ChooseOrder(0));
  EXPECT_EQ(vm_.CurrentOrderNumber(), 1);
  EXPECT_FALSE(vm_.ChooseOrder(1));
  EXPECT_TRUE(vm_.ChooseOrder(2));
  EXPECT_EQ(vm_.FreeComponentName(), "AKA:EST");
  EXPECT_EQ(ReadIds(), (std::vector<std::string>{"K5", "K2", "K4", "K1", "K3"}));
}

}  // namespace
}  // namespace razazo
