/*
 * Checks how a record layout places its fields end to end in bytes and how a RecordBuffer
 * converts, truncates, pads, rounds and packs the values written into it. Sample declares one
 * field of each kind and one key over NAME and COUNT, and every test reads its fields by name.
 */
#include "platform/record.h"

#include <gtest/gtest.h>

namespace razazo {
namespace {

using namespace decl;

// Built once and shared by all tests, so every RecordBuffer here is created over the same layout.
const RecordLayout& Sample() {
  static const RecordLayout layout("probe", "PRB",
                                   {{"NAME", String(10)},
                                    {"PRICE", Dec(7, 2)},
                                    {"BIG", Dec(9, 2)},
                                    {"RATE", Real()},
                                    {"HEIGHT", SReal()},
                                    {"COUNT", Long()},
                                    {"DAY", Date()},
                                    {"TAG", CString(5)}},
                                   {{"KeyName", {"NAME", "COUNT"}}});
  return layout;
}

TEST(RecordLayout, OffsetsFollowDeclarationWithoutGaps) {
  const RecordLayout& l = Sample();
  // Seven digits and a sign nibble fill the 4 bytes of PRICE, nine digits and the sign the 5 of
  // BIG; NAME's 10 bytes put PRICE at offset 10, and the fields add up to 44 bytes.
  EXPECT_EQ(l.fields()[1].offset, 10);
  EXPECT_EQ(l.fields()[1].bytes, 4);
  EXPECT_EQ(l.fields()[2].bytes, 5);
  EXPECT_EQ(l.size(), 10 + 4 + 5 + 8 + 4 + 4 + 4 + 5);
  // Names are looked up with their prefix and without regard to case, so a wrong prefix gives -1.
  EXPECT_EQ(l.FieldIndex("PRB:rate"), 3);
  EXPECT_EQ(l.FieldIndex("XYZ:RATE"), -1);
  EXPECT_EQ(l.keys()[0].label, "PRB:KeyName");
  // Key components are field indexes: NAME is field 0 and COUNT field 5.
  EXPECT_EQ(l.keys()[0].components, (std::vector<int>{0, 5}));
}

TEST(RecordBuffer, ClearSetsBlanksAndZeros) {
  RecordBuffer r(Sample());
  r.SetText("NAME", "abc");
  r.SetReal("RATE", 3);
  r.Clear();
  EXPECT_EQ(r.GetText("NAME"), std::string(10, ' '));
  EXPECT_EQ(r.GetReal("RATE"), 0);
  EXPECT_EQ(r.GetReal("PRICE"), 0);
}

TEST(RecordBuffer, AssignmentConvertsToTheFieldType) {
  RecordBuffer r(Sample());
  // Too long text is cut to the field's 10 bytes, shorter text is padded with blanks, as the 12.5
  // case shows; TAG keeps 4 characters of its 5 bytes, and SReal keeps only float precision.
  r.SetText("NAME", "a name that is too long");
  EXPECT_EQ(r.GetText("NAME"), "a name tha");
  r.SetReal("HEIGHT", 1.4);
  EXPECT_EQ(r.GetReal("HEIGHT"), static_cast<double>(1.4f));
  EXPECT_NE(r.GetReal("HEIGHT"), 1.4);
  r.Set("COUNT", Value::Text("42"));
  EXPECT_EQ(r.Get("COUNT").AsLong(), 42);
  r.SetText("TAG", "abcdefgh");
  EXPECT_EQ(r.GetText("TAG"), "abcd");
  r.Set("NAME", Value::Real(12.5));
  EXPECT_EQ(r.GetText("NAME"), "12.5      ");
}

TEST(RecordBuffer, DecimalsArePackedAndRounded) {
  RecordBuffer r(Sample());
  // -12345.675 is rounded half away from zero to -12345.68 before it is packed.
  ASSERT_TRUE(r.Set("PRICE", Value::Real(-12345.675)));
  EXPECT_EQ(r.Get("PRICE").AsText(), "-12345.68");
  const uint8_t* p = r.bytes().data() + 10;
  EXPECT_EQ(p[0], 0xD1);  // sign nibble, then 1234568
  EXPECT_EQ(p[1], 0x23);
  EXPECT_EQ(p[2], 0x45);
  EXPECT_EQ(p[3], 0x68);
  ASSERT_TRUE(r.Set("BIG", Value::Text("9999999.99")));
  EXPECT_EQ(r.Get("BIG").AsText(), "9999999.99");
  // A value that does not fit makes Set return false and leaves the field unchanged.
  EXPECT_FALSE(r.Set("PRICE", Value::Real(100000)));  // 7 digits hold at most 99999.99
  EXPECT_EQ(r.Get("PRICE").AsText(), "-12345.68");
}

}  // namespace
}  // namespace razazo
