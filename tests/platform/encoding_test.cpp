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

// The German dictionary order of keys: folded as DIN 5007 (variant 1) does, and a key text that
// keeps texts apart which differ in more than case.
TEST(Encoding, KeyTextsFoldUmlautsAndKeepTextsThatDifferBeyondCaseApart) {
  struct Case {
    const char* utf8;
    const char* folded;
  } cases[] = {
      {"Äpfel", "APFEL"}, {"äpfel", "APFEL"}, {"Straße", "STRASSE"}, {"Öl", "OL"},
      {"über", "UBER"},   {"Crème", "CREME"}, {"Œuvre", "OEUVRE"},   {"Ærø", "AERO"},
      {"Zwerg", "ZWERG"}, {"", ""},           {"1,5 m²", "1,5 M²"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cp1252ToUtf8(Cp1252Fold(Utf8ToCp1252(c.utf8))), c.folded) << c.utf8;

  auto key = [](const char* utf8) { return Cp1252KeyText(Utf8ToCp1252(utf8)); };
  // Equal key texts exactly when the upper-cased texts are equal.
  EXPECT_EQ(key("äpfel"), key("ÄPFEL"));
  EXPECT_NE(key("Äpfel"), key("Apfel"));
  EXPECT_EQ(key("Apfel"), "APFEL");  // nothing added where folding changed only the case
  // Ordered as a German reader looks them up.
  const char* const order[] = {"Apfel",  "Äpfel",  "Apfelbaum", "Ofen", "Öl",   "Strasse",
                               "Straße", "Strauß", "Übel",      "Uhr",  "Zwerg"};
  for (size_t i = 0; i + 1 < std::size(order); ++i)
    EXPECT_LT(key(order[i]), key(order[i + 1])) << order[i] << " < " << order[i + 1];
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
