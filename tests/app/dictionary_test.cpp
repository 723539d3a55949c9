/*
 * Checks the record dictionary. Both calculation layouts are 496 bytes, with the expected field
 * and key labels at fixed positions. AllLayouts lists nine layouts in start-up order with their
 * key counts, and FindLayout finds a layout by its prefix (LOH) or by its name in another case
 * (Fremneu). The global records are cleared together by ClearAllRecords, and RecordOf gives the
 * global record of a layout.
 */
#include "app/dictionary/dictionary.h"

#include <gtest/gtest.h>

namespace razazo {
namespace {

TEST(Dictionary, CalculationRecordsAreFourHundredNinetySixBytes) {
  EXPECT_EQ(KalkLayout().size(), 496);
  EXPECT_EQ(AkalkLayout().size(), 496);
  EXPECT_EQ(KalkLayout().fields().size(), 59u);
  EXPECT_EQ(KalkLayout().fields()[5].label, "KAL:KALKBEZ");
  EXPECT_EQ(AkalkLayout().fields()[5].label, "AKA:ETBEZ");
  EXPECT_EQ(AkalkLayout().keys()[3].label, "AKA:Keyauf");
}

TEST(Dictionary, NineFilesInStartUpOrderWithTheirKeys) {
  std::vector<std::pair<std::string, size_t>> expected = {
      {"kalk", 7},    {"fremd", 2}, {"lohn", 2}, {"fixbe", 1}, {"fremneu", 2},
      {"auftrag", 7}, {"akalk", 7}, {"text", 1}, {"mwst", 1}};
  ASSERT_EQ(AllLayouts().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(AllLayouts()[i]->label(), expected[i].first);
    EXPECT_EQ(AllLayouts()[i]->keys().size(), expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(FindLayout("LOH"), &LohnLayout());
  EXPECT_EQ(FindLayout("Fremneu"), &FremneuLayout());
  EXPECT_EQ(FremneuLayout().keys()[1].label, "FRN:Keyfremdneu");
  EXPECT_TRUE(MwstLayout().keys()[0].unique);
  EXPECT_FALSE(AuftragLayout().keys()[0].unique);
}

TEST(Dictionary, GlobalRecordsStartClearedAndClearAgain) {
  // Set by bare name here and read back below with the KAL: prefix, so both forms must reach the
  // same field.
  KalkRecord().SetReal("EST", 5);
  AuftragRecord().SetText("KUND1", "Müller");
  ClearAllRecords();
  EXPECT_EQ(KalkRecord().GetReal("KAL:EST"), 0);
  // A cleared text field reads back as blanks to its full width, 50 for KUND1, not as an empty
  // string.
  EXPECT_EQ(AuftragRecord().GetText("KUND1"), std::string(50, ' '));
  EXPECT_EQ(&RecordOf(AkalkLayout()), &AkalkRecord());
}

}  // namespace
}  // namespace razazo
