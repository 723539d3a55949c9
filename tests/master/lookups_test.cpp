// What the master-data lists store is what the calculation form's four lookups offer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/updatekalk.h"
#include "master/browsefixbe.h"
#include "master/browsefremd.h"
#include "master/browselohn.h"
#include "master/updatefixbe.h"
#include "master/updatefremd.h"
#include "master/updatelohn.h"
#include "tests/master/master_fixture.h"

namespace razazo {
namespace {

class LookupsTest : public MasterTest {
 protected:
  // The first column of a lookup of a calculation form opened for a new calculation, which is
  // then closed again.
  std::vector<std::vector<std::string>> Offered(int combo) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(StartProcedure("Updatekalk", InsertRecord), "");
    Window* form = FindWindow(brims031());
    EXPECT_NE(form, nullptr);
    if (!form) return rows;
    rows = form->control(combo).rows;
    Use(*form);
    Press(kKalkCancel);
    EXPECT_EQ(FindWindow(brims031()), nullptr);
    return rows;
  }
};

TEST_F(LookupsTest, TheCalculationFormOffersWhatTheListsStored) {
  Window* list = OpenFromMenu("Lohnkosten", brims009());
  ASSERT_NE(list, nullptr);
  Press(kWageListInsert);
  ASSERT_NE(Form(brims022()), nullptr);
  Type(kWageKind, "Facharbeiter");
  Type(kWageHourly, "15");
  Press(kWageOk);
  Use(*list);
  Press(kWageListClose);

  list = OpenFromMenu("Fixkosten", brims012());
  ASSERT_NE(list, nullptr);
  Press(kFixedListInsert);
  ASSERT_NE(Form(brims023()), nullptr);
  Type(kFixedRent, "1000");
  Type(kFixedHeating, "200");
  Type(kFixedPower, "150");
  Type(kFixedWater, "50");
  Press(kFixedStandard);
  Press(kFixedCalculate);
  Press(kFixedOk);
  Use(*list);
  Press(kFixedListClose);

  list = OpenFromMenu("Fremdleistungen", brims007());
  ASSERT_NE(list, nullptr);
  Press(kServiceListInsert);
  ASSERT_NE(Form(brims021()), nullptr);
  Type(kServiceCostType, "Druck");
  Type(kServicePrice, "12,5");
  Press(kServiceOk);
  // While the list is open only the first service lookup offers it.
  EXPECT_EQ(Offered(kKalkOutside1).size(), 1u);
  EXPECT_TRUE(Offered(kKalkOutside2).empty());
  Use(*list);
  Press(kServiceListClose);

  EXPECT_EQ(Offered(kKalkWage), (std::vector<std::vector<std::string>>{{"Facharbeiter", "15,00"}}));
  EXPECT_EQ(Offered(kKalkFixedCost),
            (std::vector<std::vector<std::string>>{{"Stammhaus", "8,75"}}));
  for (int combo : {kKalkOutside1, kKalkOutside2}) {
    std::vector<std::vector<std::string>> rows = Offered(combo);
    ASSERT_EQ(rows.size(), 1u) << combo;
    EXPECT_EQ(rows[0][0], "Druck");
    EXPECT_EQ(rows[0][2], "12,50");
    EXPECT_EQ(rows[0][3], "m²");
  }
}

}  // namespace
}  // namespace razazo
