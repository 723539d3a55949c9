/*
 * Checks the rounding helper DRound against a table of values and step sizes, and checks the
 * Decimal type's parsing, base-ten arithmetic and fixed-point formatting.
 */
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace razazo {
namespace {

struct RoundCase {
  double value;
  double step;
  double expected;
};

class DRoundTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(DRoundTest, RoundsHalfAwayFromZeroAtFifteenDigits) {
  const RoundCase& c = GetParam();
  EXPECT_EQ(DRound(c.value, c.step), c.expected) << c.value << " to " << c.step;
}

// Each case rounds value to a multiple of step. 2.675 is stored just below 2.675 yet must give
// 2.68. 0.0005 and -0.0005 both go away from zero, and 1.0049999 stays below the half and gives
// 1.0.
INSTANTIATE_TEST_SUITE_P(
    Table, DRoundTest,
    ::testing::Values(RoundCase{2.675, 0.01, 2.68},  // binary 2.67499..
                      RoundCase{-2.675, 0.01, -2.68}, RoundCase{33.33333333333333, 0.001, 33.333},
                      RoundCase{0.0005, 0.001, 0.001}, RoundCase{-0.0005, 0.001, -0.001},
                      RoundCase{1.0049999, 0.01, 1.0}, RoundCase{0.2, 0.001, 0.2},
                      RoundCase{1234567.125, 0.01, 1234567.13}, RoundCase{0, 0.01, 0}));

TEST(DRound, NotANumberAndInfinityPassThrough) {
  // NaN never compares equal to itself, so isnan checks it instead of EXPECT_EQ.
  EXPECT_TRUE(std::isnan(DRound(std::nan(""), 0.01)));
  EXPECT_EQ(DRound(std::numeric_limits<double>::infinity(), 0.01),
            std::numeric_limits<double>::infinity());
}

TEST(Decimal, ArithmeticIsExactInBaseTen) {
  Decimal a = *Decimal::Parse("0.1"), b = *Decimal::Parse("0.2");
  EXPECT_EQ((a + b).ToString(), "0.3");
  EXPECT_EQ((*Decimal::Parse("100") / Decimal(3)).RoundToDecimals(3).ToString(), "33.333");
  EXPECT_EQ((Decimal(7) * *Decimal::Parse("1.5")).ToString(), "10.5");
  EXPECT_EQ((Decimal(5) - Decimal(8)).ToString(), "-3");
  // Division by zero yields zero rather than an error.
  EXPECT_EQ((Decimal(1) / Decimal(0)).ToString(), "0");
}

TEST(Decimal, ParseRefusesWhatIsNoNumber) {
  for (const char* bad : {"", " ", "abc", "1.2.3", "--1", "1e", "1,5", "."})
    EXPECT_FALSE(Decimal::Parse(bad).has_value()) << bad;
  // Blanks around the number are accepted, and ToString drops the trailing zero of 12.50.
  EXPECT_EQ(Decimal::Parse(" -12.50 ")->ToString(), "-12.5");
  EXPECT_EQ(Decimal::Parse("1e3")->ToString(), "1000");
}

TEST(Decimal, ToFixedRoundsAndPads) {
  EXPECT_EQ(Decimal::FromReal(2.675).ToFixed(2), "2.68");
  EXPECT_EQ(Decimal::FromReal(1234.5).ToFixed(2), "1234.50");
  // -0.001 rounds to zero at two places and prints without a minus sign.
  EXPECT_EQ(Decimal::FromReal(-0.001).ToFixed(2), "0.00");
}

}  // namespace
}  // namespace razazo
