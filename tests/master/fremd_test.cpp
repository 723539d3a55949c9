// Outside services: the list from the menu, its form, and the second list `fremneu` that the
// calculation form reads, made equal to `fremd` whenever the list closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "master/browsefremd.h"
#include "master/updatefremd.h"
#include "tests/master/master_fixture.h"
#include "tests/support/driver_fault.h"

namespace razazo {
namespace {

// Field values for one outside service; the unit is always Stck and ZUSATZ is left unset.
FieldValues Service(const char* id, const char* kind, const char* firm, const char* price) {
  return {{"FRID", id}, {"KBEZ", kind}, {"FBEZ", firm}, {"KOST", price}, {"EINH", "Stck"}};
}

// Fixture for the services list (brims007) and its form (brims021), opened through the menu entry
// "Fremdleistungen".
class FremdTest : public MasterTest {
 protected:
  Window* OpenList() { return OpenFromMenu("Fremdleistungen", brims007()); }
  // Id, cost type, firm and price of every record, for comparing the two files.
  std::vector<std::string> Summary(const RecordLayout& layout) {
    std::vector<std::string> out;
    for (const RecordBuffer& r : Records(layout))
      out.push_back(FieldText(r, "FRID") + "|" + FieldText(r, "KBEZ") + "|" + FieldText(r, "FBEZ") +
                    "|" + r.Get("KOST").AsText() + "|" + FieldText(r, "EINH") + "|" +
                    FieldText(r, "ZUSATZ"));
    return out;
  }
  // Adds a service through the list's form.
  void AddService(Window& list, const char* kind, const char* price) {
    // Goes back to the list first, since an earlier step may have left another window current.
    Use(list);
    Press(kServiceListInsert);
    Window* form = Form(brims021());
    ASSERT_NE(form, nullptr);
    Type(kServiceCostType, kind);
    Type(kServicePrice, price);
    Press(kServiceOk);
    ASSERT_EQ(FindWindow(brims021()), nullptr);
  }
};

TEST_F(FremdTest, TheListShowsTheServicesByIdInTheirColumns) {
  Seed(FremdLayout(), {Service("FR2", "Druck", "Druckerei Meier", "12.5"),
                       Service("FR1", "Folie", "Folien GmbH", "3")});
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Title(), "Übersicht FREMDKOSTEN");
  EXPECT_EQ(Headers(*list, kServiceList),
            (std::vector<std::string>{"Kostenart", "Fremd- Firma", "Telefon", "Strasse", "PLZ",
                                      "Ort", "Kosten in EUR", "Einheit pro"}));
  // FR1 (Folie) comes before FR2 (Druck) though written second, so the rows follow the id. Prices
  // show two decimals with a comma: 3 → "3,00", 12.5 → "12,50".
  EXPECT_EQ(Column(*list, kServiceList, 0), (std::vector<std::string>{"Folie", "Druck"}));
  EXPECT_EQ(Column(*list, kServiceList, 6), (std::vector<std::string>{"3,00", "12,50"}));
  EXPECT_EQ(list->ShownText(kServiceListInsert), " NEU");
  EXPECT_EQ(list->ShownText(kServiceListClose), " ENDE");
  // The delete button is checked by its icon alone.
  EXPECT_EQ(list->control(kServiceListDelete).icon, "loe_haa.ico");
}

TEST_F(FremdTest, ANewServiceGetsItsIdAndTheUnitSquareMetre) {
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  Press(kServiceListInsert);
  Window* form = Form(brims021());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "NEUE Fremdleistung");
  EXPECT_EQ(form->ShownText(kServiceTab), "DETAILANSICHT / Änderungen möglich");
  // A new service starts with the unit m², which is saved as it is when not edited.
  EXPECT_EQ(form->ShownText(kServiceUnit), "m²");
  EXPECT_EQ(form->ShownText(kServiceGroup), "Angaben zum Fremdanbieter");
  Type(kServiceCostType, "Schneiden");
  Type(kServiceFirm, "Schnitt & Co");
  // The price is typed with a decimal comma and stored as 4.25.
  Type(kServicePrice, "4,25");
  Type(kServiceTown, "Köln");
  Type(kServiceNotes, "nur werktags");
  Press(kServiceOk);
  std::vector<RecordBuffer> stored = Records(FremdLayout());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(FieldText(stored[0], "FRID").substr(0, 2), "FR");
  EXPECT_EQ(FieldText(stored[0], "EINH"), "m²");
  EXPECT_EQ(FieldText(stored[0], "ORT"), "Köln");
  EXPECT_DOUBLE_EQ(stored[0].GetReal("KOST"), 4.25);
  // Column 7 already shows the new record's unit after OK, so the list is refreshed when the form
  // closes.
  EXPECT_EQ(list->control(kServiceList).rows[0][7], "m²");

  // A change shows the stored service and keeps its unit.
  Use(*list);
  Press(kServiceListChange);
  form = Form(brims021());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "ÄNDERN der Fremdleistung");
  EXPECT_EQ(form->ShownText(kServiceFirm), "Schnitt & Co");
  // Changing only the unit must replace m² in the same stored record.
  Type(kServiceUnit, "Stck");
  Press(kServiceOk);
  EXPECT_EQ(FieldText(Records(FremdLayout())[0], "EINH"), "Stck");
}

TEST_F(FremdTest, TheSecondListEqualsTheFirstOnceTheListClosesEitherWay) {
  Seed(FremdLayout(),
       {Service("FR1", "Druck", "Meier", "12.5"), Service("FR2", "Folie", "Folien GmbH", "3")});
  // The second file starts with FR9, which the first lacks, so equality afterwards means it was
  // replaced and not merged.
  Seed(FremneuLayout(), {Service("FR9", "Alt", "Nicht mehr", "1")});
  // Both ways of closing are tried in turn: the ENDE button, then the window's close box.
  for (bool close_box : {false, true}) {
    SCOPED_TRACE(close_box ? "close box" : "ENDE");
    Window* list = OpenList();
    ASSERT_NE(list, nullptr);
    AddService(*list, close_box ? "Lack" : "Stanzen", "7");
    // While the list is open the second list lags behind.
    EXPECT_NE(Summary(FremneuLayout()), Summary(FremdLayout()));
    Use(*list);
    if (close_box) {
      // An empty string means the driver accepted the close; Settle lets the closing run before
      // the checks.
      ASSERT_EQ(driver().Close(), "");
      driver().Settle();
    } else {
      Press(kServiceListClose);
    }
    EXPECT_EQ(FindWindow(brims007()), nullptr);
    EXPECT_TRUE(driver().Messages().empty());
    EXPECT_EQ(Summary(FremneuLayout()), Summary(FremdLayout()));
  }
  // Two seeded services plus Stanzen and Lack; FR9 is gone.
  EXPECT_EQ(Records(FremneuLayout()).size(), 4u);
}

TEST_F(FremdTest, EndingTheProgramWithTheListOpenRefreshesTheSecondListToo) {
  // fremd is not seeded, so after one service is added the copy must hold exactly that one record.
  Seed(FremneuLayout(), {Service("FR9", "Alt", "Nicht mehr", "1")});
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  AddService(*list, "Stanzen", "7");
  // Ending goes through the main window's ENDE menu while the list is still open.
  ASSERT_EQ(driver().UseWindow("Razazo - Kalkulation QOR"), "");
  ASSERT_EQ(driver().ChooseMenu("ENDE"), "");
  driver().Settle();
  EXPECT_EQ(FindWindow(brims007()), nullptr);
  EXPECT_TRUE(driver().Messages().empty());
  EXPECT_EQ(Summary(FremneuLayout()), Summary(FremdLayout()));
  EXPECT_EQ(Records(FremneuLayout()).size(), 1u);
}

TEST_F(FremdTest, ARefreshThatFailsIsReportedAndLeavesTheSecondListAsItWas) {
  // Three services give the copy several writes at which to fail.
  Seed(FremdLayout(),
       {Service("FR1", "Druck", "Meier", "12.5"), Service("FR2", "Folie", "Folien GmbH", "3"),
        Service("FR3", "Lack", "Lackiererei", "8")});
  Seed(FremneuLayout(), {Service("FR9", "Alt", "Nicht mehr", "1")});
  // before is what a failed copy must leave behind; copied is what a successful one must produce.
  const std::vector<std::string> before = Summary(FremneuLayout());
  const std::vector<std::string> copied = Summary(FremdLayout());
  int reported = 0;
  int n = 1;
  // Each round arms the write fault with n and closes the list, raising n until a close brings no
  // message; ASSERT_LT bounds the loop.
  for (;; ++n) {
    SCOPED_TRACE("failing write " + std::to_string(n));
    ASSERT_LT(n, 100);
    // Messages counted before the run tell whether this close added one.
    const size_t shown = driver().Messages().size();
    InjectWriteFault(n);
    Window* list = OpenList();
    ASSERT_NE(list, nullptr);
    Press(kServiceListClose);
    const bool failed = driver().Messages().size() > shown;
    if (failed) {
      EXPECT_EQ(driver().Messages().back().request.title, "H I N W E I S");
      // The hint must begin with kTextCopyFailed; rfind at position 0 tests only the prefix, so
      // details may follow.
      EXPECT_EQ(driver().Messages().back().request.text.rfind(kTextCopyFailed, 0), 0u);
      Answer("OK");
    }
    EXPECT_EQ(FindWindow(brims007()), nullptr);
    // The fault is cleared before fremneu is read back and before the next round opens the list.
    InjectWriteFault(0);
    const std::vector<std::string> now = Summary(FremneuLayout());
    if (!failed) {
      EXPECT_EQ(now, copied);
      break;
    }
    ++reported;
    // A reported failure leaves fremneu exactly as seeded, FR9 and nothing else.
    EXPECT_EQ(now, before);
  }
  // At least one round must have failed, otherwise the fault never reached the copy.
  EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace razazo
