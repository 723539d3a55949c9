// Fixed costs: the list from the menu, and the form's sums and shares per day, hour and minute.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "master/browsefixbe.h"
#include "master/updatefixbe.h"
#include "tests/master/master_fixture.h"

namespace razazo {
namespace {

// Fixture for the fixed-cost list (brims012) and its form (brims023), both reached through the
// menu entry "Fixkosten".
class FixbeTest : public MasterTest {
 protected:
  // Null when the list window does not appear, which each test checks with ASSERT_NE before going
  // on.
  Window* OpenList() { return OpenFromMenu("Fixkosten", brims012()); }
  // Every record now in the fixbe file, read back after the form has saved, in the order Records
  // returns them.
  std::vector<RecordBuffer> Stored() { return Records(FixbeLayout()); }
  // The list, then its form for a new branch.
  Window* NewBranch() {
    Window* list = OpenList();
    // Without the list there is no insert button to press, so the caller gets null and stops on
    // its own assertion.
    if (!list) return nullptr;
    Press(kFixedListInsert);
    return Form(brims023());
  }
};

TEST_F(FixbeTest, TheListShowsEachBranchWithItsSumsAndWorkingTime) {
  // FSUM fills the monthly column and FSUMT the daily one; TAGE and STUND fill the last two
  // columns.
  Seed(FixbeLayout(), {{{"FIID", "FI2"},
                        {"FBETR", "Filiale"},
                        {"FSUM", "2000"},
                        {"FSUMT", "100"},
                        {"TAGE", "5"},
                        {"STUND", "4"}},
                       {{"FIID", "FI1"},
                        {"FBETR", "Stammhaus"},
                        {"FSUM", "1400"},
                        {"FSUMT", "70"},
                        {"TAGE", "5"},
                        {"STUND", "8"}}});
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Title(), " Übersicht Fixkosten / Stammbetrieb ....Betriebsteile");
  EXPECT_EQ(Headers(*list, kFixedList),
            (std::vector<std::string>{"Betrieb /-teil", "Fix - Kost.Monat", "Fix - Kosten / Tag",
                                      "Arbeitstage / Woche", "Arbeitsstunden / Tag"}));
  // Rows come out FI1 before FI2 although FI2 was seeded first, so they follow the key. The sum
  // shows two decimals with a thousands point (1400 → "1.400,00") and the daily share four
  // decimals (70 → "70,0000").
  EXPECT_EQ(list->control(kFixedList).rows,
            (std::vector<std::vector<std::string>>{{"Stammhaus", "1.400,00", "70,0000", "5", "8"},
                                                   {"Filiale", "2.000,00", "100,0000", "5", "4"}}));
  EXPECT_EQ(list->ShownText(kFixedListInsert), "NEU");
  EXPECT_EQ(list->ShownText(kFixedListChange), "Detail");
  EXPECT_EQ(list->ShownText(kFixedListDelete), "Löschen");
  EXPECT_EQ(list->ShownText(kFixedListTab), "            Gesamtübersicht Betriebsteile");
  EXPECT_EQ(list->ShownText(kFixedListClose), " Ende");
}

TEST_F(FixbeTest, StandardValuesAndCalculationGiveTheSharesAndAreSaved) {
  Window* form = NewBranch();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "NEU FIXKOSTEN");
  EXPECT_EQ(form->ShownText(kFixedTab), "DETAILS / Änderungen möglich");
  // The shown working time is 0 until something is derived.
  for (int c : {kFixedDaysPerMonth, kFixedHoursPerDay, kFixedMinutesPerDay})
    EXPECT_EQ(form->ShownText(c), "0") << c;
  // The four costs add up to 1000 + 200 + 150 + 50 = 1400, the monthly sum expected after
  // calculating.
  Type(kFixedRent, "1000");
  Type(kFixedHeating, "200");
  Type(kFixedPower, "150");
  Type(kFixedWater, "50");
  // The standard button fills 5 days a week, 8 hours a day and the branch name Stammhaus.
  Press(kFixedStandard);
  EXPECT_EQ(form->ShownText(kFixedDays), "5");
  EXPECT_EQ(form->ShownText(kFixedHours), "8");
  EXPECT_EQ(form->ShownText(kFixedBranch), "Stammhaus");
  // The standard values compute nothing.
  EXPECT_EQ(form->ShownText(kFixedSum), "0,00");
  // With 5 days a week the form shows 20 days a month, so 1400 / 20 = 70 a day, 70 / 8 = 8.75 an
  // hour, 8.75 / 60 ≈ 0.14583 a minute and 8 × 60 = 480 minutes a day; no hint may appear.
  Press(kFixedCalculate);
  EXPECT_TRUE(driver().Messages().empty());
  struct Shown {
    int control;
    const char* text;
  };
  const Shown shown[] = {{kFixedSum, "1.400,00"},     {kFixedPerDay, "70,0000"},
                         {kFixedPerHour, "8,7500"},   {kFixedPerMinute, "0,14583"},
                         {kFixedDaysPerMonth, "20"},  {kFixedHoursPerDay, "8"},
                         {kFixedMinutesPerDay, "480"}};
  for (const Shown& s : shown) EXPECT_EQ(form->ShownText(s.control), s.text) << s.control;
  // OK must close the form and write exactly one record.
  Press(kFixedOk);
  EXPECT_EQ(FindWindow(brims023()), nullptr);
  std::vector<RecordBuffer> stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  const RecordBuffer& r = stored[0];
  // Only the FI prefix of the new id is checked; the rest is not fixed by the test.
  EXPECT_EQ(FieldText(r, "FIID").substr(0, 2), "FI");
  EXPECT_EQ(FieldText(r, "FBETR"), "Stammhaus");
  EXPECT_DOUBLE_EQ(r.GetReal("FSUM"), 1400);
  EXPECT_DOUBLE_EQ(r.GetReal("FSUMT"), 70);
  EXPECT_DOUBLE_EQ(r.GetReal("FSUMSTD"), 8.75);
  // SUMIN is stored at full precision, 70 / 8 / 60, not rounded to the five decimals shown.
  EXPECT_DOUBLE_EQ(r.GetReal("SUMIN"), 70.0 / 8 / 60);
  EXPECT_DOUBLE_EQ(r.GetReal("TAGE"), 5);
  EXPECT_EQ(r.Get("STUND").AsLong(), 8);
  EXPECT_EQ(r.Get("MINUT").AsLong(), 480);
}

TEST_F(FixbeTest, OtherHoursPerDayChangeTheSharesFromTheStoredSum) {
  Seed(FixbeLayout(), {{{"FIID", "FI1"},
                        {"FBETR", "Stammhaus"},
                        {"MIE", "9999"},  // changed since the last calculation
                        {"FSUM", "1400"},
                        {"FSUMT", "70"},
                        {"FSUMSTD", "8.75"},
                        {"TAGE", "5"},
                        {"STUND", "8"}}});
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  Press(kFixedListChange);
  Window* form = Form(brims023());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "ÄNDERN FIXKOSTEN");
  // Changing the hours alone recomputes the shares from the stored sums, not from the cost fields:
  // 70 / 10 = 7 an hour, 7 / 60 ≈ 0.11667 a minute, 10 × 60 = 600 minutes; the sum stays 1400
  // although MIE was seeded as 9999.
  Type(kFixedHours, "10");
  EXPECT_EQ(form->ShownText(kFixedPerHour), "7,0000");
  EXPECT_EQ(form->ShownText(kFixedPerMinute), "0,11667");
  EXPECT_EQ(form->ShownText(kFixedSum), "1.400,00");
  EXPECT_EQ(form->ShownText(kFixedMinutesPerDay), "600");
  Press(kFixedOk);
  std::vector<RecordBuffer> stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  // The saved record matches what the form showed, with FSUM untouched.
  EXPECT_DOUBLE_EQ(stored[0].GetReal("FSUM"), 1400);
  EXPECT_DOUBLE_EQ(stored[0].GetReal("FSUMSTD"), 7);
  EXPECT_DOUBLE_EQ(stored[0].GetReal("SUMIN"), 7.0 / 60);
}

TEST_F(FixbeTest, NoDaysOrNoHoursNameTheFieldAndKeepTheStoredShares) {
  // Each case makes days or hours zero, either through the calculation button or by typing alone,
  // and expects the hint naming that field.
  struct Case {
    const char* days;
    const char* hours;
    int press;  // the calculation button, or 0: the hours entry alone
    const char* hint;
  };
  const Case cases[] = {
      {"0", "8", kFixedCalculate, kTextNoDays},
      {"5", "0", kFixedCalculate, kTextNoHours},
      {"5", "0", 0, kTextNoHours},
      {"0", "6", 0, kTextNoDays},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.days) + " " + c.hours);
    // Each case starts from the same record with consistent stored shares: 1200 a month, 60 a day,
    // 60 / 8 = 7.5 an hour, 7.5 / 60 = 0.125 a minute.
    Seed(FixbeLayout(), {{{"FIID", "FI1"},
                          {"MIE", "1000"},
                          {"FSUM", "1200"},
                          {"FSUMT", "60"},
                          {"FSUMSTD", "7.5"},
                          {"SUMIN", "0.125"},
                          {"TAGE", "5"},
                          {"STUND", "8"}}});
    Window* list = OpenList();
    ASSERT_NE(list, nullptr);
    Press(kFixedListChange);
    Window* form = Form(brims023());
    ASSERT_NE(form, nullptr);
    if (c.press) {
      // The hours first: with the days still 5 the entry alone derives nothing wrong.
      Type(kFixedHours, c.hours);
      // Zero hours already raise the hours hint on entry; it is answered so the days and the
      // button can follow.
      if (std::string(c.hours) == "0") Answer("OK");
      // Back to the form after the message, so the next entries reach it.
      Use(*form);
      Type(kFixedDays, c.days);
      Press(c.press);
    } else {
      Type(kFixedDays, c.days);
      Type(kFixedHours, c.hours);
    }
    // Only the last message is checked, so in the button cases it is the one raised by the
    // calculation.
    ASSERT_FALSE(driver().Messages().empty());
    EXPECT_EQ(driver().Messages().back().request.title, "H I N W E I S");
    EXPECT_EQ(driver().Messages().back().request.text, c.hint);
    Answer("OK");
    Use(*form);
    // The shown sum and hourly share stay at the stored 1200 and 7.5 instead of being recomputed
    // with a zero.
    EXPECT_EQ(form->ShownText(kFixedSum), "1.200,00");
    EXPECT_EQ(form->ShownText(kFixedPerHour), "7,5000");
    Press(kFixedOk);
    std::vector<RecordBuffer> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    // Finite values show that no division by zero reached the file; the exact checks below show
    // the stored shares were kept.
    for (const char* f : {"FSUM", "FSUMT", "FSUMSTD", "SUMIN"})
      EXPECT_TRUE(std::isfinite(stored[0].GetReal(f))) << f;
    EXPECT_DOUBLE_EQ(stored[0].GetReal("FSUM"), 1200);
    EXPECT_DOUBLE_EQ(stored[0].GetReal("FSUMT"), 60);
    EXPECT_DOUBLE_EQ(stored[0].GetReal("FSUMSTD"), 7.5);
    EXPECT_DOUBLE_EQ(stored[0].GetReal("SUMIN"), 0.125);
    Use(*list);
    Press(kFixedListClose);
    // With the list closed the file is removed, so the next case starts without this case's record
    // and the size check holds.
    std::filesystem::remove(scratch.path() / "fixbe.tps");
  }
}

}  // namespace
}  // namespace razazo
