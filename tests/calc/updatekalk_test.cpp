// The calculation form end to end: started by its name with the request the calculation list
// gives it, on the program's real start-up and on real data files.
#include "calc/updatekalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/dictionary.h"
#include "calc/engine.h"
#include "platform/file_driver.h"
#include "tests/support/program_fixture.h"

namespace razazo {
namespace {

// A value typed into a control, and what it means for the field behind it.
struct Input {
  int control;
  const char* typed;  // as a user types it (decimal comma)
  const char* field;
  const char* value;  // as the runtime reads it
};

// A label of 5 x 4 cm, 1000 pieces, dome 1,4 mm, with every rate given, so the engine asks
// nothing.
const std::vector<Input> kJob = {
    {kKalkEtl, "5", "ETL", "5"},           {kKalkEtb, "4", "ETB", "4"},
    {kKalkEst, "1000", "EST", "1000"},     {kKalkDomh, "1,4", "DOMH", "1.4"},
    {kKalkFlsur, "1000", "FLSUR", "1000"}, {kKalkMlsur, "1000", "MLSUR", "1000"},
    {kKalkCmsur, "1", "CMSUR", "1"},       {kKalkSurp, "50", "SURP", "50"},
    {kKalkLohn, "15", "LOHN", "15"},       {kKalkBfk, "3,5", "BFK", "3.5"},
    {kKalkAdz, "2", "ADZ", "2"},           {kKalkEdr, "0,05", "EDR", "0.05"},
    {kKalkEfrk3, "12", "EFRK3", "12"},     {kKalkGew, "20", "GEW", "20"},
};

class UpdatekalkTest : public ProgramTest {
 protected:
  Window* Form() { return FindWindow(brims031()); }

  void TypeJob(const std::vector<Input>& inputs) {
    for (const Input& in : inputs) ASSERT_EQ(driver().Type(in.control, in.typed), "") << in.field;
  }
  // A cleared kalk record with the job's inputs, as the engine would get them from the form.
  static RecordBuffer JobRecord(const std::vector<Input>& inputs) {
    RecordBuffer r(KalkLayout());
    for (const Input& in : inputs) r.Set(in.field, Value::Text(in.value));
    return r;
  }
  // Every field of `got` equals the one of `want`.
  static void ExpectSameRecord(const RecordBuffer& got, const RecordBuffer& want) {
    const auto& fields = KalkLayout().fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      const int n = static_cast<int>(i);
      EXPECT_EQ(Compare(got.Get(n), want.Get(n)), 0)
          << fields[i].name << ": " << got.GetText(n) << " != " << want.GetText(n);
    }
  }
  // Loads the first kalk record into the program's buffer, as the list does before it calls the
  // form; the file stays open until Unload.
  void LoadFirst() {
    ASSERT_EQ(KalkRelation().Open(), SeverityNone);
    loaded = true;
    DataFile& file = DataFileOf(KalkLayout());
    ASSERT_EQ(file.SetRecordOrder(), 0);
    ASSERT_EQ(file.Next(), 0);
  }
  void TearDown() override {
    if (loaded) KalkRelation().Close();
    ProgramTest::TearDown();
  }
  bool loaded = false;
};

TEST_F(UpdatekalkTest, ANewCalculationGivesWhatTheEngineGivesAndIsSaved) {
  ASSERT_EQ(StartProcedure("Updatekalk", InsertRecord), "");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "NEUE Kalkulation");
  EXPECT_EQ(form->ShownText(kKalkCalculate), "   Kalkulation !");
  EXPECT_EQ(form->ShownText(kKalkDomh), "0,0");
  TypeJob(kJob);
  ASSERT_EQ(driver().Press(kKalkCalculate), "");
  EXPECT_TRUE(driver().Messages().empty());

  RecordBuffer want = JobRecord(kJob);
  CalcResult r = Calculate(want, CalcVariant::kStandalone);
  ASSERT_FALSE(r.stopped);
  ASSERT_GT(want.GetReal("KGESP"), 0);
  ExpectSameRecord(KalkRecord(), want);
  // What the form shows is the engine's result.
  EXPECT_EQ(form->ShownText(kKalkEfl), "20,00");
  EXPECT_EQ(form->ShownText(kKalkDesignation), FieldText(want, "KALKBEZ"));
  EXPECT_FALSE(FieldText(want, "KALKBEZ").empty());

  ASSERT_EQ(driver().Press(kKalkOk), "");
  EXPECT_EQ(Form(), nullptr);
  EXPECT_EQ(response(), RequestCompleted);
  std::vector<RecordBuffer> saved = Records(KalkLayout());
  ASSERT_EQ(saved.size(), 1u);
  ExpectSameRecord(saved[0], want);
}

TEST_F(UpdatekalkTest, SavingWithoutCalculatingStoresTheInputsBesideTheOldResults) {
  ASSERT_EQ(StartProcedure("Updatekalk", InsertRecord), "");
  ASSERT_NE(Form(), nullptr);
  TypeJob(kJob);
  ASSERT_EQ(driver().Press(kKalkOk), "");
  std::vector<RecordBuffer> saved = Records(KalkLayout());
  ASSERT_EQ(saved.size(), 1u);
  // Only the order area follows the piece count at once; nothing else was computed.
  RecordBuffer want = JobRecord(kJob);
  ExpectSameRecord(saved[0], want);
}

TEST_F(UpdatekalkTest, ThePieceCountUpdatesTheOrderAreaAtOnceAndThePricesOnlyOnCalculating) {
  ASSERT_EQ(StartProcedure("Updatekalk", InsertRecord), "");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  TypeJob(kJob);
  ASSERT_EQ(driver().Press(kKalkCalculate), "");
  const double price = KalkRecord().GetReal("KGESP");
  ASSERT_EQ(driver().Type(kKalkEst, "2500"), "");
  EXPECT_DOUBLE_EQ(KalkRecord().GetReal("AFL"), 20 * 2500);
  EXPECT_EQ(form->ShownText(kKalkAfl), "50.000,000");
  EXPECT_DOUBLE_EQ(KalkRecord().GetReal("KGESP"), price);
  ASSERT_EQ(driver().Press(kKalkCalculate), "");
  EXPECT_GT(KalkRecord().GetReal("KGESP"), price);
}

TEST_F(UpdatekalkTest, ChangeShowsTheStoredCalculationKeepsItsIdAndWritesItOnce) {
  Seed(KalkLayout(), {{{"KALKID", "K1"},
                       {"KALKBEZ", "Quadr. 5 x 5 cm"},
                       {"EST", "100"},
                       {"GEW", "10"},
                       {"KGESP", "99.5"}}});
  LoadFirst();
  ASSERT_EQ(StartProcedure("Updatekalk", ChangeRecord), "");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "DETAILS Kalkulation");
  EXPECT_EQ(form->ShownText(kKalkDesignation), "Quadr. 5 x 5 cm");
  EXPECT_EQ(form->ShownText(kKalkKgesp), "99,50");
  ASSERT_EQ(driver().Type(kKalkGew, "30"), "");
  ASSERT_EQ(driver().Press(kKalkOk), "");
  EXPECT_EQ(response(), RequestCompleted);
  std::vector<RecordBuffer> saved = Records(KalkLayout());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(FieldText(saved[0], "KALKID"), "K1");
  EXPECT_DOUBLE_EQ(saved[0].GetReal("GEW"), 30);
  EXPECT_DOUBLE_EQ(saved[0].GetReal("KGESP"), 99.5);  // not recomputed on saving
}

TEST_F(UpdatekalkTest, DeleteAsksAndNeverOpensTheForm) {
  struct Case {
    const char* answer;
    size_t left;
  };
  for (const Case& c : {Case{"&Nein", 2}, Case{"&Ja", 1}}) {
    SCOPED_TRACE(c.answer);
    if (c.left == 2) Seed(KalkLayout(), {{{"KALKID", "K1"}}, {{"KALKID", "K2"}}});
    LoadFirst();
    ASSERT_EQ(StartProcedure("Updatekalk", DeleteRecord), "");
    EXPECT_EQ(Form(), nullptr);
    ASSERT_FALSE(driver().Messages().empty());
    EXPECT_EQ(driver().Messages().back().request.title, "Confirm Delete");
    ASSERT_EQ(driver().Answer(c.answer), "");
    std::vector<RecordBuffer> left = Records(KalkLayout());
    ASSERT_EQ(left.size(), c.left);
    EXPECT_EQ(FieldText(left.back(), "KALKID"), "K2");
    KalkRelation().Close();
    loaded = false;
  }
}

TEST_F(UpdatekalkTest, PickingAWageCopiesTheRatesIntoTheCalculation) {
  Seed(LohnLayout(),
       {{{"LOID", "L1"}, {"LBEZ", "Aushilfe"}, {"LOHN", "11"}, {"LOMIN", "0.18"}},
        {{"LOID", "L2"}, {"LBEZ", "Facharbeiter"}, {"LOHN", "15.5"}, {"LOMIN", "0.26"}}});
  ASSERT_EQ(StartProcedure("Updatekalk", InsertRecord), "");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  // A new calculation matches no wage: nothing is chosen, nothing copied.
  EXPECT_EQ(form->Choice(kKalkWage), 0);
  ASSERT_EQ(form->control(kKalkWage).rows.size(), 2u);
  EXPECT_EQ(form->control(kKalkWage).rows[1], (std::vector<std::string>{"Facharbeiter", "15,50"}));
  ASSERT_EQ(driver().ChooseRow(kKalkWage, 2), "");
  EXPECT_DOUBLE_EQ(KalkRecord().GetReal("LOHN"), 15.5);
  EXPECT_NEAR(KalkRecord().GetReal("LOMI"), 0.26, 1e-12);
  EXPECT_EQ(form->ShownText(kKalkLohn), "15,50");
  EXPECT_EQ(form->ShownText(kKalkWage), "Facharbeiter");
  // Typing completes to the first wage that begins with the letters.
  ASSERT_EQ(driver().Focus(kKalkWage), "");
  ASSERT_EQ(driver().TypeOnly(kKalkWage, "a"), "");
  EXPECT_EQ(form->ShownText(kKalkWage), "Aushilfe");
  EXPECT_DOUBLE_EQ(KalkRecord().GetReal("LOHN"), 11);
}

TEST_F(UpdatekalkTest, AnOutsideServiceCostsNothingBeforeTheOrderAreaIsKnown) {
  Seed(FremdLayout(), {{{"FRID", "F1"},
                        {"KBEZ", "Druck"},
                        {"FBEZ", "Druckerei Ost"},
                        {"KOST", "20"},
                        {"EINH", "m²"}}});
  ASSERT_EQ(StartProcedure("Updatekalk", InsertRecord), "");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->control(kKalkOutside1).rows[0],
            (std::vector<std::string>{"Druck", "Druckerei Ost", "20,00", "m²"}));
  ASSERT_EQ(driver().ChooseRow(kKalkOutside1, 1), "");
  EXPECT_DOUBLE_EQ(KalkRecord().GetReal("EFM1"), 20);
  EXPECT_DOUBLE_EQ(KalkRecord().GetReal("EFRK1"), 0);

  // With the area known, picking it again prices the order as the engine does.
  TypeJob(kJob);
  ASSERT_EQ(driver().Press(kKalkCalculate), "");
  ASSERT_EQ(driver().ChooseRow(kKalkOutside1, 1), "");
  RecordBuffer want = JobRecord(kJob);
  want.Set("EFM1", Value::Text("20"));
  ASSERT_FALSE(Calculate(want, CalcVariant::kStandalone).stopped);
  RecomputeOutsideCost(want, OutsideService::kFirst, CalcVariant::kStandalone);
  EXPECT_GT(want.GetReal("EFRK1"), 0);
  ExpectSameRecord(KalkRecord(), want);
}

TEST_F(UpdatekalkTest, ANewCalculationStartsEmptyAndStopsAtTheDomeHeight) {
  ASSERT_EQ(StartProcedure("Updatekalk", InsertRecord), "");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  driver().AnswerNext("OK");
  ASSERT_EQ(driver().Press(kKalkCalculate), "");
  ASSERT_EQ(driver().Messages().size(), 1u);
  EXPECT_EQ(driver().Messages()[0].request.title, kHintTitle);
  EXPECT_EQ(driver().Messages()[0].request.text, kTextDomeHeight);
  EXPECT_EQ(form->Focused(), kKalkDomh);
  EXPECT_DOUBLE_EQ(KalkRecord().GetReal("KGESP"), 0);
}

TEST_F(UpdatekalkTest, TheHistoryKeyRecallsTheResinValuesOfTheLastSavedForm) {
  ASSERT_EQ(StartProcedure("Updatekalk", InsertRecord), "");
  TypeJob(kJob);
  ASSERT_EQ(driver().Press(kKalkOk), "");
  KalkRecord().Clear();  // as the list primes a new calculation
  ASSERT_EQ(StartProcedure("Updatekalk", InsertRecord), "");
  Window* form = Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ShownText(kKalkFlsur), "0,00");
  ASSERT_EQ(driver().Key(kKeyCtrlQuote, kKalkFlsur), "");
  ASSERT_EQ(driver().Key(kKeyCtrlQuote, kKalkSurp), "");
  EXPECT_EQ(form->ShownText(kKalkFlsur), "1.000,00");
  EXPECT_DOUBLE_EQ(KalkRecord().GetReal("SURP"), 50);
}

}  // namespace
}  // namespace razazo
