#include "app/dictionary/record_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/dictionary.h"
#include "platform/datetime.h"
#include "tests/support/scratch_dir.h"

namespace razazo {
namespace {

class RecordIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GlobalErrors().Initialize();
    SetUpDataFiles();
  }
  void TearDown() override {
    SetFixedClockForTesting(0, 0);
    ShutDownDataFiles();
  }
  // Adds records with these ids to the file of `layout`, through its manager.
  static void Add(const RecordLayout& layout, const char* field,
                  const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      RecordOf(layout).Clear();
      RecordOf(layout).Set(field, Value::Text(id));
      ASSERT_EQ(AccessOf(layout).Insert(), SeverityNone) << id;
    }
  }
  ScratchWorkDir scratch{"razazo-recordid-"};
};

TEST(PlainRecordId, TagDayAndTimeAsDigitsCutToFifteen) {
  EXPECT_EQ(PlainRecordId("FR", 82345, 4512345), "FR823454512345");
  EXPECT_EQ(PlainRecordId("LI", 82345, 7), "LI823457");
  EXPECT_EQ(PlainRecordId("AI", 823456, 45123456), "AI8234564512345");
}

TEST_F(RecordIdTest, ATakenIdIsFollowedByTheNextFreeOne) {
  struct Case {
    const RecordLayout* layout;
    const char* field;
    const char* tag;
    int32_t day;  // each case a day of its own, so that no earlier id of the process counts
    std::vector<std::string> stored;
    std::string want;
  };
  const Case cases[] = {
      {&LohnLayout(), "LOID", "LI", 81001, {}, "LI81001123456"},
      {&LohnLayout(), "LOID", "LI", 81002, {"LI81002123456"}, "LI81002123457"},
      {&FremdLayout(), "FRID", "FR", 81003, {"FR81003123456", "FR81003123457"}, "FR81003123458"},
      // An id taken later in the day is no reason to skip ahead.
      {&FixbeLayout(), "FIID", "FI", 81004, {"FI81004123460"}, "FI81004123456"},
      // The text file has no key on its id: the file is searched all the same.
      {&TextLayout(), "TXTID", "TI", 81005, {"TI81005123456"}, "TI81005123457"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    RelationManager& relation = RelationOf(*c.layout);
    ASSERT_EQ(relation.Open(), SeverityNone);
    Add(*c.layout, c.field, c.stored);
    SetFixedClockForTesting(c.day, 123456);
    EXPECT_EQ(NewRecordId(c.tag, *c.layout, c.field), c.want);
    relation.Close();
  }
}

TEST_F(RecordIdTest, TakenAsksTheFileForTheIdWithoutItsTrailingBlanks) {
  ASSERT_EQ(FremdRelation().Open(), SeverityNone);
  Add(FremdLayout(), "FRID", {"FR1"});
  EXPECT_TRUE(RecordIdTaken(FremdLayout(), "FRID", "FR1"));
  EXPECT_TRUE(RecordIdTaken(FremdLayout(), "FRE:FRID", "FR1            "));
  EXPECT_FALSE(RecordIdTaken(FremdLayout(), "FRID", "FR2"));
  EXPECT_FALSE(RecordIdTaken(FremdLayout(), "FRID", "               "));
  FremdRelation().Close();
}

TEST_F(RecordIdTest, TwoIdsInTheSameHundredthDifferBeforeEitherIsSaved) {
  ASSERT_EQ(LohnRelation().Open(), SeverityNone);
  SetFixedClockForTesting(81100, 500);
  const std::string first = NewRecordId("LI", LohnLayout(), "LOID");
  const std::string second = NewRecordId("LI", LohnLayout(), "LOH:LOID");
  EXPECT_EQ(first, "LI81100500");
  EXPECT_EQ(second, "LI81100501");
  // A clock set back gets past what this station handed out that day.
  SetFixedClockForTesting(81100, 400);
  EXPECT_EQ(NewRecordId("LI", LohnLayout(), "LOID"), "LI81100502");
  LohnRelation().Close();
}

}  // namespace
}  // namespace razazo
