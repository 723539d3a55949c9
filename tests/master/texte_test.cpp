// Standard texts: the list by category, and the form whose radios set the category the order
// form looks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "master/updtexte.h"
#include "master/uptext.h"
#include "tests/master/master_fixture.h"

namespace razazo {
namespace {

// Opens the standard-text list (brims032); its form is brims033.
class TexteTest : public MasterTest {
 protected:
  Window* OpenList() { return OpenFromMenu("Standard-Texte", brims032()); }
};

TEST_F(TexteTest, EachRadioStoresItsCategoryAndASignatureHasNoSecondLine) {
  struct Case {
    int radio;  // 0: none chosen
    const char* stored;
    bool line2;
  };
  const Case cases[] = {
      {kTextIntroduction, "Einleitung", true},
      {kTextPayment, "Zahlungsbedingung", true},
      {kTextSignature, "Unterschrift", false},
      {kTextExtra, "Zusatzinfo", true},
      {0, "", true},
  };
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Title(), "  Standardtexte");
  EXPECT_EQ(Headers(*list, kTextList),
            (std::vector<std::string>{"kurze Beschreibung", "Text für .....", "1. Zeile",
                                      "2. Zeile", "3. Zeile"}));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ++n;
    Use(*list);
    Press(kTextListInsert);
    Window* form = Form(brims033());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Title(), "Neue Standardtexte");
    EXPECT_FALSE(form->control(kTextLine2).hidden);
    Type(kTextName, "Text " + std::to_string(n));
    if (c.radio) Press(c.radio);
    EXPECT_EQ(form->control(kTextLine2).hidden, !c.line2);
    EXPECT_EQ(form->control(kTextLine2Prompt).hidden, !c.line2);
    Type(kTextLine1, "Zeile eins");
    if (c.line2) Type(kTextLine2, "Zeile zwei");
    Type(kTextLine3, "Zeile drei");
    Press(kTextOk);
    EXPECT_EQ(FindWindow(brims033()), nullptr);
  }
  std::vector<RecordBuffer> stored = Records(TextLayout());
  // One record per case, stored in the order the cases were entered.
  ASSERT_EQ(stored.size(), std::size(cases));
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(FieldText(stored[i], "TXTKAT"), cases[i].stored);
    // Only the "TI" prefix is checked, since the rest of the id is not fixed by this test.
    EXPECT_EQ(FieldText(stored[i], "TXTID").substr(0, 2), "TI");
    EXPECT_EQ(FieldText(stored[i], "TXT2"), cases[i].line2 ? "Zeile zwei" : "");
  }
  // By category, then description: the one without a category first.
  EXPECT_EQ(Column(*list, kTextList, 1),
            (std::vector<std::string>{"", "Einleitung", "Unterschrift", "Zahlungsbedingung",
                                      "Zusatzinfo"}));
  // Typing finds a category.
  Use(*list);
  // Shift+Z in the list jumps to the first category starting with Z, which is Zahlungsbedingung,
  // row 4 counted from 1.
  ASSERT_EQ(driver().Key('Z' + kKeyShift, kTextList), "");
  driver().Settle();
  EXPECT_EQ(list->Choice(kTextList), 4);
}

TEST_F(TexteTest, ChangingASignatureHidesLineTwoAndKeepsWhatItHeld) {
  Seed(TextLayout(), {{{"TXTID", "TI1"},
                       {"TXTBEZ", "Gruss"},
                       {"TXTKAT", "Zusatzinfo"},
                       {"TXT1", "Mit freundlichen"},
                       {"TXT2", "Grüßen"},
                       {"TXT3", "Ihr Team"}}});
  Window* list = OpenList();
  ASSERT_NE(list, nullptr);
  Press(kTextListChange);
  Window* form = Form(brims033());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Title(), "Detail / Ändern");
  EXPECT_EQ(form->Choice(kTextCategory), 4);
  EXPECT_FALSE(form->control(kTextLine2).hidden);
  Press(kTextSignature);
  EXPECT_TRUE(form->control(kTextLine2).hidden);
  Press(kTextOk);
  std::vector<RecordBuffer> stored = Records(TextLayout());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(FieldText(stored[0], "TXTKAT"), "Unterschrift");
  EXPECT_EQ(FieldText(stored[0], "TXT2"), "Grüßen");
  EXPECT_EQ(FieldText(stored[0], "TXTID"), "TI1");

  // Opened again, the signature shows without its second line.
  Use(*list);
  Press(kTextListChange);
  form = Form(brims033());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->control(kTextLine2).hidden);
  Press(kTextCancel);

  // Delete asks first.
  Use(*list);
  // With one row, delete needs no row chosen first; "Ja" removes both the record and the row.
  Press(kTextListDelete);
  EXPECT_EQ(Answer("Ja"), "Confirm Delete");
  EXPECT_TRUE(Records(TextLayout()).empty());
  EXPECT_TRUE(list->control(kTextList).rows.empty());
}

}  // namespace
}  // namespace razazo
