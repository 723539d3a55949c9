/*
 * Covers how values turn into text, how they convert and compare across text and numbers, and how
 * calendar dates map to day numbers and back. Cases are table-driven where many inputs share one
 * check.
 */
#include "platform/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/datetime.h"

namespace razazo {
namespace {

TEST(RealText, PlainFormWithoutTrailingZerosOrExponent) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {{19.63495625, "19.63495625"},
               {0.1 + 0.2, "0.3"},
               {24, "24"},
               {4, "4"},
               {10.5, "10.5"},
               {7.25, "7.25"},
               {-3.5, "-3.5"},
               {0, "0"},
               {1e20, "100000000000000000000"},
               {0.000001, "0.000001"},
               {1.0 / 3.0, "0.333333333333333"},
               {-0.0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(RealText(c.in), c.out) << c.in;
  EXPECT_EQ(RealText(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(RealText(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(RealText(std::nan("")), "nan");
}

TEST(Value, RuntimeConversionsBetweenTextAndNumber) {
  // Blanks around a number are ignored, text that is no number converts to 0, and AsLong cuts
  // toward zero, so 2.9 gives 2, -2.9 gives -2 and NaN gives 0.
  EXPECT_EQ(Value::Text(" 12.5 ").AsReal(), 12.5);
  EXPECT_EQ(Value::Text("abc").AsReal(), 0);
  EXPECT_EQ(Value::Real(2.9).AsLong(), 2);
  EXPECT_EQ(Value::Real(-2.9).AsLong(), -2);
  EXPECT_EQ(Value::Real(std::nan("")).AsLong(), 0);
  EXPECT_EQ(Value::Real(2.5).AsText(), "2.5");
  EXPECT_EQ(Value::Dec(*Decimal::Parse("12.50")).AsText(), "12.5");
  EXPECT_EQ(Value::Real(2.675).AsDecimal().ToString(), "2.675");
}

TEST(Value, CompareTextsBlankPaddedAndNumbersNumerically) {
  // Texts compare character by character after blank padding, so "9" sorts after "10"; as soon as
  // one side is a number, both are compared as numbers.
  EXPECT_EQ(Compare(Value::Text("ab"), Value::Text("ab   ")), 0);
  EXPECT_LT(Compare(Value::Text("ab"), Value::Text("abc")), 0);
  EXPECT_GT(Compare(Value::Text("9"), Value::Text("10")), 0);
  EXPECT_LT(Compare(Value::Real(9), Value::Text("10")), 0);  // mixed: numerically
  EXPECT_EQ(Compare(Value::Dec(*Decimal::Parse("0.1")), Value::Real(0.1)), 0);
  EXPECT_EQ(Compare(Value::Long(3), Value::Real(3.0)), 0);
}

TEST(Dates, DayNumbersAndCalendar) {
  // A date before the first valid year or one that does not exist, such as 29 February 2023, gives
  // 0.
  EXPECT_EQ(DateFromYmd(1800, 12, 29), 0);  // before the first valid year
  EXPECT_EQ(DateFromYmd(1801, 1, 1), 4);
  EXPECT_EQ(DateFromYmd(2000, 1, 1), 72687);
  EXPECT_EQ(DateFromYmd(2023, 2, 29), 0);
  EXPECT_EQ(DateFromYmd(2024, 2, 29), DateFromYmd(2024, 3, 1) - 1);
  YearMonthDay ymd = YmdFromDate(DateFromYmd(2026, 12, 12));
  EXPECT_EQ(ymd.year, 2026);
  EXPECT_EQ(ymd.month, 12);
  EXPECT_EQ(ymd.day, 12);
  // Day of the week counts from Sunday as 0.
  EXPECT_EQ(DayOfWeek(DateFromYmd(2026, 12, 13)), 0);  // a Sunday
}

}  // namespace
}  // namespace razazo
