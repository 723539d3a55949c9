#include "framework/data/relation_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/dictionary/dictionary.h"
#include "app/dictionary/data_files.h"
#include "framework/data/file_manager.h"
#include "framework/data/file_registry.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/runtime_thread.h"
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
      RecordError(MsgUpdateFailed);
      return SeverityNotice;
    }
    return FileManager::UpdateQuiet();
  }
};

// A relation manager whose LOGOUT answers as told (-1: the driver's own answer).
class ScriptedRelationManager : public RelationManager {
 public:
  int begin_result = -1;
  int begins = 0;

 protected:
  int BeginTransaction(const std::vector<DataFile*>& files) override {
    ++begins;
    if (begin_result < 0) return RelationManager::BeginTransaction(files);
    SetFileError(begin_result);
    return begin_result;
  }
};

// Orders, their positions and the VAT file, with their managers and the relations between
// them; the rules of auftrag -> akalk are the test's to choose.
struct Files {
  Files(int update_rule, int delete_rule) {
    errors.Initialize();
    Set(auf_fm, auf_file);
    Set(aka_fm, aka_file);
    Set(mws_fm, mws_file);
    auf.Initialize(auf_fm, 1);
    aka.Initialize(aka_fm, 1);
    mws.Initialize(mws_fm, 1);
    std::vector<RelationDecl> decls = {
        {"mwst", "auftrag", "AUF:Keymwst", {{"MWS:MWST", "AUF:MWST"}}, RuleNone, RuleNone},
        {"auftrag", "akalk", "AKA:Keyauf", {{"AUF:AUFID", "AKA:AUFID"}}, update_rule, delete_rule},
    };
    AddDeclaredRelations(decls, {"auftrag", "akalk", "mwst"}, [this](std::string_view l) {
      return l == "auftrag" ? static_cast<RelationManager*>(&auf)
             : l == "akalk" ? static_cast<RelationManager*>(&aka)
                            : static_cast<RelationManager*>(&mws);
    });
  }
  ~Files() {
    auf.Shutdown();
    aka.Shutdown();
    mws.Shutdown();
    auf_fm.Shutdown();
    aka_fm.Shutdown();
    mws_fm.Shutdown();
    errors.Shutdown();
  }
  void Set(FileManager& fm, DataFile& file) {
    fm.Initialize(file, errors, &registry);
    fm.FILENAMETEXT = file.layout().label();
    for (const Key& k : file.layout().keys()) fm.AddKey(k.number - 1, k.label, 0);
  }

  ErrorManager errors;
  FileRegistry registry;
  RecordBuffer auf_rec{AuftragLayout()}, aka_rec{AkalkLayout()}, mws_rec{MwstLayout()};
  DataFile auf_file{AuftragLayout(), auf_rec}, aka_file{AkalkLayout(), aka_rec},
      mws_file{MwstLayout(), mws_rec};
  FileManager auf_fm, mws_fm;
  FailingFileManager aka_fm;
  ScriptedRelationManager auf, aka, mws;
};

class RelationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("relation_test_");
    SetCurrentThread(1);
  }
  void TearDown() override {
    f_.reset();
    scratch_.reset();
  }

  // Two orders and their positions: AI1 with K1..K3, AI2 with K4, and K5 without order.
  void Build(int update_rule = RuleCascade, int delete_rule = RuleClear) {
    f_ = std::make_unique<Files>(update_rule, delete_rule);
    ASSERT_EQ(f_->auf.Open(), SeverityNone);
    for (const char* id : {"AI1", "AI2"}) {
      f_->auf_rec.Clear();
      f_->auf_rec.SetText("AUFID", id);
      f_->auf_rec.SetText("KUND1", std::string("Kunde ") + id);
      ASSERT_EQ(f_->auf_fm.Insert(), SeverityNone);
    }
    const std::pair<const char*, const char*> positions[] = {
        {"K1", "AI1"}, {"K2", "AI1"}, {"K3", "AI1"}, {"K4", "AI2"}, {"K5", ""}};
    for (auto [kalkid, aufid] : positions) {
      f_->aka_rec.Clear();
      f_->aka_rec.SetText("KALKID", kalkid);
      f_->aka_rec.SetText("AUFID", aufid);
      ASSERT_EQ(f_->aka_fm.Insert(), SeverityNone);
    }
    f_->auf.Close();
  }

  // Order id of each position, read straight from the file.
  std::map<std::string, std::string> PositionOrders() {
    RecordBuffer rec(AkalkLayout());
    DataFile file(AkalkLayout(), rec, "akalk.tps");
    std::map<std::string, std::string> out;
    if (file.Open() != kErrNone) return out;
    file.SetRecordOrder();
    while (file.Next() == kErrNone)
      out[std::string(Clip(rec.GetText("KALKID")))] = std::string(Clip(rec.GetText("AUFID")));
    file.Close();
    return out;
  }
  std::vector<std::string> OrderIds() {
    RecordBuffer rec(AuftragLayout());
    DataFile file(AuftragLayout(), rec, "auftrag.tps");
    std::vector<std::string> out;
    if (file.Open() != kErrNone) return out;
    file.SetRecordOrder();
    while (file.Next() == kErrNone) out.push_back(std::string(Clip(rec.GetText("AUFID"))));
    file.Close();
    return out;
  }

  // Loads an order into the buffer as a form does before changing or deleting it.
  void LoadOrder(const char* id) {
    f_->auf_rec.Clear();
    f_->auf_rec.SetText("AUFID", id);
    ASSERT_EQ(f_->auf_fm.GetByKey(AuftragLayout().KeyIndex("Keyaufid")), SeverityNone);
    f_->auf.RememberLinkValues();
  }
  // Puts position K5 into the positions' buffer, as a list showing it would have.
  void ShowOtherPosition() {
    f_->aka_rec.Clear();
    f_->aka_rec.SetText("AUFID", "");
    ASSERT_EQ(f_->aka_fm.GetByKey(AkalkLayout().KeyIndex("Keyauf")), SeverityNone);
    ASSERT_EQ(std::string(Clip(f_->aka_rec.GetText("KALKID"))), "K5");
  }

  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (const auto& s : boxes_.shown) out.push_back(s.request.title);
    return out;
  }

  std::optional<ScratchWorkDir> scratch_;
  std::unique_ptr<Files> f_;
  RecordingPresenter boxes_;
  ScopedMessagePresenter scoped_{boxes_};
};

using Orders = std::map<std::string, std::string>;

TEST_F(RelationTest, DeletingAnOrderBlanksItsPositionsAndKeepsThem) {
  Build();
  f_->aka.Open();
  ShowOtherPosition();
  RecordBuffer shown = f_->aka_rec;
  LoadOrder("AI1");
  boxes_.Answer(kButtonYes);
  EXPECT_EQ(f_->auf.Delete(true), SeverityNone);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Confirm Delete"});
  EXPECT_EQ(OrderIds(), std::vector<std::string>{"AI2"});
  EXPECT_EQ(PositionOrders(), (Orders{{"K1", ""}, {"K2", ""}, {"K3", ""}, {"K4", "AI2"}, {"K5", ""}}));
  EXPECT_TRUE(f_->aka_rec == shown);  // the list's record is still in the buffer
  f_->aka.Close();
}

TEST_F(RelationTest, AnsweringNoDeletesNothing) {
  Build();
  f_->auf.Open();
  LoadOrder("AI1");
  boxes_.Answer(kButtonNo);
  EXPECT_EQ(f_->auf.Delete(true), SeverityNotice);
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));
  EXPECT_EQ(PositionOrders()["K1"], "AI1");
  f_->auf.Close();
}

TEST_F(RelationTest, ChangingAnOrderIdCarriesIntoAllItsPositions) {
  Build();
  f_->auf.Open();
  LoadOrder("AI1");
  f_->auf_rec.SetText("AUFID", "AI9");
  EXPECT_EQ(f_->auf.Update(), SeverityNone);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI9", "AI2"}));
  EXPECT_EQ(PositionOrders(),
            (Orders{{"K1", "AI9"}, {"K2", "AI9"}, {"K3", "AI9"}, {"K4", "AI2"}, {"K5", ""}}));
  // Changing something else writes the order only.
  LoadOrder("AI9");
  f_->auf_rec.SetText("KUND2", "Abteilung");
  EXPECT_EQ(f_->auf.Update(), SeverityNone);
  EXPECT_EQ(f_->aka_fm.updates, 3);
  f_->auf.Close();
}

TEST_F(RelationTest, AFailedPositionWriteRollsEverythingBack) {
  Build();
  f_->auf.Open();
  f_->aka.Open();
  ShowOtherPosition();
  RecordBuffer shown = f_->aka_rec;
  int64_t shown_at = f_->aka_file.Pointer();

  LoadOrder("AI1");
  f_->aka_fm.fail_update_at = 2;
  f_->auf_rec.SetText("AUFID", "AI9");
  EXPECT_EQ(f_->auf.Update(), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Record was not updated"});
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));
  EXPECT_EQ(PositionOrders(),
            (Orders{{"K1", "AI1"}, {"K2", "AI1"}, {"K3", "AI1"}, {"K4", "AI2"}, {"K5", ""}}));
  EXPECT_TRUE(f_->aka_rec == shown);
  EXPECT_EQ(f_->aka_file.Pointer(), shown_at);
  // The user's change is still there to try again.
  EXPECT_EQ(std::string(Clip(f_->auf_rec.GetText("AUFID"))), "AI9");
  f_->aka_fm.fail_update_at = 0;
  boxes_.shown.clear();
  EXPECT_EQ(f_->auf.Update(), SeverityNone);
  EXPECT_EQ(PositionOrders()["K3"], "AI9");

  // The same for a delete that fails while blanking the positions.
  LoadOrder("AI9");
  f_->aka_fm.updates = 0;
  f_->aka_fm.fail_update_at = 3;
  boxes_.shown.clear();
  EXPECT_EQ(f_->auf.Delete(false), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Record was not updated"});
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI9", "AI2"}));
  EXPECT_EQ(PositionOrders()["K1"], "AI9");
  EXPECT_EQ(PositionOrders()["K2"], "AI9");
  f_->aka.Close();
  f_->auf.Close();
}

TEST_F(RelationTest, RestrictRefusesAndPutsTheLinkBack) {
  Build(RuleRestrict, RuleRestrict);
  f_->auf.Open();
  LoadOrder("AI1");
  EXPECT_EQ(f_->auf.Delete(false), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Referential Integrity Delete Error"});
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));

  boxes_.shown.clear();
  LoadOrder("AI1");
  f_->auf_rec.SetText("AUFID", "AI9");
  EXPECT_EQ(f_->auf.Update(), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Referential Integrity Update Error"});
  EXPECT_EQ(std::string(Clip(f_->auf_rec.GetText("AUFID"))), "AI1");
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));
  EXPECT_EQ(PositionOrders()["K1"], "AI1");
  f_->auf.Close();
}

TEST_F(RelationTest, CascadeDeletesThePositionsWithTheOrder) {
  Build(RuleCascade, RuleCascade);
  f_->auf.Open();
  LoadOrder("AI1");
  EXPECT_EQ(f_->auf.Delete(false), SeverityNone);
  EXPECT_EQ(OrderIds(), std::vector<std::string>{"AI2"});
  EXPECT_EQ(PositionOrders(), (Orders{{"K4", "AI2"}, {"K5", ""}}));
  f_->auf.Close();
}

TEST_F(RelationTest, AnOrderWithoutIdHasNoPositions) {
  // Positions without an order must not be taken for the positions of an order without id.
  Build(RuleCascade, RuleCascade);
  f_->auf.Open();
  f_->auf_rec.Clear();
  f_->auf_rec.SetText("KUND1", "ohne Nummer");
  ASSERT_EQ(f_->auf_fm.Insert(), SeverityNone);
  f_->auf.RememberLinkValues();
  f_->auf_rec.SetText("AUFID", "AI7");
  EXPECT_EQ(f_->auf.Update(), SeverityNone);
  EXPECT_EQ(PositionOrders()["K5"], "");
  LoadOrder("AI7");
  f_->auf_rec.SetText("AUFID", "");
  EXPECT_EQ(f_->auf.Update(), SeverityNone);
  EXPECT_EQ(f_->auf.Delete(false), SeverityNone);
  EXPECT_EQ(PositionOrders().count("K5"), 1u);
  f_->auf.Close();
}

TEST_F(RelationTest, ADriverWithoutTransactionsIsUsedWithoutThemSilently) {
  Build();
  f_->auf.begin_result = kErrNotSupported;
  f_->auf.Open();
  LoadOrder("AI1");
  EXPECT_EQ(f_->auf.Delete(false), SeverityNone);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(f_->auf.USETRANSACTIONS, 0);
  EXPECT_EQ(PositionOrders()["K1"], "");
  LoadOrder("AI2");
  f_->auf_rec.SetText("AUFID", "AI8");
  EXPECT_EQ(f_->auf.Update(), SeverityNone);
  EXPECT_EQ(f_->auf.begins, 1);  // not asked again
  EXPECT_EQ(PositionOrders()["K4"], "AI8");
  f_->auf.Close();
}

TEST_F(RelationTest, ATransactionThatCannotStartWritesNothing) {
  Build();
  f_->auf.begin_result = kErrDriver;
  f_->auf.Open();
  LoadOrder("AI1");
  EXPECT_EQ(f_->auf.Delete(false), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Transaction cancelled"});
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));
  f_->auf_rec.SetText("AUFID", "AI9");
  boxes_.shown.clear();
  EXPECT_EQ(f_->auf.Update(), SeverityNotice);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Transaction cancelled"});
  EXPECT_EQ(OrderIds(), (std::vector<std::string>{"AI1", "AI2"}));
  EXPECT_EQ(f_->auf.USETRANSACTIONS, 1);
  f_->auf.Close();
}

TEST_F(RelationTest, OpenAndCloseVisitEachFileOnce) {
  Build();
  for (RelationManager* start : {&static_cast<RelationManager&>(f_->auf),
                                 &static_cast<RelationManager&>(f_->aka),
                                 &static_cast<RelationManager&>(f_->mws)}) {
    ASSERT_EQ(start->Open(), SeverityNone);
    EXPECT_EQ(f_->auf_fm.SelectThreadState().OPENED, 1);
    EXPECT_EQ(f_->aka_fm.SelectThreadState().OPENED, 1);
    EXPECT_EQ(f_->mws_fm.SelectThreadState().OPENED, 1);
    // Only the file the procedure opened is open on disk at once.
    EXPECT_TRUE(start->OWNFILE->DATAFILE->IsOpen());
    start->Close();
    EXPECT_EQ(f_->auf_fm.SelectThreadState().OPENED, 0);
    EXPECT_EQ(f_->aka_fm.SelectThreadState().OPENED, 0);
    EXPECT_EQ(f_->mws_fm.SelectThreadState().OPENED, 0);
  }
}

TEST_F(RelationTest, AFailedDeleteOffersToTryAgain) {
  Build();
  f_->auf.Open();
  LoadOrder("AI1");
  // Another part of the program removes the order meanwhile: the delete cannot find it.
  ASSERT_EQ(f_->auf_file.Delete(), kErrNone);
  boxes_.Answer(kButtonOk);   // "Record was not deleted"
  boxes_.Answer(kButtonYes);  // try again
  boxes_.Answer(kButtonOk);
  boxes_.Answer(kButtonNo);   // give up
  EXPECT_EQ(f_->auf.Delete(false), SeverityNotice);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Record was not deleted", "Record Delete Error",
                                                "Record was not deleted", "Record Delete Error"}));
  // The positions of the vanished order are left alone.
  EXPECT_EQ(PositionOrders()["K1"], "AI1");
  f_->auf.Close();
}

TEST_F(RelationTest, FastScanSpreadsToParentsOrDependents) {
  Build();
  auto state = [&] {
    return f_->auf_file.Send("QUICKSCAN") + f_->aka_file.Send("QUICKSCAN") +
           f_->mws_file.Send("QUICKSCAN");
  };
  EXPECT_EQ(state(), "ONONON");
  f_->auf.SetFastScan(false, 1);  // the order and its VAT file, not the positions
  EXPECT_EQ(state(), "OFFONOFF");
  f_->mws.SetFastScan(true, 0);
  EXPECT_EQ(state(), "OFFONON");
  f_->auf.SetFastScan(false, 2);  // the order and its positions
  EXPECT_EQ(state(), "OFFOFFON");
  f_->aka.SetFastScan(true, 9);  // everything related, each once
  EXPECT_EQ(state(), "ONONON");
}

TEST(RelationSetup, TheGlobalManagersLinkOrdersPositionsAndVat) {
  GlobalErrors().Initialize();
  SetUpDataFiles();
  RelationManager& auf = *RelationOf("auftrag");
  ASSERT_EQ(auf.RELATIONS.size(), 2u);
  EXPECT_EQ(auf.RELATIONS[0].FILE, RelationOf("mwst"));
  EXPECT_EQ(auf.RELATIONS[0].HISKEY, nullptr);
  EXPECT_EQ(auf.RELATIONS[1].FILE, RelationOf("akalk"));
  EXPECT_EQ(auf.RELATIONS[1].HISKEY->label, "AKA:Keyauf");
  EXPECT_EQ(auf.RELATIONS[1].UPDATEMODE, RuleCascade);
  EXPECT_EQ(auf.RELATIONS[1].DELETEMODE, RuleClear);
  ASSERT_EQ(auf.RELATIONS[1].FIELDS->size(), 1u);
  AuftragRecord().SetText("AUFID", "AI5");
  EXPECT_EQ(auf.RELATIONS[1].FIELDS->entries()[0].LEFT.Get().AsText().substr(0, 3), "AI5");
  RelationManager& mws = RelationOf(MwstLayout());
  ASSERT_EQ(mws.RELATIONS.size(), 1u);
  EXPECT_EQ(mws.RELATIONS[0].HISKEY->label, "AUF:Keymwst");
  EXPECT_EQ(mws.RELATIONS[0].UPDATEMODE, RuleNone);
  ASSERT_EQ(RelationOf("akalk")->RELATIONS.size(), 1u);
  EXPECT_EQ(RelationOf("akalk")->RELATIONS[0].FILE, &auf);
  for (const char* plain : {"kalk", "fremd", "fremneu", "lohn", "fixbe", "text"})
    EXPECT_TRUE(RelationOf(plain)->RELATIONS.empty()) << plain;
  EXPECT_EQ(RelationOf("auftrag")->OWNFILE, &AuftragAccess());
  EXPECT_EQ(RelationOf("nix"), nullptr);
  ShutDownDataFiles();
  GlobalErrors().Shutdown();
  AuftragRecord().Clear();
}

}  // namespace
}  // namespace razazo
