// The VAT rate and the tax number: one record of `mwst`, set on a new installation through the
// list and changed in place afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "master/updatemwst.h"
#include "master/updmwst.h"
#include "tests/master/master_fixture.h"

namespace razazo {
namespace {

class MwstTest : public MasterTest {
 protected:
  Window* OpenList() { return OpenFromMenu("Steuernr. / MwSt", brims038()); }
  // Opens the form with "Werte Ändern", types both values and presses OK.
  void SetValues(Window& list, const char* title, const char* rate, const char* number) {
    Use(list);
    Press(kVatListChange);
    Window* form = Form(brims039());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Title(), title);
    EXPECT_EQ(form->ShownText(kVatTab), "General");
    Type(kVatRate, rate);
    Type(kVatTaxNumber, number);
    Press(kVatOk);
    EXPECT_EQ(FindWindow(brims039()), nullptr);
  }
};

TEST_F(MwstTest, ANewInstallationSetsRateAndTaxNumberAndLaterChangesTheSameRecord) {
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Title(), "Details  MwSt / Steuer-Nr.  ");
  EXPECT_EQ(Headers(*list, kVatList), (std::vector<std::string>{"MwSt. in %", "Steuernummer"}));
  EXPECT_TRUE(list->control(kVatList).rows.empty());
  // No insert and no delete on offer; "Werte Ändern" works on the empty list.
  EXPECT_TRUE(list->control(kVatListInsert).hidden);
  EXPECT_TRUE(list->control(kVatListDelete).hidden);
  EXPECT_TRUE(list->control(kVatListChange).enabled);
  EXPECT_EQ(list->ShownText(kVatListChange), "Werte Ändern");

  SetValues(*list, "Adding a mwst Record", "19", "12/345/67890");
  std::vector<RecordBuffer> stored = Records(MwstLayout());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_DOUBLE_EQ(stored[0].GetReal("MWST"), 19);
  EXPECT_EQ(FieldText(stored[0], "STEUNR"), "12/345/67890");
  EXPECT_EQ(list->control(kVatList).rows,
            (std::vector<std::vector<std::string>>{{"19", "12/345/67890"}}));
  Use(*list);
  Press(kVatListClose);

  // A second visit changes that record; keys do not add or remove one.
  list = OpenList();
  ASSERT_NE(list, nullptr);
  for (int key : {kKeyInsert, kKeyDelete}) {
    ASSERT_EQ(driver().Key(key, kVatList), "");
    driver().Settle();
    EXPECT_EQ(FindWindow(brims039()), nullptr);
    EXPECT_TRUE(driver().Messages().empty());
  }
  SetValues(*list, "Changing a mwst Record", "16", "98/765/43210");
  stored = Records(MwstLayout());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_DOUBLE_EQ(stored[0].GetReal("MWST"), 16);
  EXPECT_EQ(FieldText(stored[0], "STEUNR"), "98/765/43210");
  EXPECT_EQ(list->control(kVatList).rows,
            (std::vector<std::vector<std::string>>{{"16", "98/765/43210"}}));
}

TEST_F(MwstTest, CancellingAChangeAsksWhetherToSave) {
  Seed(MwstLayout(), {{{"MWST", "19"}, {"STEUNR", "111"}}});
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  Press(kVatListChange);
  ASSERT_NE(Form(brims039()), nullptr);
  Type(kVatTaxNumber, "222");
  Press(kVatCancel);
  EXPECT_EQ(Answer("Nein"), "Save Record");
  EXPECT_EQ(FindWindow(brims039()), nullptr);
  EXPECT_EQ(FieldText(Records(MwstLayout())[0], "STEUNR"), "111");
}

}  // namespace
}  // namespace razazo
