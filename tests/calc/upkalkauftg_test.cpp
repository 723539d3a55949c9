// The order-position form end to end: started by its name with the request the order form gives
// it, on the program's real start-up and data files.
#include "calc/upkalkauftg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/dictionary.h"
#include "calc/order_totals.h"
#include "platform/datetime.h"
#include "platform/file_driver.h"
#include "tests/support/program_fixture.h"

namespace razazo {
namespace {

// The fixed clock's day value. A new position's KALKID is "AK", then this number, then the fixed
// time 123456 (see the check on KALKID).
constexpr int32_t kDay = 80000;

class UpkalkauftgTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The clock is fixed so that a new position's generated id is predictable.
    SetFixedClockForTesting(kDay, 123456);
    // The first kalk record holds the resin values the position form copies. A new position starts
    // with SURP 50 and SURKG 1.2 from here, and a stored position's SURP 7 is replaced by 50.
    Seed(
        KalkLayout(),
        {{{"FLSUR", "1000"}, {"MLSUR", "1000"}, {"CMSUR", "1"}, {"SURP", "50"}, {"SURKG", "1.2"}}});
    // The running order totals start empty. With a VAT rate of 16, gross is expected to be net
    // times 1.16.
    SetRunning({});
    RunningVatRate = 16;
  }
  void TearDown() override {
    // The akalk file stays open after LoadFirst until a test closes it, so it is closed here only
    // if a test left it loaded.
    if (loaded) AkalkRelation().Close();
    SetFixedClockForTesting(0, 0);
    ProgramTest::TearDown();
  }
  Window* Form() { return FindWindow(brims027()); }
  void Type(int control, const std::string& text) {
    ASSERT_EQ(driver().Type(control, text), "") << control;
  }
  void Press(int control) { ASSERT_EQ(driver().Press(control), "") << control; }
  void Answer(const std::string& button) {
    // Answer requires a message to be waiting. Settle then lets the form finish acting on the
    // answer before anything is checked.
    ASSERT_GE(driver().OldestWaiting(), 0);
    ASSERT_EQ(driver().Answer(button), "");
    driver().Settle();
  }
  // A label of 2 x 3 cm, an hour of work, 100 pieces, profit 10 % : nothing to ask.
  void TypeJob() {
    Type(kPosEtl, "2");
    Type(kPosEtb, "3");
    Type(kPosEst, "100");
    Type(kPosAdz, "1");
    Type(kPosLohn, "20");
    Type(kPosGew, "10");
  }
  // The first akalk record into the program's buffer, as the order form's list leaves it.
  void LoadFirst() {
    // After opening, SetRecordOrder followed by one Next leaves the first akalk record in the
    // program's buffer.
    ASSERT_EQ(AkalkRelation().Open(), SeverityNone);
    loaded = true;
    DataFile& file = DataFileOf(AkalkLayout());
    ASSERT_EQ(file.SetRecordOrder(), 0);
    ASSERT_EQ(file.Next(), 0);
  }
  bool loaded = false;
};

TEST_F(UpkalkauftgTest, ANewPositionStartsWithDomeHeightOnePieceAndTheFactoryValues) {
  ASSERT_EQ(StartProcedure("Upkalkauftg", InsertRecord), "");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "NEUE Kalkulation");
  const RecordBuffer& p = AkalkRecord();
  EXPECT_EQ(FieldText(p, "KALKID"), "AK" + std::to_string(kDay) + "123456");
  // DOMH compares equal only to the float rounding of 1.4, because that is the value the form
  // stores.
  EXPECT_DOUBLE_EQ(p.Get("DOMH").AsReal(), static_cast<float>(1.4));
  EXPECT_DOUBLE_EQ(p.Get("EST").AsReal(), 1);
  EXPECT_DOUBLE_EQ(p.Get("SURP").AsReal(), 50);
  EXPECT_DOUBLE_EQ(p.Get("SURKG").AsReal(), 1.2);
  EXPECT_EQ(form->ShownText(kPosDomh), "1,4");
  EXPECT_EQ(form->ShownText(kPosFlsur), "1.000,00");

  // With an empty designation the first calculation fills it; later ones leave it alone.
  TypeJob();
  // The designation was empty, so this first calculation fills it from the dimensions. After ETL
  // changes to 3, the second calculation leaves "Recht. 2 x 3 cm" untouched.
  Press(kPosCalculate);
  EXPECT_EQ(FieldText(p, "ETBEZ"), "Recht. 2 x 3 cm");
  Type(kPosEtl, "3");
  Press(kPosCalculate);
  EXPECT_EQ(FieldText(p, "ETBEZ"), "Recht. 2 x 3 cm");
  // Now the rebuilt text differs: saving offers it; "&JA" takes it.
  Press(kPosOk);
  // On OK the rebuilt text "Quadr. 3 x 3 cm" differs from the stored one, so a FRAGE asks which to
  // keep.
  ASSERT_GE(driver().OldestWaiting(), 0);
  const MessageRequest& q =
      driver().Messages()[static_cast<size_t>(driver().OldestWaiting())].request;
  EXPECT_EQ(q.title, "FRAGE");
  EXPECT_EQ(q.text, DesignationQuestion("Quadr. 3 x 3 cm", "Recht. 2 x 3 cm"));
  Answer("&JA");
  EXPECT_EQ(Form(), nullptr);
  std::vector<RecordBuffer> stored = Records(AkalkLayout());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(FieldText(stored[0], "ETBEZ"), "Quadr. 3 x 3 cm");
  // The running net started at zero, so after saving it equals this position's price alone.
  EXPECT_DOUBLE_EQ(RunningNet, Cents(stored[0].Get("KGESP").AsReal()));
}

TEST_F(UpkalkauftgTest, ATypedDesignationIsAskedAboutOnEverySaveAndNoKeepsIt) {
  Seed(AkalkLayout(), {{{"KALKID", "AK1"},
                        {"ETBEZ", "Sonderform"},
                        {"ETL", "2"},
                        {"ETB", "3"},
                        {"EST", "100"},
                        {"SURP", "7"},
                        {"KGESP", "100"},
                        {"ASKG", "0.5"}}});
  // Two rounds show the question is asked on every save. Each "&NEIN" keeps "Sonderform", so two
  // FRAGE messages are counted.
  for (int round = 0; round < 2; ++round) {
    LoadFirst();
    ASSERT_EQ(StartProcedure("Upkalkauftg", ChangeRecord), "");
    ASSERT_NE(Form(), nullptr);
    EXPECT_EQ(Form()->Title(), "DETAILS Kalkulation");
    // The stored resin values give way to the current factory values at once.
    EXPECT_DOUBLE_EQ(AkalkRecord().Get("SURP").AsReal(), 50);
    // Stored SURP 7 had already become 50 when the form opened, and saving writes that 50.
    Press(kPosOk);
    Answer("&NEIN");
    EXPECT_EQ(Form(), nullptr);
    AkalkRelation().Close();
    loaded = false;
  }
  std::vector<RecordBuffer> stored = Records(AkalkLayout());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(FieldText(stored[0], "ETBEZ"), "Sonderform");
  EXPECT_DOUBLE_EQ(stored[0].Get("SURP").AsReal(), 50);
  size_t asked = 0;
  for (const ShownMessage& m : driver().Messages()) asked += m.request.title == "FRAGE";
  EXPECT_EQ(asked, 2u);
}

TEST_F(UpkalkauftgTest, ChangingAPositionMovesTheNetByTheChangeOfItsPrice) {
  Seed(AkalkLayout(), {{{"KALKID", "AK1"},
                        {"ETBEZ", "Recht. 2 x 3 cm"},
                        {"ETL", "2"},
                        {"ETB", "3"},
                        {"EST", "100"},
                        {"ADZ", "1"},
                        {"DOMH", "1.4"},
                        {"KGESP", "100"}}});
  // The order starts at a net of 250, and the seeded position accounts for 100 of it.
  SetRunning(TotalsOf(250, 0, 16));
  LoadFirst();
  ASSERT_EQ(StartProcedure("Upkalkauftg", ChangeRecord), "");
  // Stored at 100.00; recalculated with a profit of 1.00 a piece.
  Type(kPosGeeu, "1");
  Press(kPosCalculate);
  const double price = AkalkRecord().Get("KGESP").AsReal();
  Press(kPosOk);
  EXPECT_EQ(Form(), nullptr);
  // The old price of 100 comes out and the new price goes in. For example, a new price of 130
  // would move the net from 250 to 280.
  EXPECT_DOUBLE_EQ(RunningNet, Cents(250 - 100 + Cents(price)));
  // Gross follows net at the rate of 16, and VAT is the difference between the two.
  EXPECT_DOUBLE_EQ(RunningGross, Cents(RunningNet * 1.16));
  EXPECT_NEAR(RunningVat, RunningGross - RunningNet, 1e-12);
}

TEST_F(UpkalkauftgTest, CancelWritesNothingAndCountsNothing) {
  ASSERT_EQ(StartProcedure("Upkalkauftg", InsertRecord), "");
  TypeJob();
  Press(kPosCalculate);
  // Cancelling even after a calculation writes no record and leaves the running net at zero.
  Press(kPosCancel);
  EXPECT_EQ(Form(), nullptr);
  EXPECT_EQ(response(), RequestCancelled);
  EXPECT_TRUE(Records(AkalkLayout()).empty());
  EXPECT_DOUBLE_EQ(RunningNet, 0);
}

}  // namespace
}  // namespace razazo
