/*
 * Checks FieldPairs and BufferedPairs: lists of left and right ValueRef pairs that are copied,
 * blanked and compared as a whole, with text, real, decimal and long values converted the way the
 * record's field types need. BufferedPairs also keeps one saved value per pair, typed like the
 * right side, which can be filled from either side, copied back to either side, or compared with
 * either side. Comparisons return 1 or 0 rather than a bool.
 */
#include "framework/data/field_pairs.h"

#include <gtest/gtest.h>

namespace razazo {
namespace {

// Kept static so the layout outlives every RecordBuffer built on it. It has a 10-character text, a
// decimal with 7 digits and 2 decimals, a real and a long, and no keys.
const RecordLayout& Layout() {
  static const RecordLayout layout("test", "TST",
                                   {{"NAME", decl::String(10)},
                                    {"AMOUNT", decl::Dec(7, 2)},
                                    {"QTY", decl::Real()},
                                    {"COUNT", decl::Long()}},
                                   {});
  return layout;
}

// Every operation on an empty list is a no-op, and an empty list compares as equal.
TEST(FieldPairs, EmptyListDoesNothingAndIsEqual) {
  FieldPairs plain;
  plain.RightFromLeft();
  plain.BlankLeft();
  EXPECT_EQ(plain.LeftEqualsRight(), 1);
  plain.ReleasePairs();  // never initialised: harmless
  plain.InitPairs();
  EXPECT_EQ(plain.LeftEqualsRight(), 1);

  BufferedPairs buffered;
  buffered.SaveLeft();
  buffered.RestoreRight();
  EXPECT_EQ(buffered.LeftEqualsSaved(), 1);
  EXPECT_EQ(buffered.RightEqualsSaved(), 1);
  buffered.ReleasePairs();
}

TEST(FieldPairs, StringAndNumberCopyWithTheRuntimesConversionBothWays) {
  RecordBuffer rec(Layout());
  rec.Clear();
  std::string text = "12.5";
  double real = 0;
  FieldPairs pairs;
  pairs.InitPairs();
  pairs.AppendPair(ValueRef::Of(text), ValueRef::FieldOf(rec, "QTY"));
  // Decimal to double goes through the field's two decimals, so "3.14159" arrives as 3.14.
  pairs.AppendPair(ValueRef::FieldOf(rec, "AMOUNT"), ValueRef::Of(real));
  rec.Set("AMOUNT", Value::Text("3.14159"));
  pairs.RightFromLeft();
  EXPECT_EQ(rec.GetReal("QTY"), 12.5);
  EXPECT_EQ(real, 3.14);  // the DECIMAL field held two decimals
  EXPECT_EQ(pairs.LeftEqualsRight(), 1);

  rec.SetReal("QTY", 7);
  real = 0.5;
  // Copying back writes the real 7 into the text as "7", and 0.5 into the decimal as 0.50.
  pairs.LeftFromRight();
  EXPECT_EQ(text, "7");
  EXPECT_EQ(rec.Get("AMOUNT").AsDecimal(), Decimal::Parse("0.5").value());

  // A text that spells no number compares as 0.
  text = "abc";
  rec.SetReal("QTY", 0);
  EXPECT_EQ(pairs.LeftEqualsRight(), 1);
  rec.SetReal("QTY", 1);
  // QTY 1 against "abc", which reads as 0, is unequal.
  EXPECT_EQ(pairs.LeftEqualsRight(), 0);
}

TEST(FieldPairs, BlankClearsByType) {
  RecordBuffer rec(Layout());
  rec.SetText("NAME", "Müller");
  rec.SetReal("COUNT", 9);
  std::string name = "x";
  int32_t count = 4;
  FieldPairs pairs;
  pairs.AppendPair(ValueRef::FieldOf(rec, "NAME"), ValueRef::Of(name));
  pairs.AppendPair(ValueRef::FieldOf(rec, "COUNT"), ValueRef::Of(count));
  // A text field is blanked to its full width in spaces, and a long field to 0.
  pairs.BlankLeft();
  EXPECT_EQ(rec.GetText("NAME"), std::string(10, ' '));
  EXPECT_EQ(rec.GetReal("COUNT"), 0);
  // On the right, a std::string becomes empty and an int32_t becomes 0.
  pairs.BlankRight();
  EXPECT_EQ(name, "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(pairs.LeftEqualsRight(), 1);  // blank text equals empty text
}

TEST(FieldPairs, BufferedPairsSaveRestoreAndCompare) {
  RecordBuffer rec(Layout());
  rec.Clear();
  std::string limit = "Zebra";
  BufferedPairs pairs;
  pairs.InitPairs();
  pairs.AppendPair(ValueRef::Of(limit), ValueRef::FieldOf(rec, "NAME"));
  // The saved buffer starts blank, the same as the cleared field.
  EXPECT_EQ(pairs.RightEqualsSaved(), 1);  // the buffer starts blank, like the field

  pairs.SaveLeft();
  EXPECT_EQ(pairs.LeftEqualsSaved(), 1);
  // The buffer now holds "Zebra" while the field is still blank.
  EXPECT_EQ(pairs.RightEqualsSaved(), 0);
  pairs.RestoreRight();
  // The field pads the restored text to its 10 characters.
  EXPECT_EQ(rec.GetText("NAME"), "Zebra     ");

  rec.SetText("NAME", "\xC4pfel");
  pairs.SaveRight();
  limit = "other";
  pairs.RestoreLeft();
  // The buffer took the field's padded value, so the restored string keeps the trailing spaces.
  EXPECT_EQ(limit, "\xC4pfel     ");
  EXPECT_EQ(pairs.LeftEqualsSaved(), 1);
}

// The saved value has the right side's type, so "a text longer than ten" is kept as its first 10
// characters and 2.345 as the decimal 2.35.
TEST(FieldPairs, BufferTakesTheTypeOfTheRightSide) {
  RecordBuffer rec(Layout());
  rec.Clear();
  std::string long_text = "a text longer than ten";
  double real = 2.345;
  BufferedPairs pairs;
  pairs.AppendPair(ValueRef::Of(long_text), ValueRef::FieldOf(rec, "NAME"));
  pairs.AppendPair(ValueRef::Of(real), ValueRef::FieldOf(rec, "AMOUNT"));
  pairs.SaveLeft();
  // Saved as the fields would hold them: cut to 10 characters, rounded to 2 decimals.
  EXPECT_EQ(pairs.LeftEqualsSaved(), 0);
  pairs.RestoreRight();
  EXPECT_EQ(rec.GetText("NAME"), "a text lon");
  EXPECT_EQ(rec.Get("AMOUNT").AsDecimal(), Decimal::Parse("2.35").value());
  EXPECT_EQ(pairs.RightEqualsSaved(), 1);
}

}  // namespace
}  // namespace razazo
