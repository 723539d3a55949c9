#include "platform/encoding.h"

#include <gtest/gtest.h>

namespace razazo {
namespace {

TEST(Encoding, UmlautsRoundTripByteExactly) {
  std::string utf8 = "Änderungen verwerfen! Größe, Maß, Bücher: 12 €";
  std::string cp = Utf8ToCp1252(utf8);
  EXPECT_EQ(cp.size(), utf8.size() - 7);  // Ä, ö, ß, ß, ü save a byte each, € saves two
  EXPECT_EQ(static_cast<unsigned char>(cp[0]), 0xC4);
  EXPECT_EQ(static_cast<unsigned char>(cp.back()), 0x80);
  EXPECT_EQ(Cp1252ToUtf8(cp), utf8);
}

TEST(Encoding, EveryByteSurvivesTheWayThroughUtf8) {
  std::string all;
  for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Encoding, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  bool lossy = false;
  EXPECT_EQ(Utf8ToCp1252("a\xE2\x86\x92z", &lossy), "a?z");  // U+2192 arrow
  EXPECT_TRUE(lossy);
}

TEST(Encoding, UpperKnowsUmlauts) {
  EXPECT_EQ(Cp1252ToUtf8(Cp1252Upper(Utf8ToCp1252("müller straße äö"))), "MÜLLER STRAßE ÄÖ");
}

TEST(Encoding, EqualNoCaseIgnoresCaseOfUmlautsButNotLength) {
  struct Case {
    const char* a;  // UTF-8
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"aka:Kalkid", "AKA:KALKID", true}, {"Ärger", "äRGER", true}, {"ärger", "arger", false},
      {"KUND", "KUND1", false},           {"", "", true},           {"ß", "ß", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualNoCase(Utf8ToCp1252(c.a), Utf8ToCp1252(c.b)), c.equal) << c.a << " / " << c.b;
  }
}

TEST(Encoding, ClipAndTrim) {
  EXPECT_EQ(Clip("ab  "), "ab");
  EXPECT_EQ(Trim("  ab  "), "ab");
  EXPECT_EQ(Trim("    "), "");
}

}  // namespace
}  // namespace razazo
