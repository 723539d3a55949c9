// Wage rates: the list from the menu, its form, and the rate per minute the form stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "master/browselohn.h"
#include "master/updatelohn.h"
#include "platform/datetime.h"
#include "tests/master/master_fixture.h"

namespace razazo {
namespace {

// Each test opens the wage list through the frame's menu and works its form through the driver;
// the list's window is brims009 and its form brims022.
class LohnTest : public MasterTest {
 protected:
  // Puts the fixed clock back to (0, 0) after each test, so clock values a test fixed for the
  // stored ids do not carry into the next test.
  void TearDown() override {
    SetFixedClockForTesting(0, 0);
    MasterTest::TearDown();
  }
  // Returns nullptr when the menu fails or no brims009 window appears afterwards.
  Window* OpenList() { return OpenFromMenu("Lohnkosten", brims009()); }
  // Records come back in stored order, so the tests read the newest record with back() and the
  // first with [0].
  std::vector<RecordBuffer> Stored() { return Records(LohnLayout()); }
};

TEST_F(LohnTest, TheListShowsTheWagesByIdWithTheirHourlyRate) {
  Seed(LohnLayout(), {{{"LOID", "LI2"}, {"LBEZ", "Facharbeiter"}, {"LOHN", "15.5"}},
                      {{"LOID", "LI1"}, {"LBEZ", "Aushilfe"}, {"LOHN", "1234.5"}}});
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Title(), " ÜBERSICHT  LOHNKOSTEN");
  EXPECT_EQ(Headers(*list, kWageList),
            (std::vector<std::string>{"Lohn  / Bezeichnung", "Lohn /Std in EUR"}));
  // By id: the one tab shows the second order.
  EXPECT_EQ(
      list->control(kWageList).rows,
      (std::vector<std::vector<std::string>>{{"Aushilfe", "1.234,50"}, {"Facharbeiter", "15,50"}}));
  // One row per button: the text it shows and its icon, which is empty for the tab; streaming
  // c.control names the failing button.
  struct Case {
    int control;
    const char* text;
    const char* icon;
  };
  const Case cases[] = {{kWageListInsert, " NEU", "neu_haa.ico"},
                        {kWageListChange, "Details", "and_haa.ico"},
                        {kWageListDelete, "Löschen", "loe_haa.ico"},
                        {kWageListTab, "Übersicht", ""},
                        {kWageListClose, "  ENDE", "TINEXITS.ICO"}};
  for (const Case& c : cases) {
    EXPECT_EQ(list->ShownText(c.control), c.text) << c.control;
    EXPECT_EQ(list->control(c.control).icon, c.icon) << c.control;
  }
  // Pressing close must remove the list window itself, not merely hide it.
  Press(kWageListClose);
  EXPECT_EQ(FindWindow(brims009()), nullptr);
}

// The rate per minute is the hourly rate divided by 60: "15" gives 0.25, "14,50" (the comma is the
// decimal sign) gives 14.5 / 60, about 0.2417, and "0" gives 0.
TEST_F(LohnTest, ANewWageIsStoredWithItsIdAndItsRatePerMinute) {
  struct Case {
    const char* typed;
    double hourly;
    double per_minute;
  };
  const Case cases[] = {{"15", 15, 0.25}, {"14,50", 14.5, 14.5 / 60}, {"0", 0, 0}};
  // n counts the records stored so far; it sets the expected size and gives each pass its own
  // clock value.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ++n;
    // The expected id is "LI" followed by both clock values, so n = 1 gives "LI820004500001".
    // Moving the second value each pass keeps the ids distinct.
    SetFixedClockForTesting(82000, 4500000 + n);
    // The list stays open after a save, so only the first pass opens it from the menu.
    Window* list = FindWindow(brims009()) ? FindWindow(brims009()) : OpenList();
    ASSERT_NE(list, nullptr);
    // The driver's target moved to the form, so it is pointed back at the list before pressing
    // insert.
    Use(*list);
    Press(kWageListInsert);
    Window* form = Form(brims022());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Title(), "NEUE LÖHNE");
    EXPECT_EQ(form->ShownText(kWageTab), "DETAIL");
    Type(kWageKind, "Lohn " + std::to_string(n));
    Type(kWageHourly, c.typed);
    Press(kWageOk);
    EXPECT_EQ(FindWindow(brims022()), nullptr);
    std::vector<RecordBuffer> stored = Stored();
    ASSERT_EQ(stored.size(), static_cast<size_t>(n));
    const RecordBuffer& r = stored.back();
    EXPECT_EQ(FieldText(r, "LOID"), "LI82000" + std::to_string(4500000 + n));
    EXPECT_EQ(FieldText(r, "LBEZ"), "Lohn " + std::to_string(n));
    EXPECT_DOUBLE_EQ(r.GetReal("LOHN"), c.hourly);
    // Full precision, not rounded.
    EXPECT_DOUBLE_EQ(r.GetReal("LOMIN"), c.per_minute);
    // Each new id is larger than the one before it, so in a list ordered by id the new row is
    // always the last.
    EXPECT_EQ(Column(*list, kWageList, 0).back(), "Lohn " + std::to_string(n));
  }
}

// Clock (82100, 100) makes LI82100100 the first candidate, and a seeded record already holds it. A
// second record seeded while the form is open takes LI82100101. The expected LI82100102 shows that
// the id is checked again at save time, not only when the form opens.
TEST_F(LohnTest, AnIdTakenBeforeTheFormOpensOrWhileItIsOpenIsNotUsedAgain) {
  SetFixedClockForTesting(82100, 100);
  // A record another station added in this hundredth, and one it adds while the form is open.
  Seed(LohnLayout(), {{{"LOID", "LI82100100"}, {"LBEZ", "Andere Station"}}});
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  Press(kWageListInsert);
  ASSERT_NE(Form(brims022()), nullptr);
  Seed(LohnLayout(), {{{"LOID", "LI82100101"}, {"LBEZ", "Andere Station 2"}}});
  Type(kWageKind, "Aushilfe");
  Press(kWageOk);
  std::vector<std::string> ids;
  for (const RecordBuffer& r : Stored()) ids.push_back(FieldText(r, "LOID"));
  EXPECT_EQ(ids, (std::vector<std::string>{"LI82100100", "LI82100101", "LI82100102"}));
}

// Rows are chosen by a 1-based number, so row 2 is Facharbeiter (LI2). Saving 18 stores 18 / 60 =
// 0.3 per minute; rows[1][1] is the same row, indexed from 0.
TEST_F(LohnTest, ChangingTheWageChangesItsRatePerMinuteAndCancellingChangesNothing) {
  Seed(LohnLayout(),
       {{{"LOID", "LI1"}, {"LBEZ", "Aushilfe"}, {"LOHN", "12"}, {"LOMIN", "0.2"}},
        {{"LOID", "LI2"}, {"LBEZ", "Facharbeiter"}, {"LOHN", "15"}, {"LOMIN", "0.25"}}});
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  ChooseRow(*list, kWageList, 2);
  Press(kWageListChange);
  Window* form = Form(brims022());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "DETAILS bzw. Änderungen");
  EXPECT_EQ(form->ShownText(kWageKind), "Facharbeiter");
  EXPECT_EQ(form->ShownText(kWageHourly), "15,00");
  Type(kWageHourly, "18");
  Press(kWageOk);
  std::vector<RecordBuffer> stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(FieldText(stored[1], "LOID"), "LI2");
  EXPECT_DOUBLE_EQ(stored[1].GetReal("LOMIN"), 0.3);
  EXPECT_EQ(list->control(kWageList).rows[1][1], "18,00");

  // "Abbruch" closes without asking and without writing.
  Use(*list);
  // Row 1 is Aushilfe (LI1), whose stored values must not change.
  ChooseRow(*list, kWageList, 1);
  Press(kWageListChange);
  ASSERT_NE(Form(brims022()), nullptr);
  Type(kWageHourly, "30");
  Press(kWageCancel);
  EXPECT_EQ(FindWindow(brims022()), nullptr);
  // No message was raised, so cancel did not ask whether to save.
  EXPECT_TRUE(driver().Messages().empty());
  stored = Stored();
  EXPECT_DOUBLE_EQ(stored[0].GetReal("LOHN"), 12);
  EXPECT_DOUBLE_EQ(stored[0].GetReal("LOMIN"), 0.2);
}

// After one save, a new form opens empty. Ctrl+' in each field fills in the value that was last
// saved for that field, and the rate is shown formatted ("16,5" becomes "16,50").
TEST_F(LohnTest, CtrlQuoteRecallsWhatWasLastSaved) {
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  Press(kWageListInsert);
  ASSERT_NE(Form(brims022()), nullptr);
  Type(kWageKind, "Facharbeiter");
  Type(kWageHourly, "16,5");
  Press(kWageOk);
  Use(*list);
  Press(kWageListInsert);
  Window* form = Form(brims022());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ShownText(kWageKind), "");
  // Each field gets the focus before the key, and Settle lets the form react before the next
  // field.
  for (int control : {kWageKind, kWageHourly}) {
    ASSERT_EQ(driver().Focus(control), "");
    ASSERT_EQ(driver().Key(kKeyCtrlQuote, control), "");
    driver().Settle();
  }
  EXPECT_EQ(form->ShownText(kWageKind), "Facharbeiter");
  EXPECT_EQ(form->ShownText(kWageHourly), "16,50");
  // Cancel, so the recalled values are not stored as a second record.
  Press(kWageCancel);
}

// Row 1 is Aushilfe. "Nein" must keep both records. The second press deletes without choosing
// again, because row 1 is still chosen.
TEST_F(LohnTest, DeleteAsksFirst) {
  Seed(LohnLayout(),
       {{{"LOID", "LI1"}, {"LBEZ", "Aushilfe"}}, {{"LOID", "LI2"}, {"LBEZ", "Facharbeiter"}}});
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  ChooseRow(*list, kWageList, 1);
  Press(kWageListDelete);
  EXPECT_EQ(Answer("Nein"), "Confirm Delete");
  EXPECT_EQ(Stored().size(), 2u);
  // Answering moved the driver's target to the message, so it is pointed back at the list.
  Use(*list);
  Press(kWageListDelete);
  EXPECT_EQ(Answer("Ja"), "Confirm Delete");
  std::vector<RecordBuffer> stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(FieldText(stored[0], "LBEZ"), "Facharbeiter");
  EXPECT_EQ(Column(*list, kWageList, 0), (std::vector<std::string>{"Facharbeiter"}));
}

}  // namespace
}  // namespace razazo
