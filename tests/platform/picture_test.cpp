/*
 * Checks how a Picture code turns values into fixed-width text and reads typed text back into
 * values. Picture::Parse yields an object that tests as false for a bad code; Format, width() and
 * the shape getters are then read from it, and ParsePictureInput or ParseInput return a
 * PictureInput carrying a status and a value. The last test chains them: Format, then ParseInput
 * on the shown text, then Format again.
 */
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/datetime.h"

namespace razazo {
namespace {

// One row of the format table: the exact text expected includes every leading and trailing space.
struct FormatCase {
  const char* picture;
  Value value;
  const char* shown;
};

TEST(Picture, FormatsEveryPictureOfTheForms) {
  // NaN and the infinities stand for results such as a division by zero, which must come out as
  // words aligned like numbers.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const FormatCase cases[] = {
      // Money in lists: '.' groups thousands, decimal comma, right-aligned in its width.
      {"n10.`2", Value::Real(1234.5), "  1.234,50"},
      {"@n10.`2", Value::Real(1234.5), "  1.234,50"},
      {"n10.`2", Value::Real(0), "      0,00"},
      {"n10.`2", Value::Real(-1234.5), " -1.234,50"},
      {"n10.`2", Value::Real(2.675), "      2,68"},   // half away from zero, not binary 2.67499
      {"n10.`2", Value::Real(-0.004), "      0,00"},  // no "-0,00"
      {"n10.`2", Value::Real(12345678.9), "##########"},
      {"n12.`2", Value::Real(1234567.891), "1.234.567,89"},
      {"N10.`2", Value::Dec(*Decimal::Parse("99.995")), "    100,00"},
      {"n10.", Value::Real(1234567), " 1.234.567"},
      {"n10.", Value::Real(2.5), "         3"},
      {"n12.`4", Value::Real(0.0699999), "      0,0700"},
      {"n11.`3", Value::Real(2.398), "      2,398"},
      {"n12.`5", Value::Real(19.63495625), "    19,63496"},
      {"n4.`1", Value::Real(1.4f), " 1,4"},
      {"n2", Value::Real(16), "16"},
      {"N2", Value::Real(7), " 7"},
      {"n2", Value::Real(100), "##"},
      {"n3", Value::Long(42), " 42"},
      {"n4", Value::Text("12"), "  12"},
      {"n5", Value::Real(-12.6), "  -13"},
      // Amounts on the print-outs: a literal behind the digits, blank when zero.
      {"N11.`2~ EUR~B", Value::Real(12.5), "      12,50 EUR"},
      {"N11.`2~ EUR~B", Value::Real(12345.5), "  12.345,50 EUR"},  // the literal comes on top
      {"N11.`2~ EUR~B", Value::Real(0), "               "},
      {"N11.`2~ EUR~B", Value::Real(1234567.5), "###############"},
      {"N14.`2~ EUR~B", Value::Real(1234567.5), "  1.234.567,50 EUR"},
      {"n10.2", Value::Real(3.14159), "      3.14"},
      {"n8.2-", Value::Real(-5), "   5.00-"},
      {"n8.2-", Value::Real(5), "   5.00 "},
      {"n(8.2)", Value::Real(-5), "  (5.00)"},
      {"n08", Value::Real(42), "00000042"},
      {"n*8.`2", Value::Real(42), "***42,00"},
      {"n~EUR ~8.`2", Value::Real(3), "EUR     3,00"},
      // A division by zero in a calculation is shown as such, not as a number.
      {"n10.`2", Value::Real(inf), "       inf"},
      {"n10.`2", Value::Real(-inf), "      -inf"},
      {"n10.`2", Value::Real(nan), "       nan"},
      {"n2", Value::Real(-inf), "##"},
      // Texts are cut or padded to their width.
      {"s20", Value::Text("Rund 5cm durchm"), "Rund 5cm durchm     "},
      {"S5", Value::Text("Stuttgart"), "Stutt"},
      {"s7", Value::Real(12.5), "12.5   "},
      // Dates: the German short date; no date is blank.
      {"d17", Value::Long(DateFromYmd(2026, 3, 7)), "07.03.2026"},
      {"d17", Value::Long(0), "          "},
      {"d6", Value::Long(DateFromYmd(1999, 12, 31)), "31/12/1999"},
      // Patterns: the page number of the lists.
      {"pPage <<<#p", Value::Long(3), "Page    3"},
      {"pPage <<<#p", Value::Long(1204), "Page 1204"},
      {"pPage <<<#p", Value::Long(0), "Page    0"},
      {"pPage <<<#p", Value::Long(12345), "#########"},
  };
  // Every code in the table must parse, so a failing row points at Format and not at Parse.
  for (const auto& c : cases) {
    auto p = Picture::Parse(c.picture);
    ASSERT_TRUE(p) << c.picture;
    EXPECT_EQ(p->Format(c.value), c.shown) << c.picture << " of " << c.value.AsText();
    // Every result has exactly width() characters, including the '#' fill and the blank-when-zero
    // case; for "N11.`2~ EUR~B" that is 11 for the number plus 4 for " EUR", giving 15.
    EXPECT_EQ(static_cast<int>(p->Format(c.value).size()), p->width()) << c.picture;
  }
}

TEST(Picture, TellsEntryFieldsItsShape) {
  // Shape of a field as an entry widget reads it; a separator of 0 means the picture has none.
  struct Shape {
    const char* picture;
    Picture::Kind kind;
    int width;
    int decimals;
    char grouping;
    char decimal_separator;
    bool blank;
  };
  // Going by these rows, "n10.`2" groups with '.' and marks decimals with ','. "n10." groups but
  // has no decimals, and "n10.2" has no grouping and a decimal '.'. For "d17" the width is the 10
  // characters of the shown date.
  const Shape shapes[] = {
      {"n10.`2", Picture::Kind::kNumber, 10, 2, '.', ',', false},
      {"n4.`1", Picture::Kind::kNumber, 4, 1, '.', ',', false},
      {"n10.", Picture::Kind::kNumber, 10, 0, '.', 0, false},
      {"N11.`2~ EUR~B", Picture::Kind::kNumber, 15, 2, '.', ',', true},
      {"n10.2", Picture::Kind::kNumber, 10, 2, 0, '.', false},
      {"N2", Picture::Kind::kNumber, 2, 0, 0, 0, false},
      {"S50", Picture::Kind::kText, 50, 0, 0, 0, false},
      {"d17", Picture::Kind::kDate, 10, 0, 0, 0, false},
  };
  for (const auto& s : shapes) {
    auto p = Picture::Parse(s.picture);
    ASSERT_TRUE(p) << s.picture;
    EXPECT_EQ(p->kind(), s.kind) << s.picture;
    EXPECT_EQ(p->width(), s.width) << s.picture;
    EXPECT_EQ(p->decimals(), s.decimals) << s.picture;
    EXPECT_EQ(p->grouping(), s.grouping) << s.picture;
    EXPECT_EQ(p->decimal_separator(), s.decimal_separator) << s.picture;
    EXPECT_EQ(p->blank_when_zero(), s.blank) << s.picture;
  }
  // The suffix is the text between the tildes, without them.
  EXPECT_EQ(Picture::Parse("N11.`2~ EUR~B")->suffix(), " EUR");
}

TEST(Picture, RefusesCodesThatAreNoPicture) {
  // Each code here must be refused; the list includes a missing width, a bad date code, an
  // unclosed bracket or suffix, and text left after a valid picture.
  for (const char* code : {"", "@", "x10", "n", "n.`2", "s", "s-3", "d99", "n10`", "n10.`2~ EUR",
                           "n(8.2", "n10.`2Bx", "pp", "p<p x"}) {
    EXPECT_FALSE(Picture::Parse(code)) << code;
  }
  // With a code that does not parse, FormatPicture falls back to the value's plain text.
  EXPECT_EQ(FormatPicture(Value::Real(2.5), "no picture"), "2.5");
}

struct InputCase {
  const char* picture;
  const char* typed;
  PictureInputStatus status;
  // Only compared when the expected status is kOk.
  const char* value;  // plain text of the value read
};

TEST(Picture, ReadsWhatAGermanUserTypes) {
  using S = PictureInputStatus;
  // A '.' is read by where it can stand. In "1.234,5" and "1.234" it groups thousands, but in
  // "1234.5" and "0.25" it cannot, so it marks the decimals. A kTooLarge row is a number the field
  // cannot show, e.g. 99999999 would be shown as "99.999.999,00", 13 characters against a width of
  // 10.
  const InputCase cases[] = {
      {"n10.`2", "1.234,5", S::kOk, "1234.5"},
      {"n10.`2", "1234,5", S::kOk, "1234.5"},
      {"n10.`2", "1234.5", S::kOk, "1234.5"},  // a '.' that cannot group is the decimal mark
      {"n10.`2", "0.25", S::kOk, "0.25"},
      {"n10.`2", "1.234", S::kOk, "1234"},  // shown that way for 1234, so read back as 1234
      {"n10.`2", "12.345.678", S::kTooLarge, ""},
      {"n12.`2", "1.234.567", S::kOk, "1234567"},
      {"n10.`2", "  -12,5 ", S::kOk, "-12.5"},
      {"n10.`2", "12,5-", S::kOk, "-12.5"},
      {"n10.`2", ",5", S::kOk, "0.5"},
      {"n10.`2", "", S::kOk, "0"},
      {"n10.`2", "   ", S::kOk, "0"},
      {"n10.`2", "1,235", S::kOk, "1.24"},  // rounded to what the field shows
      {"n10.`2", "1.23,4", S::kInvalid, ""},
      {"n10.`2", "1,2,3", S::kInvalid, ""},
      {"n10.`2", "1.2.3", S::kInvalid, ""},
      {"n10.`2", "12a", S::kInvalid, ""},
      {"n10.`2", "1e3", S::kInvalid, ""},
      {"n10.`2", "-", S::kInvalid, ""},
      {"n10.`2", ",", S::kInvalid, ""},
      {"n10.`2", "--5", S::kInvalid, ""},
      {"n10.`2", "1 234", S::kInvalid, ""},
      {"n10.`2", "99999999", S::kTooLarge, ""},
      {"N11.`2~ EUR~B", "12,50 EUR", S::kOk, "12.5"},
      {"N11.`2~ EUR~B", "12,50", S::kOk, "12.5"},
      {"n4.`1", "1,4", S::kOk, "1.4"},
      {"n4.`1", "1.4", S::kOk, "1.4"},
      {"n2", "16", S::kOk, "16"},
      {"n2", "7,6", S::kOk, "8"},
      {"n2", "100", S::kTooLarge, ""},
      {"n10.2", "1.234", S::kOk, "1.23"},  // a decimal-point picture reads '.' as decimals
      {"n10.2", "1,5", S::kOk, "1.5"},
      {"n10,.2", "1,234.5", S::kOk, "1234.5"},
      {"s5", "Ulm  ", S::kOk, "Ulm"},
      {"s5", "Stuttgart", S::kTooLarge, ""},
      {"pPage <<<#p", "12", S::kOk, "12"},
      {"pPage <<<#p", "x", S::kInvalid, ""},
      {"p####################p", "99999999999999999999", S::kTooLarge, ""},
  };
  for (const auto& c : cases) {
    PictureInput in = ParsePictureInput(c.typed, c.picture);
    EXPECT_EQ(in.status, c.status) << c.picture << " <- '" << c.typed << "'";
    // The value is compared only when both sides say ok, so a wrong status does not also report a
    // meaningless value.
    if (c.status == S::kOk && in.ok()) {
      EXPECT_EQ(in.value.AsText(), c.value) << c.picture << " <- '" << c.typed << "'";
    }
  }
}

TEST(Picture, ReadsGermanDates) {
  using S = PictureInputStatus;
  struct DateCase {
    const char* typed;
    S status;
    int32_t date;
  };
  // A two-digit year "26" is expected as 2026, and 29 February passes only in the leap year 2024.
  // Empty input gives 0, which Format shows as a blank date.
  const DateCase cases[] = {
      {"07.03.2026", S::kOk, DateFromYmd(2026, 3, 7)},
      {"7.3.2026", S::kOk, DateFromYmd(2026, 3, 7)},
      {"7.3.26", S::kOk, DateFromYmd(2026, 3, 7)},
      {"", S::kOk, 0},
      {"29.02.2024", S::kOk, DateFromYmd(2024, 2, 29)},
      {"29.02.2026", S::kInvalid, 0},
      {"31.13.2026", S::kInvalid, 0},
      {"7.3", S::kInvalid, 0},
      {"7.3.202", S::kInvalid, 0},
      {"heute", S::kInvalid, 0},
  };
  auto p = Picture::Parse("d17");
  ASSERT_TRUE(p);
  for (const auto& c : cases) {
    // Member ParseInput on an already parsed picture, where the test above passes the code as text
    // to ParsePictureInput.
    PictureInput in = p->ParseInput(c.typed);
    EXPECT_EQ(in.status, c.status) << c.typed;
    if (in.ok()) {
      EXPECT_EQ(in.value.AsLong(), c.date) << c.typed;
    }
  }
}

TEST(Picture, WhatIsShownReadsBackToTheSameValue) {
  // The shown texts are compared rather than the values, because reading back keeps only what was
  // shown. With "n10.", 1.4 shows as "1", reads back as 1 and shows as "1" again.
  for (const char* code : {"n10.`2", "n12.`4", "N11.`2~ EUR~B", "n10.", "n4.`1", "n10.2"}) {
    auto p = Picture::Parse(code);
    ASSERT_TRUE(p);
    for (double v : {0.0, 1.4, 12.5, 999.99, 1234.5, -87.25, 1000.0, 123456.0}) {
      std::string shown = p->Format(Value::Real(v));
      // A text filled with '#' carries no number to read back, so it is skipped.
      if (shown.find('#') != std::string::npos) continue;
      PictureInput back = p->ParseInput(shown);
      ASSERT_TRUE(back.ok()) << code << " '" << shown << "'";
      EXPECT_EQ(p->Format(back.value), shown) << code;
    }
  }
}

}  // namespace
}  // namespace razazo
