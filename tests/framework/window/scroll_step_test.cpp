// The arithmetic of the scroll steps: where a key value puts the thumb, and which key value a
// thumb position stands for.
#include "framework/window/scroll_step.h"

#include <gtest/gtest.h>

#include <string>

namespace razazo {
namespace {

Value Text(const std::string& cp1252) { return Value::Text(cp1252); }

TEST(ScrollStepTest, TheBaseStepKeepsTheThumbInTheMiddle) {
  ScrollStep step;
  EXPECT_EQ(step.PercentileOf(Text("Meier")), 50);
  EXPECT_EQ(step.ValueAt(80), "");
  EXPECT_EQ(step.WantsRange(), 1);
}

// The limits are given as a list gives them: the value of its first and of its last record.
struct RealCase {
  uint8_t flags;
  double first, last;
  double value;
  int percentile;
};

TEST(ScrollStepTest, TheRealStepIsLinearBetweenItsLimitsAndNeverAnswersZero) {
  const RealCase cases[] = {
      {0, 0, 19, 0, 1},      // the low end: 0 becomes 1
      {0, 0, 19, 19, 100},   // the high end
      {0, 0, 19, 9.5, 50},   // the middle
      {0, 7, 16, 10, 33},    // truncated, not rounded
      {0, 10, 20, 5, 1},     // below the range: stays at the low end
      {0, 10, 20, 25, 100},  // above it: at the high end
      {0, 16, 16, 3, 50},    // low equals high: the middle for every value
      // A descending list reads its highest value first: the thumb's top.
      {StepDescending, 20, 0, 20, 1},
      {StepDescending, 20, 0, 5, 75},
      {StepDescending, 20, 0, 0, 100},
  };
  for (const RealCase& c : cases) {
    RealStep step(c.flags);
    step.SetRange(Value::Real(c.first), Value::Real(c.last));
    EXPECT_EQ(step.PercentileOf(Value::Real(c.value)), c.percentile)
        << c.first << ".." << c.last << " value " << c.value << " flags " << int(c.flags);
  }
}

TEST(ScrollStepTest, TheRealStepsValueAtTheEndsAndTheMiddle) {
  struct Case {
    uint8_t flags;
    double first, last;
    int percentile;
    const char* value;
  } cases[] = {
      {0, 7, 16, 0, "7"},
      {0, 7, 16, 50, "11.5"},
      {0, 7, 16, 100, "16"},
      {StepDescending, 16, 7, 0, "16"},
      {StepDescending, 16, 7, 1, "15.91"},
      {StepDescending, 16, 7, 50, "11.5"},
      {StepDescending, 16, 7, 100, "7"},
  };
  for (const Case& c : cases) {
    RealStep step(c.flags);
    step.SetRange(Value::Real(c.first), Value::Real(c.last));
    EXPECT_EQ(step.ValueAt(static_cast<uint8_t>(c.percentile)), c.value)
        << c.percentile << " flags " << int(c.flags);
  }
}

TEST(ScrollStepTest, TheFixedTablesRunFromBlankToTheirLastEntry) {
  struct Case {
    uint8_t mode;
    int entry;
    const char* text;
  } cases[] = {
      {StepNameTable, 0, "   "},     {StepNameTable, 1, "ALB"},     {StepNameTable, 9, "BRA"},
      {StepNameTable, 95, "WEI"},    {StepNameTable, 99, "YOR"},    {StepAlphabetTable, 0, "  "},
      {StepAlphabetTable, 1, "AF"},  {StepAlphabetTable, 4, "B "},  {StepAlphabetTable, 65, "QN"},
      {StepAlphabetTable, 66, "R "}, {StepAlphabetTable, 97, "YT"}, {StepAlphabetTable, 99, "ZN"},
  };
  for (const Case& c : cases) {
    StringStep step(StepLetters, c.mode);
    EXPECT_EQ(step.Entry(c.entry), c.text) << int(c.mode) << " entry " << c.entry;
    EXPECT_EQ(step.WantsRange(), 0);
  }
  for (std::string_view table : {NameStepTable(), AlphabetStepTable()}) {
    size_t width = table.size() / StringStep::kEntries;
    ASSERT_EQ(table.size(), width * StringStep::kEntries);
    for (size_t i = 1; i < StringStep::kEntries; ++i)
      EXPECT_LT(table.substr((i - 1) * width, width), table.substr(i * width, width)) << i;
  }
}

TEST(ScrollStepTest, TheNameTablePlacesNames) {
  StringStep step(StepLetters, StepNameTable);
  struct Case {
    const char* name;
    int percentile;
  } cases[] = {
      {"Aaron", 1}, {"Albrecht", 2}, {"Meier", 73}, {"meier", 73}, {"Zander", 100}, {"", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(step.PercentileOf(Text(c.name)), c.percentile) << c.name;
  EXPECT_EQ(step.ValueAt(73), "MEI");
  EXPECT_EQ(step.ValueAt(0), "   ");
}

// Letters a case-insensitive key is ordered by: the base letters A..Z (Ä is an A there).
TEST(ScrollStepTest, TheRuntimeTableKnowsTheLettersOfACaseInsensitiveKey) {
  StringStep letters(StepLetters, StepRuntimeTable);
  EXPECT_EQ(letters.SORTCHARS, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");

  StringStep all(StepLetters | StepDigits | StepPunctuation | StepCaseSensitive, StepRuntimeTable);
  EXPECT_NE(all.SORTCHARS.find('a'), std::string::npos);
  EXPECT_NE(all.SORTCHARS.find('\xE4'), std::string::npos);
  EXPECT_NE(all.SORTCHARS.find('\xC4'), std::string::npos);
  EXPECT_NE(all.SORTCHARS.find('7'), std::string::npos);
  EXPECT_NE(all.SORTCHARS.find('\xA3'), std::string::npos);  // the pound sign
  EXPECT_EQ(all.SORTCHARS.front(), ' ');
  EXPECT_EQ(all.WantsRange(), 1);
}

TEST(ScrollStepTest, KeyToNumberFollowsTheListsOrderUmlautsIncluded) {
  StringStep step(StepLetters, StepRuntimeTable);
  const int64_t n = 26;
  struct Case {
    const char* key;
    int64_t number;
    const char* back;  // the key the number stands for
  } cases[] = {
      {"AAAA", 0, "AAAA"},
      {"AAAB", 1, "AAAB"},
      {"ABAA", n * n, "ABAA"},
      {"ZZZZ", n * n * n * n - 1, "ZZZZ"},
      // Ä is an A, without regard to case.
      {"\xC4RGE", ((0 * n + 17) * n + 6) * n + 4, "ARGE"},
      {"\xE4rge", ((0 * n + 17) * n + 6) * n + 4, "ARGE"},
      {"\xDF"
       "e",
       ((18 * n + 18) * n + 4) * n, "SSEA"},  // ß is ss
      {"stra", ((18 * n + 19) * n + 17) * n, "STRA"},
      // A digit is no letter of this step and a short key is padded: both count 0.
      {"A1", 0, "AAAA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(step.KeyToNumber(c.key), c.number) << c.key;
    EXPECT_EQ(step.NumberToKey(c.number), c.back) << c.key;
  }
  EXPECT_LT(step.KeyToNumber("\xC4RGE"), step.KeyToNumber("BACH"));
  EXPECT_EQ(step.KeyToNumber("STRA"), step.KeyToNumber("STR\xC4"));
}

struct RangeCase {
  const char* low;
  const char* high;
  const char* root;
  const char* first_entry;
  const char* last_entry;
};

TEST(ScrollStepTest, SetRangeTakesTheCommonBeginningAsRoot) {
  const RangeCase cases[] = {
      {"Adler", "Zeller", "", "ADLE", "YXVA"},       {"Meier", "Meyer", "Me", "IERA", "YAMG"},
      {"Meier     ", "MEYER", "Me", "IERA", "YAMG"},  // blanks clipped; case does not matter
      {"Me", "Meier", "Me", "AAAA", "ICLR"},          // a short low value is padded with A
      {"Meier", "Meier", "", "MEIE", "MEIE"},         // one value: every entry is its key
  };
  for (const RangeCase& c : cases) {
    StringStep step(StepLetters, StepRuntimeTable);
    step.SetRange(Text(c.low), Text(c.high));
    EXPECT_EQ(step.ROOT, c.root) << c.low << ".." << c.high;
    EXPECT_EQ(step.Entry(0), c.first_entry) << c.low << ".." << c.high;
    EXPECT_EQ(step.Entry(99), c.last_entry) << c.low << ".." << c.high;
  }
}

TEST(ScrollStepTest, AStringStepPlacesValuesAtTheEndsAndTheMiddle) {
  StringStep step(StepLetters, StepRuntimeTable);
  step.SetRange(Text("Adler"), Text("Zeller"));
  struct Case {
    const char* value;
    int percentile;
  } cases[] = {
      {"Adler", 1},                      // the lowest value: never 0
      {"Aaron", 1},                      // below the range
      {"Zeller", 100}, {"\xC4rger", 3},  // Ärger is an A, just after Adler
      {"Meier", 49},   {"meier", 49},
  };
  for (const Case& c : cases) EXPECT_EQ(step.PercentileOf(Text(c.value)), c.percentile) << c.value;
  EXPECT_EQ(step.ValueAt(0), "ADLE");
  EXPECT_EQ(step.ValueAt(50), "MKJM");
  EXPECT_EQ(step.ValueAt(100), "YXVA");
  EXPECT_EQ(step.PercentileOf(Text("\xC4rger")), step.PercentileOf(Text("Arger")));
  // Every thumb position finds its way back.
  for (int p = 1; p <= 100; ++p)
    EXPECT_EQ(step.PercentileOf(Text(step.ValueAt(static_cast<uint8_t>(p)))), p) << p;
}

TEST(ScrollStepTest, ADescendingStringStepRunsTheTableBackwards) {
  // The list gives its first value (the highest) and its last (the lowest).
  StringStep step(StepLetters | StepDescending, StepRuntimeTable);
  step.SetRange(Text("Zeller"), Text("Adler"));
  EXPECT_EQ(step.Entry(99), "ZELL");
  EXPECT_EQ(step.PercentileOf(Text("Zeller")), 1);
  EXPECT_EQ(step.PercentileOf(Text("Adler")), 100);
  EXPECT_EQ(step.ValueAt(1).substr(0, 1), "Y");
  EXPECT_EQ(step.ValueAt(100).substr(0, 1), "A");
  for (int p = 1; p < 100; ++p)
    EXPECT_EQ(step.PercentileOf(Text(step.ValueAt(static_cast<uint8_t>(p)))), p) << p;
}

TEST(ScrollStepTest, ValuesWithTheRootArePlacedByWhatFollowsIt) {
  StringStep step(StepLetters, StepRuntimeTable);
  step.SetRange(Text("Meier"), Text("Meyer"));
  EXPECT_EQ(step.PercentileOf(Text("Meier")), 1);
  EXPECT_EQ(step.PercentileOf(Text("Meyer")), 100);
  uint8_t mitte = step.PercentileOf(Text("Mendel"));
  EXPECT_GT(mitte, 1);
  EXPECT_LT(mitte, 100);
  EXPECT_EQ(step.ValueAt(mitte).substr(0, 2), "Me");
  step.ReleaseStep();
  EXPECT_TRUE(step.SORTCHARS.empty());
  EXPECT_TRUE(step.REF.empty());
}

}  // namespace
}  // namespace razazo
