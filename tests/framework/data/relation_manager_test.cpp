/*
 * Checks how the relation manager keeps positions consistent with their orders when an order is
 * deleted or its id changes. Depending on the rules given to Build, positions are blanked, renamed
 * with the order, deleted with it, or the change is refused, and any failed write leaves every
 * file as it was. MakeFiles hooks two test doubles into TestFiles: the positions get a
 * FailingFileManager, and each relation manager is a ScriptedRelationManager. A test builds the
 * data, opens a relation and calls LoadOrder so the link values are remembered, then edits the
 * buffer and calls Update or Delete. The results are read back with separate DataFile objects, and
 * message boxes go to a recording presenter whose answers are queued before the call that shows
 * them.
 */
#include "framework/data/relation_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "framework/data/file_manager.h"
#include "framework/data/file_registry.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/runtime_thread.h"
#include "tests/framework/support/test_files.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

namespace fs = std::filesystem;

// A file manager whose Nth record update fails, as a write refused by the driver would.
class FailingFileManager : public FileManager {
 public:
  int fail_update_at = 0;  // 1-based; 0 never
  int updates = 0;
  Severity UpdateQuiet() override {
    if (++updates == fail_update_at) {
      // Returns without calling the base, so the record is not written; tests see this as the
      // "Record was not updated" box.
      RecordError(MsgUpdateFailed);
      return SeverityNotice;
    }
    return FileManager::UpdateQuiet();
  }
};

// A relation manager whose LOGOUT answers as told (-1: the driver's own answer).
class ScriptedRelationManager : public RelationManager {
 public:
  // Any value other than -1 is returned without asking the driver; kErrNotSupported and kErrDriver
  // lead to different handling, tested below.
  int begin_result = -1;
  // Counts every call, scripted or passed through, so a test can check that the start is not asked
  // for again.
  int begins = 0;

 protected:
  int BeginTransaction(const std::vector<DataFile*>& files) override {
    ++begins;
    if (begin_result < 0) return RelationManager::BeginTransaction(files);
    // The scripted code is stored as the file's error as well as returned, as a real failed start
    // would leave it.
    SetFileError(begin_result);
    return begin_result;
  }
};

class RelationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own working directory; the data files are named relative to it, as
    // PositionOrders' "positions.tps" shows.
    scratch_.emplace("relation_test_");
    SetCurrentThread(1);
  }
  void TearDown() override {
    // The files are released before the scratch directory so they are closed before their
    // directory goes away.
    f_.reset();
    scratch_.reset();
  }

  // The test schema's files with these rules for orders -> positions; the positions' file
  // manager can fail on purpose and every relation manager's LOGOUT can be scripted.
  void MakeFiles(int update_rule, int delete_rule) {
    TestFiles::Options o;
    o.update_rule = update_rule;
    o.delete_rule = delete_rule;
    o.make_access = [this](std::string_view label) -> std::unique_ptr<FileManager> {
      // Only positions gets the failing manager; TestFiles owns it, and positions_fm_ keeps a
      // non-owning pointer.
      if (label != "positions") return nullptr;
      auto m = std::make_unique<FailingFileManager>();
      positions_fm_ = m.get();
      return m;
    };
    o.make_relation = [this](std::string_view label) -> std::unique_ptr<RelationManager> {
      // Every file's relation manager is scripted, but with begin_result at -1 it behaves like the
      // base; only the orders one is kept for tests to script.
      auto m = std::make_unique<ScriptedRelationManager>();
      if (label == "orders") orders_rm_ = m.get();
      return m;
    };
    f_ = std::make_unique<TestFiles>(o);
  }

  // Two orders and their positions: AI1 with K1..K3, AI2 with K4, and K5 without order.
  void Build(int update_rule = RuleCascade, int delete_rule = RuleClear) {
    MakeFiles(update_rule, delete_rule);
    ASSERT_EQ(f_->orders.Relation().Open(), SeverityNone);
    for (const char* id : {"AI1", "AI2"}) {
      f_->orders.Record().Clear();
      f_->orders.Record().SetText("ORDID", id);
      f_->orders.Record().SetText("CUSTOMER", std::string("Kunde ") + id);
      ASSERT_EQ(f_->orders.Access().Insert(), SeverityNone);
    }
    const std::pair<const char*, const char*> positions[] = {
        {"K1", "AI1"}, {"K2", "AI1"}, {"K3", "AI1"}, {"K4", "AI2"}, {"K5", ""}};
    for (auto [posid, ordid] : positions) {
      f_->positions.Record().Clear();
      f_->positions.Record().SetText("POSID", posid);
      f_->positions.Record().SetText("ORDID", ordid);
      ASSERT_EQ(f_->positions.Access().Insert(), SeverityNone);
    }
    // Closed again so every test starts with all files closed and opens what it needs itself.
    f_->orders.Relation().Close();
  }

  // Order id of each position, read straight from the file.
  std::map<std::string, std::string> PositionOrders() {
    // Uses its own buffer and DataFile so reading the result leaves the fixture's buffers and file
    // pointers alone, which tests compare afterwards; a file that cannot be opened gives an empty
    // map.
    RecordBuffer rec(PositionsLayout());
    DataFile file(PositionsLayout(), rec, "positions.tps");
    std::map<std::string, std::string> out;
    if (file.Open() != kErrNone) return out;
    // Record order, not key order: after AI1 is renamed to AI9, OrderIds gives {"AI9", "AI2"}.
    file.SetRecordOrder();
    while (file.Next() == kErrNone)
      out[std::string(Clip(rec.GetText("POSID")))] = std::string(Clip(rec.GetText("ORDID")));
    file.Close();
    return out;
  }
  std::vector<std::string> OrderIds() {
    RecordBuffer rec(OrdersLayout());
    DataFile file(OrdersLayout(), rec, "orders.tps");
    std::vector<std::string> out;
    if (file.Open() != kErrNone) return out;
    file.SetRecordOrder();
    while (file.Next() == kErrNone) out.push_back(std::string(Clip(rec.GetText("ORDID"))));
    file.Close();
    return out;
  }

  // Loads an order into the buffer as a form does before changing or deleting it.
  void LoadOrder(const char* id) {
    f_->orders.Record().Clear();
    f_->orders.Record().SetText("ORDID", id);
    ASSERT_EQ(f_->orders.Access().GetByKey(OrdersLayout().KeyIndex("KeyOrdid")), SeverityNone);
    f_->orders.Relation().RememberLinkValues();
  }
  // Puts position K5 into the positions' buffer, as a list showing it would have.
  void ShowOtherPosition() {
    f_->positions.Record().Clear();
    // Looking up KeyOrder with an empty ORDID finds K5, the only position without an order, which
    // the next line asserts.
    f_->positions.Record().SetText("ORDID", "");
    ASSERT_EQ(f_->positions.Access().GetByKey(PositionsLayout().KeyIndex("KeyOrder")),
              SeverityNone);
    ASSERT_EQ(std::string(Clip(f_->positions.Record().GetText("POSID"))), "K5");
  }

  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (const auto& s : boxes_.shown) out.push_back(s.request.title);
    return out;
  }

  std::optional<ScratchWorkDir> scratch_;
  std::unique_ptr<TestFiles> f_;
  // Both are set by the hooks in MakeFiles and stay valid only while f_ lives.
  FailingFileManager* positions_fm_ = nullptr;
  ScriptedRelationManager* orders_rm_ = nullptr;
  RecordingPresenter boxes_;
  // Declared after boxes_, so it is built after it and torn down before it; for the fixture's life
  // all message boxes are recorded in boxes_.
  ScopedMessagePresenter scoped_{boxes_};
};

using Orders = std::map<std::string, std::string>;

// Delete(true) asks "Confirm Delete" first; with RuleClear, K1..K3 lose their ORDID and stay in
// the file, and the positions buffer is restored to K5 afterwards.
TEST_F(RelationTest, DeletingAnOrderBlanksItsPositionsAndKeepsThem) {
  Build();
  f_->positions.Relation().Open();
  ShowOtherPosition();
  RecordBuffer shown = f_->positions.Record();
  LoadOrder("AI1");
  boxes_.Answer(kButtonYes);
  EXPECT_EQ(f_->orders.Relation().Delete(true), SeverityNone);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Confirm Delete"});
  EXPECT_EQ(OrderIds(), std::vector<std::string>{"AI2"});
  EXPECT_EQ(PositionOrders(),
            (Orders{{"K1", ""}, {"K2", ""}, {"K3", ""}, {"K4", "AI2"}, {"K5", ""}}));
  EXPECT_TRUE(f_->positions.Record() == shown);  // the list's record is still in the buffer
  f_->positions.Relation().Close();
}

TEST_F(RelationTest, AnsweringNoDeletesNothing) {
  Build();
  f_->orders.Relation().Open();
  LoadOrder("AI1");
  boxes_.Answer(kButtonNo);
  // A No answer makes Delete return SeverityNotice without touching either file.
  EXPECT_EQ(f_->orders.Relation().Delete(true), SeverityNotice);
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));
  EXPECT_EQ(PositionOrders()["K1"], "AI1");
  f_->orders.Relation().Close();
}

TEST_F(RelationTest, ChangingAnOrderIdCarriesIntoAllItsPositions) {
  Build();
  f_->orders.Relation().Open();
  LoadOrder("AI1");
  f_->orders.Record().SetText("ORDID", "AI9");
  EXPECT_EQ(f_->orders.Relation().Update(), SeverityNone);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI9", "AI2"}));
  EXPECT_EQ(PositionOrders(),
            (Orders{{"K1", "AI9"}, {"K2", "AI9"}, {"K3", "AI9"}, {"K4", "AI2"}, {"K5", ""}}));
  // Changing something else writes the order only.
  LoadOrder("AI9");
  f_->orders.Record().SetText("DEPT", "Abteilung");
  EXPECT_EQ(f_->orders.Relation().Update(), SeverityNone);
  // The rename wrote K1..K3, three updates; changing DEPT adds none because the link value is
  // unchanged.
  EXPECT_EQ(positions_fm_->updates, 3);
  f_->orders.Relation().Close();
}

TEST_F(RelationTest, AFailedPositionWriteRollsEverythingBack) {
  Build();
  f_->orders.Relation().Open();
  f_->positions.Relation().Open();
  ShowOtherPosition();
  RecordBuffer shown = f_->positions.Record();
  int64_t shown_at = f_->positions.File().Pointer();

  LoadOrder("AI1");
  // K1 is written, K2 fails; the order and K1 must both be rolled back.
  positions_fm_->fail_update_at = 2;
  f_->orders.Record().SetText("ORDID", "AI9");
  EXPECT_EQ(f_->orders.Relation().Update(), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Record was not updated"});
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));
  EXPECT_EQ(PositionOrders(),
            (Orders{{"K1", "AI1"}, {"K2", "AI1"}, {"K3", "AI1"}, {"K4", "AI2"}, {"K5", ""}}));
  EXPECT_TRUE(f_->positions.Record() == shown);
  // The rollback also restores the positions' file pointer and buffer to the K5 the list showed.
  EXPECT_EQ(f_->positions.File().Pointer(), shown_at);
  // The user's change is still there to try again.
  EXPECT_EQ(std::string(Clip(f_->orders.Record().GetText("ORDID"))), "AI9");
  positions_fm_->fail_update_at = 0;
  boxes_.shown.clear();
  EXPECT_EQ(f_->orders.Relation().Update(), SeverityNone);
  EXPECT_EQ(PositionOrders()["K3"], "AI9");

  // The same for a delete that fails while blanking the positions.
  LoadOrder("AI9");
  positions_fm_->updates = 0;
  // With the clear rule K1 and K2 are blanked and K3 fails; the order survives and K1 and K2 get
  // AI9 back.
  positions_fm_->fail_update_at = 3;
  boxes_.shown.clear();
  EXPECT_EQ(f_->orders.Relation().Delete(false), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Record was not updated"});
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI9", "AI2"}));
  EXPECT_EQ(PositionOrders()["K1"], "AI9");
  EXPECT_EQ(PositionOrders()["K2"], "AI9");
  f_->positions.Relation().Close();
  f_->orders.Relation().Close();
}

TEST_F(RelationTest, RestrictRefusesAndPutsTheLinkBack) {
  Build(RuleRestrict, RuleRestrict);
  f_->orders.Relation().Open();
  LoadOrder("AI1");
  EXPECT_EQ(f_->orders.Relation().Delete(false), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Referential Integrity Delete Error"});
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));

  boxes_.shown.clear();
  LoadOrder("AI1");
  f_->orders.Record().SetText("ORDID", "AI9");
  EXPECT_EQ(f_->orders.Relation().Update(), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Referential Integrity Update Error"});
  // A refused update puts the remembered id back into the buffer, so AI9 becomes AI1 again.
  EXPECT_EQ(std::string(Clip(f_->orders.Record().GetText("ORDID"))), "AI1");
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));
  EXPECT_EQ(PositionOrders()["K1"], "AI1");
  f_->orders.Relation().Close();
}

TEST_F(RelationTest, CascadeDeletesThePositionsWithTheOrder) {
  Build(RuleCascade, RuleCascade);
  f_->orders.Relation().Open();
  LoadOrder("AI1");
  EXPECT_EQ(f_->orders.Relation().Delete(false), SeverityNone);
  EXPECT_EQ(OrderIds(), std::vector<std::string>{"AI2"});
  // With a cascading delete, K1..K3 vanish with AI1; K4 and the orderless K5 remain.
  EXPECT_EQ(PositionOrders(), (Orders{{"K4", "AI2"}, {"K5", ""}}));
  f_->orders.Relation().Close();
}

TEST_F(RelationTest, AnOrderWithoutIdHasNoPositions) {
  // Positions without an order must not be taken for the positions of an order without id.
  Build(RuleCascade, RuleCascade);
  f_->orders.Relation().Open();
  f_->orders.Record().Clear();
  f_->orders.Record().SetText("CUSTOMER", "ohne Nummer");
  ASSERT_EQ(f_->orders.Access().Insert(), SeverityNone);
  f_->orders.Relation().RememberLinkValues();
  f_->orders.Record().SetText("ORDID", "AI7");
  // Renaming the order without id from "" to AI7 must not carry into K5, even though K5's ORDID is
  // also empty.
  EXPECT_EQ(f_->orders.Relation().Update(), SeverityNone);
  EXPECT_EQ(PositionOrders()["K5"], "");
  LoadOrder("AI7");
  f_->orders.Record().SetText("ORDID", "");
  EXPECT_EQ(f_->orders.Relation().Update(), SeverityNone);
  EXPECT_EQ(f_->orders.Relation().Delete(false), SeverityNone);
  // Deleting the order whose id is blank again, with cascade, still leaves K5.
  EXPECT_EQ(PositionOrders().count("K5"), 1u);
  f_->orders.Relation().Close();
}

TEST_F(RelationTest, ADriverWithoutTransactionsIsUsedWithoutThemSilently) {
  Build();
  orders_rm_->begin_result = kErrNotSupported;
  f_->orders.Relation().Open();
  LoadOrder("AI1");
  EXPECT_EQ(f_->orders.Relation().Delete(false), SeverityNone);
  EXPECT_TRUE(boxes_.shown.empty());
  // A driver without transactions turns USETRANSACTIONS off, with no message shown; both the
  // delete and the later update still write.
  EXPECT_EQ(f_->orders.Relation().USETRANSACTIONS, 0);
  EXPECT_EQ(PositionOrders()["K1"], "");
  LoadOrder("AI2");
  f_->orders.Record().SetText("ORDID", "AI8");
  EXPECT_EQ(f_->orders.Relation().Update(), SeverityNone);
  EXPECT_EQ(orders_rm_->begins, 1);  // not asked again
  EXPECT_EQ(PositionOrders()["K4"], "AI8");
  f_->orders.Relation().Close();
}

TEST_F(RelationTest, ATransactionThatCannotStartWritesNothing) {
  Build();
  orders_rm_->begin_result = kErrDriver;
  f_->orders.Relation().Open();
  LoadOrder("AI1");
  EXPECT_EQ(f_->orders.Relation().Delete(false), SeverityNotice);
  // Any other start failure cancels the operation before a write, and USETRANSACTIONS stays on, so
  // every later attempt tries a transaction again.
  EXPECT_EQ(Titles(), std::vector<std::string>{"Transaction cancelled"});
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));
  f_->orders.Record().SetText("ORDID", "AI9");
  boxes_.shown.clear();
  EXPECT_EQ(f_->orders.Relation().Update(), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Transaction cancelled"});
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));
  EXPECT_EQ(f_->orders.Relation().USETRANSACTIONS, 1);
  f_->orders.Relation().Close();
}

TEST_F(RelationTest, OpenAndCloseVisitEachFileOnce) {
  Build();
  for (RelationManager* start :
       {&f_->orders.Relation(), &f_->positions.Relation(), &f_->rates.Relation()}) {
    ASSERT_EQ(start->Open(), SeverityNone);
    // Starting from any of the three related files, each file is opened exactly once and closed
    // again by the matching Close.
    EXPECT_EQ(f_->orders.Access().SelectThreadState().OPENED, 1);
    EXPECT_EQ(f_->positions.Access().SelectThreadState().OPENED, 1);
    EXPECT_EQ(f_->rates.Access().SelectThreadState().OPENED, 1);
    // Only the file the procedure opened is open on disk at once.
    EXPECT_TRUE(start->OWNFILE->DATAFILE->IsOpen());
    start->Close();
    EXPECT_EQ(f_->orders.Access().SelectThreadState().OPENED, 0);
    EXPECT_EQ(f_->positions.Access().SelectThreadState().OPENED, 0);
    EXPECT_EQ(f_->rates.Access().SelectThreadState().OPENED, 0);
  }
}

TEST_F(RelationTest, AFailedDeleteOffersToTryAgain) {
  Build();
  f_->orders.Relation().Open();
  LoadOrder("AI1");
  // Another part of the program removes the order meanwhile: the delete cannot find it.
  ASSERT_EQ(f_->orders.File().Delete(), kErrNone);
  // Four answers in the order the boxes come: acknowledge, retry, acknowledge, give up; Delete
  // then returns SeverityNotice.
  boxes_.Answer(kButtonOk);   // "Record was not deleted"
  boxes_.Answer(kButtonYes);  // try again
  boxes_.Answer(kButtonOk);
  boxes_.Answer(kButtonNo);  // give up
  EXPECT_EQ(f_->orders.Relation().Delete(false), SeverityNotice);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Record was not deleted", "Record Delete Error",
                                                "Record was not deleted", "Record Delete Error"}));
  // The positions of the vanished order are left alone.
  EXPECT_EQ(PositionOrders()["K1"], "AI1");
  f_->orders.Relation().Close();
}

TEST_F(RelationTest, FastScanSpreadsToParentsOrDependents) {
  Build();
  auto state = [&] {
    return f_->orders.File().Send("QUICKSCAN") + f_->positions.File().Send("QUICKSCAN") +
           f_->rates.File().Send("QUICKSCAN");
  };
  EXPECT_EQ(state(), "ONONON");
  // Worked example: the second argument picks which related files follow; from orders, 1 turns off
  // orders and rates and leaves positions on, giving "OFFONOFF".
  f_->orders.Relation().SetFastScan(false, 1);  // the order and its rate file, not the positions
  EXPECT_EQ(state(), "OFFONOFF");
  f_->rates.Relation().SetFastScan(true, 0);
  EXPECT_EQ(state(), "OFFONON");
  f_->orders.Relation().SetFastScan(false, 2);  // the order and its positions
  EXPECT_EQ(state(), "OFFOFFON");
  // From positions with 9 every related file is switched back on, each reported once in the
  // concatenated state.
  f_->positions.Relation().SetFastScan(true, 9);  // everything related, each once
  EXPECT_EQ(state(), "ONONON");
}

}  // namespace
}  // namespace razazo
