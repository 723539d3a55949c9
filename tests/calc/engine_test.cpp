/*
 * Tests for the calculation engine. Calculate fills a record's derived fields from its inputs, for
 * the standalone calculation or for an order position. It stops with a focus field when a required
 * input is missing, and warns without stopping when something is only advisable, with every hint
 * going through the message presenter that the fixture records. Job sets real fields on a cleared
 * record, and JobCosting builds a job whose whole cost comes from EFRK3, so profit and rounding
 * can be checked on round numbers. The partial recomputations of order area, outside cost and
 * label area are checked on their own, and a final test interleaves two calculations on the test
 * driver's threads.
 */
#include "calc/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "tests/support/test_driver.h"

namespace razazo {
namespace {

using Inputs = std::map<std::string, double>;

// `shown` is declared before `guard`, so it is built first and destroyed last, and the guard never
// outlives the presenter it installs.
class EngineTest : public ::testing::Test {
 protected:
  // Clear runs first, so every field not named is zero, which the engine reads as not entered.
  RecordBuffer Job(const Inputs& inputs, const RecordLayout& layout = KalkLayout()) {
    RecordBuffer r(layout);
    r.Clear();
    for (const auto& [name, v] : inputs) r.SetReal(name, v);
    return r;
  }
  // A job whose total cost S is exactly `cost`: no resin price, no wage, outside cost only.
  RecordBuffer JobCosting(double cost, double pieces, const Inputs& more = {}) {
    Inputs in = {{"DOMH", 1.4}, {"FLSUR", 1000}, {"MLSUR", 1000}, {"CMSUR", 1},
                 {"ETK", 2},    {"EST", pieces}, {"ADZ", 1},      {"EFRK3", cost}};
    for (const auto& [k, v] : more) in[k] = v;
    return Job(in);
  }
  double R(const RecordBuffer& r, const char* name) { return r.GetReal(name); }
  std::string T(const RecordBuffer& r, const char* name) {
    return std::string(Clip(r.GetText(name)));
  }

  RecordingPresenter shown;
  ScopedMessagePresenter guard{shown};
};

// Traced through: EFL 4 × 6 = 24, AFL 24 × 100 = 2400, ADZM 2 h × 60 = 120, ALK 20 × 2 = 40, DOKO
// 2 × (20 + 5) = 50. ASKG is 2400 / (1000 / 1.4) = 3.36 and ASK 3.36 × 50 = 168. FSTP is (168 +
// 50) / 100 = 2.18, GEEU 10 % of that = 0.218, KSTP 2.398, and ABG 0.218 × 100 = 21.8.
TEST_F(EngineTest, PricesARectangularLabelJob) {
  RecordBuffer r = Job({{"ETL", 4},
                        {"ETB", 6},
                        {"ETK", 3},
                        {"EST", 100},
                        {"DOMH", 1.4},
                        {"FLSUR", 1000},
                        {"MLSUR", 1000},
                        {"CMSUR", 1},
                        {"SURP", 50},
                        {"ADZ", 2},
                        {"LOHN", 20},
                        {"BFK", 5},
                        {"GEW", 10}});
  CalcResult res = Calculate(r, CalcVariant::kStandalone);
  EXPECT_FALSE(res.stopped);
  EXPECT_EQ(res.focus, "");
  EXPECT_TRUE(shown.shown.empty());

  EXPECT_EQ(R(r, "EFL"), 24);
  EXPECT_EQ(R(r, "ETK"), 0);  // length and width win over the diameter
  EXPECT_EQ(R(r, "AFL"), 2400);
  EXPECT_EQ(R(r, "ADZM"), 120);
  EXPECT_EQ(R(r, "ALK"), 40);
  EXPECT_EQ(R(r, "DOKO"), 50);
  // The tolerance is needed because DOMH is read back as a four-byte value, so 1.4 is not exact.
  EXPECT_NEAR(R(r, "ASK"), 168, 1e-4);
  EXPECT_NEAR(R(r, "ASKG"), 3.36, 1e-6);
  EXPECT_EQ(R(r, "FSTP"), 2.18);
  EXPECT_EQ(R(r, "FGESP"), 2.18 * 100);
  EXPECT_EQ(R(r, "GEEU"), 0.218);
  EXPECT_DOUBLE_EQ(R(r, "KSTP"), 2.398);
  EXPECT_DOUBLE_EQ(R(r, "KGESP"), 239.8);
  EXPECT_NEAR(R(r, "ABG"), 21.8, 1e-9);
  EXPECT_EQ(T(r, "KALKBEZ"), "Recht. 4 x 6 cm");
}

// With DOMH 1.4, FLDH and MLDH are 1000 divided by the stored height. ECMP and EMLP are SURP 50
// divided by those values, and FLNDH is FLDH times CMSUR 1.
TEST_F(EngineTest, ResinValuesUseTheDomeHeightAsStoredInItsFourByteField) {
  RecordBuffer r = JobCosting(100, 10, {{"SURP", 50}});
  Calculate(r, CalcVariant::kStandalone);
  const double domh = static_cast<double>(1.4f);  // not 1.4
  EXPECT_EQ(R(r, "FLDH"), 1000 / domh);
  EXPECT_EQ(R(r, "MLDH"), 1000 / domh);
  EXPECT_EQ(R(r, "FLNDH"), 1000 / domh * 1);
  EXPECT_EQ(R(r, "ECMP"), 50 / (1000 / domh));
  EXPECT_EQ(R(r, "EMLP"), 50 / (1000 / domh));
  EXPECT_NE(R(r, "FLDH"), 1000 / 1.4);
}

// Both rows cut at 20 characters: "Recht. 10.5 x 7.25 cm" has 21 and loses its final m, and the
// last case ends in the space before "cm". Numbers print without trailing zeros or exponent, as
// 0.1 and 100000 show.
TEST_F(EngineTest, DesignationFollowsTheShape) {
  struct Case {
    double etk, etl, etb;
    const char* text;
  };
  const Case cases[] = {
      {0, 4, 6, "Recht. 4 x 6 cm"},
      {0, 5, 5, "Quadr. 5 x 5 cm"},
      {5, 0, 0, "Rund 5cm durchm"},
      {2.5, 0, 0, "Rund 2.5cm durchm"},
      {0, 10.5, 7.25, "Recht. 10.5 x 7.25 c"},  // cut after the 20th character
      {0, 0.1, 100000, "Recht. 0.1 x 100000 "},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildDesignation(c.etk, c.etl, c.etb), c.text);
}

// The area uses 3.141593: 5² × 3.141593 / 4 = 19.63495625, and AFL is ten times that for 10
// pieces.
TEST_F(EngineTest, RoundLabelAreaUsesTheWorkshopsCircleConstant) {
  RecordBuffer r =
      Job({{"ETK", 5}, {"ETL", 3}, {"EST", 10}, {"DOMH", 1.4}, {"ADZ", 1}, {"GEW", 10}});
  Calculate(r, CalcVariant::kStandalone);
  EXPECT_DOUBLE_EQ(R(r, "EFL"), 19.63495625);
  EXPECT_EQ(R(r, "ETL"), 0);  // a length without a width is discarded with the diameter shape
  EXPECT_DOUBLE_EQ(R(r, "AFL"), 196.3495625);
  EXPECT_EQ(T(r, "KALKBEZ"), "Rund 5cm durchm");
}

// The stop comes before anything is written, so even EST stays 0 here, unlike the later stop at
// the diameter. The beep values are checked as given.
TEST_F(EngineTest, MissingDomeHeightStopsBeforeChangingAnything) {
  RecordBuffer r = Job({{"ETL", 4}, {"ETB", 6}, {"EST", 0}, {"FLSUR", 1000}});
  RecordBuffer before = r;
  CalcResult res = Calculate(r, CalcVariant::kStandalone);
  EXPECT_TRUE(res.stopped);
  EXPECT_EQ(res.focus, "DOMH");
  EXPECT_TRUE(r == before);
  ASSERT_EQ(shown.shown.size(), 1u);
  const MessageRequest& m = shown.shown[0].request;
  EXPECT_EQ(m.text, "Sie müssen einen Wert für die |Razazohöhe eingeben! (normal= 1,4)");
  EXPECT_EQ(m.title, "H I N W E I S");
  EXPECT_EQ(m.icon, MessageIcon::kInformation);
  EXPECT_EQ(m.buttons, kButtonOk);
  ASSERT_EQ(shown.beeps.size(), 1u);
  EXPECT_EQ(shown.beeps[0], std::make_pair(150, 16));
}

// ETL alone, without ETB or ETK, is no size. The record traces as DOMH 2 gives FLDH 1000 / 2 =
// 500, and ECMP 50 / 500 = 0.1.
TEST_F(EngineTest, LabelWithoutSizeStopsAtTheDiameterAfterTheResinValues) {
  RecordBuffer r = Job({{"ETL", 4},
                        {"EST", 0},
                        {"DOMH", 2},
                        {"FLSUR", 1000},
                        {"MLSUR", 1000},
                        {"CMSUR", 1},
                        {"SURP", 50},
                        {"EFL", 7},
                        {"AFL", 70},
                        {"ADZ", 3}});
  CalcResult res = Calculate(r, CalcVariant::kStandalone);
  EXPECT_TRUE(res.stopped);
  EXPECT_EQ(res.focus, "ETK");
  ASSERT_EQ(shown.shown.size(), 1u);
  EXPECT_EQ(shown.shown[0].request.text,
            "Sie müssen einen Wert für den |Etik.-Durchmesser eingeben!");
  EXPECT_EQ(shown.shown[0].request.title, "H I N W E I S");
  // Written before the stop: pieces and the resin values.
  EXPECT_EQ(R(r, "EST"), 1);
  EXPECT_EQ(R(r, "FLDH"), 500);
  EXPECT_EQ(R(r, "MLDH"), 500);
  EXPECT_EQ(R(r, "FLNDH"), 500);
  EXPECT_EQ(R(r, "ECMP"), 0.1);
  EXPECT_EQ(R(r, "EMLP"), 0.1);
  // Not reached: areas, working time, designation.
  EXPECT_EQ(R(r, "ETL"), 4);
  EXPECT_EQ(R(r, "EFL"), 7);
  EXPECT_EQ(R(r, "AFL"), 70);
  EXPECT_EQ(R(r, "ADZM"), 0);
  EXPECT_EQ(T(r, "KALKBEZ"), "");
}

// Traced: EST becomes 1, FSTP is 200 / 1, and 10 % profit gives KGESP 220.
TEST_F(EngineTest, PiecesLeftAtZeroCountAsOne) {
  RecordBuffer r = JobCosting(200, 0, {{"GEW", 10}});
  Calculate(r, CalcVariant::kStandalone);
  EXPECT_EQ(R(r, "EST"), 1);
  EXPECT_EQ(R(r, "FSTP"), 200);
  EXPECT_EQ(R(r, "KGESP"), 220);
}

// Hours win over minutes: ADZ 2 rewrites the 90 entered minutes as 120. Minutes alone give hours,
// 90 → 1.5. A missing or negative time only warns: the run goes on with focus ADZ, and ALK and
// DOKO are built from ADZ as it stands, so -1 gives ALK -20.
TEST_F(EngineTest, WorkingTimeInHoursOrMinutes) {
  struct Case {
    double adz, adzm, want_adz, want_adzm;
    bool warned;
  };
  const Case cases[] = {
      {2, 90, 2, 120, false},  // hours win
      {0, 90, 1.5, 90, false}, {0.5, 0, 0.5, 30, false},
      {0, 0, 0, 0, true},      {-1, 0, -1, 0, true},  // a negative time counts as none entered
  };
  for (const auto& c : cases) {
    // The presenter collects across runs, so each case starts from an empty list.
    shown.shown.clear();
    RecordBuffer r = JobCosting(
        100, 10, {{"ADZ", c.adz}, {"ADZM", c.adzm}, {"LOHN", 20}, {"BFK", 10}, {"GEW", 10}});
    CalcResult res = Calculate(r, CalcVariant::kStandalone);
    EXPECT_EQ(R(r, "ADZ"), c.want_adz) << c.adz << "/" << c.adzm;
    EXPECT_EQ(R(r, "ADZM"), c.want_adzm) << c.adz << "/" << c.adzm;
    EXPECT_FALSE(res.stopped);
    EXPECT_EQ(res.focus, c.warned ? "ADZ" : "") << c.adz << "/" << c.adzm;
    EXPECT_EQ(R(r, "ALK"), 20 * c.want_adz);
    EXPECT_EQ(R(r, "DOKO"), 30 * c.want_adz);
    ASSERT_EQ(shown.shown.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(shown.shown[0].request.text,
                "Sie sollten die benötigte Arbeitszeit für den Auftrag eingeben!||Ansonsten "
                "werden die anteiligen Lohnkosten und Fixkosten|mit NULL kalkuliert.");
      EXPECT_EQ(shown.shown[0].request.title, "H I N W E I S");
      EXPECT_TRUE(std::isfinite(R(r, "KSTP")));  // priced on, without wage and fixed costs
    }
  }
}

// With 100 pieces, the per-piece and order figures convert both ways: 0.5 → 50 and 30 → 0.3. When
// both are given, the order figure 80 wins and becomes 0.8 per piece. FRKO always takes the order
// figure.
TEST_F(EngineTest, PrintingCostPerPieceOrForTheOrder) {
  struct Case {
    double edr, edrg, want_edr, want_edrg;
  };
  const Case cases[] = {
      {0.5, 80, 0.8, 80},  // the order figure wins
      {0.5, 0, 0.5, 50},
      {0, 30, 0.3, 30},
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    RecordBuffer r = JobCosting(0, 100, {{"EDR", c.edr}, {"EDRG", c.edrg}, {"GEW", 10}});
    Calculate(r, CalcVariant::kStandalone);
    EXPECT_EQ(R(r, "EDR"), c.want_edr);
    EXPECT_EQ(R(r, "EDRG"), c.want_edrg);
    EXPECT_EQ(R(r, "FRKO"), c.want_edrg);
  }
}

TEST_F(EngineTest, ProfitAsPercentOrPerPiece) {
  struct Case {
    double gew, geeu;
    double want_gew, want_geeu, want_kstp;
    bool notice;
  };
  // S = 200 for 100 pieces: FSTP = 2.
  const Case cases[] = {
      {10, 0, 10, 0.2, 2.2, false},
      {10, 0.5, 25, 0.5, 2.5, false},  // the per-piece profit decides
      {0, 0.3, 0, 0.3, 2.3, false},    // nothing derived
      {0, 0, 0, 0, 2, true},           // priced at cost
      {7.5, 0, 7.5, 0.15, 2.15, false},
      {1, 0, 1, 0.02, 2.02, false},
      {10, 0.12345, 6.1725f, 0.123, 2.123, false},  // GEEU rounded after GEW is derived
  };
  // Each case clears both messages and beeps, because the presenter keeps them across runs.
  for (const auto& c : cases) {
    shown.shown.clear();
    shown.beeps.clear();
    RecordBuffer r = JobCosting(200, 100, {{"GEW", c.gew}, {"GEEU", c.geeu}});
    Calculate(r, CalcVariant::kStandalone);
    std::string what = std::to_string(c.gew) + "/" + std::to_string(c.geeu);
    EXPECT_EQ(R(r, "FSTP"), 2) << what;
    // GEW is compared through float because its field holds four bytes, as the 6.1725f case needs.
    EXPECT_EQ(R(r, "GEW"), static_cast<double>(static_cast<float>(c.want_gew))) << what;
    EXPECT_DOUBLE_EQ(R(r, "GEEU"), c.want_geeu) << what;
    EXPECT_DOUBLE_EQ(R(r, "KSTP"), c.want_kstp) << what;
    EXPECT_DOUBLE_EQ(R(r, "KGESP"), c.want_kstp * 100) << what;
    ASSERT_EQ(shown.shown.size(), c.notice ? 1u : 0u) << what;
    if (c.notice) {
      EXPECT_EQ(shown.shown[0].request.text,
                "Sie haben keinen zu erzielenden Gewinn eingegeben.||Der Auftrag wird "
                "kostendeckend angeboten.");
      EXPECT_EQ(shown.shown[0].request.title, "HINWEIS");
      EXPECT_EQ(shown.shown[0].request.icon, MessageIcon::kInformation);
      EXPECT_EQ(shown.beeps.size(), 1u);
    }
  }
}

// Traced: 100 / 3 = 33.333 after rounding. FGESP is 33.333 × 3 = 99.999, not 100, and KSTP is
// 33.333 + 0.1.
TEST_F(EngineTest, PricePerPieceIsRoundedToTenthsOfACent) {
  RecordBuffer r = JobCosting(100, 3, {{"GEEU", 0.1}});
  Calculate(r, CalcVariant::kStandalone);
  EXPECT_EQ(R(r, "FSTP"), 33.333);
  EXPECT_DOUBLE_EQ(R(r, "FGESP"), 99.999);  // not rounded again
  EXPECT_DOUBLE_EQ(R(r, "KSTP"), 33.433);
}

TEST_F(EngineTest, OrderPositionRoundsTheProfitToCents) {
  for (CalcVariant v : {CalcVariant::kStandalone, CalcVariant::kOrderPosition}) {
    // The order position runs on the AkalkLayout record, so each variant gets its own layout.
    const RecordLayout& layout = v == CalcVariant::kStandalone ? KalkLayout() : AkalkLayout();
    RecordBuffer r = Job({{"DOMH", 1.4},
                          {"FLSUR", 1000},
                          {"MLSUR", 1000},
                          {"CMSUR", 1},
                          {"ETK", 2},
                          {"EST", 3},
                          {"ADZ", 1},
                          {"EFRK3", 30},
                          {"GEEU", 0.1234}},
                         layout);
    Calculate(r, v);
    // GEEU is rounded to 0.123 in both variants. ABG is 0.123 × 3 = 0.369, and only the order
    // position rounds that to cents, 0.37.
    EXPECT_EQ(R(r, "GEEU"), 0.123);
    if (v == CalcVariant::kStandalone) {
      EXPECT_NEAR(R(r, "ABG"), 0.369, 1e-12);
    } else {
      EXPECT_EQ(R(r, "ABG"), 0.37);
    }
  }
}

TEST_F(EngineTest, OrderPositionKeepsADesignationTheUserWrote) {
  struct Case {
    const char* before;
    const char* after;
  };
  // A designation of only spaces counts as empty and is replaced like "".
  const Case cases[] = {
      {"Logo rot", "Logo rot"}, {"", "Quadr. 5 x 5 cm"}, {"    ", "Quadr. 5 x 5 cm"}};
  for (const auto& c : cases) {
    RecordBuffer r =
        Job({{"DOMH", 1.4}, {"ETL", 5}, {"ETB", 5}, {"ADZ", 1}, {"GEW", 5}}, AkalkLayout());
    r.SetText("ETBEZ", c.before);
    Calculate(r, CalcVariant::kOrderPosition);
    EXPECT_EQ(T(r, "ETBEZ"), c.after);
  }
  // The standalone calculation always writes its own.
  RecordBuffer k = Job({{"DOMH", 1.4}, {"ETL", 5}, {"ETB", 5}, {"ADZ", 1}, {"GEW", 5}});
  k.SetText("KALKBEZ", "Logo rot");
  Calculate(k, CalcVariant::kStandalone);
  EXPECT_EQ(T(k, "KALKBEZ"), "Quadr. 5 x 5 cm");
}

// Traced: FLDH is 0 / 1.4 = 0, ECMP 0 / 0 is NaN, and ASKG 2400 / 0 is infinite. The NaN carries
// through into FSTP and KSTP, yet the designation is still written.
TEST_F(EngineTest, ZeroReferenceValuesGiveInfinityInsteadOfEndingTheProgram) {
  // An empty `kalk` file: every factory value is 0.
  RecordBuffer r =
      Job({{"DOMH", 1.4}, {"ETL", 4}, {"ETB", 6}, {"EST", 100}, {"ADZ", 1}, {"GEW", 10}});
  CalcResult res = Calculate(r, CalcVariant::kStandalone);
  EXPECT_FALSE(res.stopped);
  EXPECT_EQ(R(r, "FLDH"), 0);
  EXPECT_EQ(R(r, "FLNDH"), 0);
  EXPECT_TRUE(std::isnan(R(r, "ECMP")));  // 0 / 0
  EXPECT_TRUE(std::isnan(R(r, "ASK")));
  EXPECT_TRUE(std::isinf(R(r, "ASKG")));  // 2400 / 0
  EXPECT_TRUE(std::isnan(R(r, "FSTP")));
  EXPECT_TRUE(std::isnan(R(r, "KSTP")));
  EXPECT_EQ(T(r, "KALKBEZ"), "Recht. 4 x 6 cm");

  // A price but no quantity: the resin costs infinitely much.
  RecordBuffer p =
      Job({{"DOMH", 1.4}, {"ETK", 3}, {"EST", 10}, {"SURP", 50}, {"ADZ", 1}, {"GEW", 10}});
  Calculate(p, CalcVariant::kStandalone);
  EXPECT_TRUE(std::isinf(R(p, "ECMP")));
  EXPECT_TRUE(std::isinf(R(p, "FSTP")));

  // Both profit inputs over a total cost of 0.
  RecordBuffer z = Job({{"DOMH", 1.4},
                        {"ETK", 3},
                        {"EST", 10},
                        {"FLSUR", 1000},
                        {"MLSUR", 1000},
                        {"CMSUR", 1},
                        {"ADZ", 1},
                        {"GEW", 10},
                        {"GEEU", 0.5}});
  // SURP 0 makes the job cost 0. A profit of 0.5 on a cost of 0 derives GEW as infinite, while
  // KSTP is just the 0.5.
  Calculate(z, CalcVariant::kStandalone);
  EXPECT_EQ(R(z, "FSTP"), 0);
  EXPECT_TRUE(std::isinf(R(z, "GEW")));
  EXPECT_EQ(R(z, "KSTP"), 0.5);
}

// Only EFL × EST is recomputed: 24 × 250 = 6000, and the old AFL of 1 is discarded.
TEST_F(EngineTest, PieceCountChangeRecomputesTheOrderArea) {
  RecordBuffer r = Job({{"EFL", 24}, {"EST", 250}, {"AFL", 1}});
  RecomputeOrderArea(r);
  EXPECT_EQ(R(r, "AFL"), 6000);
}

// The area is in cm², so 5000 is 0.5 m². That gives EFRK1 = 0.5 × 12 = 6 and EFRK2 = 0.5 × 8 = 4,
// although 10 × 10 × 100 would give 10000.
TEST_F(EngineTest, OutsideCostFromALookupPrice) {
  // Standalone: the area already in the record, even an outdated one.
  RecordBuffer k =
      Job({{"ETL", 10}, {"ETB", 10}, {"EST", 100}, {"AFL", 5000}, {"EFM1", 12}, {"EFM2", 8}});
  EXPECT_FALSE(RecomputeOutsideCost(k, OutsideService::kFirst, CalcVariant::kStandalone).stopped);
  RecomputeOutsideCost(k, OutsideService::kSecond, CalcVariant::kStandalone);
  EXPECT_EQ(R(k, "EFRK1"), 6);
  EXPECT_EQ(R(k, "EFRK2"), 4);
  EXPECT_TRUE(shown.shown.empty());

  // Order position: the areas are worked out first.
  RecordBuffer a = Job({{"ETL", 10},
                        {"ETB", 10},
                        {"ETK", 4},
                        {"EST", 100},
                        {"AFL", 5000},
                        {"EFM1", 12},
                        {"EFM2", 8}},
                       AkalkLayout());
  // For an order position the area is first rebuilt as 10 × 10 × 100 = 10000 cm² = 1 m², giving 12
  // and 8. ETK is cleared because length and width win.
  RecomputeOutsideCost(a, OutsideService::kFirst, CalcVariant::kOrderPosition);
  RecomputeOutsideCost(a, OutsideService::kSecond, CalcVariant::kOrderPosition);
  EXPECT_EQ(R(a, "AFL"), 10000);
  EXPECT_EQ(R(a, "ETK"), 0);
  EXPECT_EQ(R(a, "EFRK1"), 12);
  EXPECT_EQ(R(a, "EFRK2"), 8);
}

TEST_F(EngineTest, OrderPositionLookupWithoutLabelSizeLeavesTheCost) {
  struct Case {
    OutsideService service;
    const char* text;
  };
  // The two services show texts that differ by one space after "die", and each is held exactly.
  const Case cases[] = {
      {OutsideService::kFirst,
       "Sie müssen einen Wert für die|Etik.-breite und -länge bzw. den|Etik.-Durchmesser "
       "eingeben!"},
      {OutsideService::kSecond,
       "Sie müssen einen Wert für die |Etik.-breite und -länge bzw. den|Etik.-Durchmesser "
       "eingeben!"},
  };
  for (const auto& c : cases) {
    shown.shown.clear();
    RecordBuffer a = Job({{"ETB", 3},
                          {"EST", 100},
                          {"AFL", 500},
                          {"EFM1", 12},
                          {"EFM2", 8},
                          {"EFRK1", 1},
                          {"EFRK2", 2}},
                         AkalkLayout());
    // The copy lets the test prove that stopping here leaves the outside cost and every other
    // field unchanged.
    RecordBuffer before = a;
    CalcResult res = RecomputeOutsideCost(a, c.service, CalcVariant::kOrderPosition);
    EXPECT_TRUE(res.stopped);
    EXPECT_EQ(res.focus, "ETK");
    EXPECT_TRUE(a == before);
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_EQ(shown.shown[0].request.text, c.text);
    EXPECT_EQ(shown.shown[0].request.title, "H I N W E I S");
  }
}

// EFL is 2² × 3.141593 / 4 = 3.141593.
TEST_F(EngineTest, LabelAreaAloneForTheFirstLookup) {
  RecordBuffer a = Job({{"ETK", 2}, {"EST", 100}, {"AFL", 1}}, AkalkLayout());
  EXPECT_FALSE(RecomputeLabelArea(a).stopped);
  EXPECT_EQ(R(a, "EFL"), 3.141593);
  EXPECT_EQ(R(a, "AFL"), 1);  // the order area is not part of it

  // With neither a length and width nor a diameter, there is nothing to compute and the call stops
  // at ETK.
  RecordBuffer none = Job({{"EST", 100}}, AkalkLayout());
  CalcResult res = RecomputeLabelArea(none);
  EXPECT_TRUE(res.stopped);
  EXPECT_EQ(res.focus, "ETK");
  ASSERT_EQ(shown.shown.size(), 1u);
  EXPECT_EQ(shown.shown[0].request.text,
            "Sie müssen einen Wert für die |Etik.-breite und -länge bzw. den|Etik.-Durchmesser "
            "eingeben!");
}

// Two calculation records of the same shape as kalk but not the dictionary's, with their fields
// in different orders (the designation first in one, last in the other).
const RecordLayout& JobsFirstLayout() {
  using namespace decl;
  // Built once, on the first call. DOMH, LOHN and GEW are SReal here, and the designation is
  // KALKBEZ, first in the list.
  static const RecordLayout layout(
      "jobs_first", "JOA",
      {{"KALKBEZ", String(20)}, {"FLSUR", Real()}, {"MLSUR", Real()}, {"CMSUR", Real()},
       {"SURP", Real()},        {"DOMH", SReal()}, {"FLDH", Real()},  {"MLDH", Real()},
       {"FLNDH", Real()},       {"ECMP", Real()},  {"EMLP", Real()},  {"LOHN", SReal()},
       {"BFK", Real()},         {"GEW", SReal()},  {"GEEU", Real()},  {"ETL", Real()},
       {"ETB", Real()},         {"ETK", Real()},   {"EFL", Real()},   {"EST", Real()},
       {"EDR", Real()},         {"EDRG", Real()},  {"EFRK1", Real()}, {"EFM1", Real()},
       {"EFRK2", Real()},       {"EFM2", Real()},  {"EFRK3", Real()}, {"AFL", Real()},
       {"ADZ", Real()},         {"ADZM", Real()},  {"ALK", Real()},   {"ASK", Real()},
       {"ASKG", Real()},        {"ABG", Real()},   {"DOKO", Real()},  {"FRKO", Real()},
       {"FSTP", Real()},        {"FGESP", Real()}, {"KSTP", Real()},  {"KGESP", Real()}},
      {});
  return layout;
}

const RecordLayout& JobsSecondLayout() {
  using namespace decl;
  // The same fields in reverse order, with the designation named ETBEZ and placed last.
  static const RecordLayout layout(
      "jobs_second", "JOB",
      {{"KGESP", Real()}, {"KSTP", Real()},  {"FGESP", Real()}, {"FSTP", Real()},
       {"FRKO", Real()},  {"DOKO", Real()},  {"ABG", Real()},   {"ASKG", Real()},
       {"ASK", Real()},   {"ALK", Real()},   {"ADZM", Real()},  {"ADZ", Real()},
       {"AFL", Real()},   {"EFRK3", Real()}, {"EFM2", Real()},  {"EFRK2", Real()},
       {"EFM1", Real()},  {"EFRK1", Real()}, {"EDRG", Real()},  {"EDR", Real()},
       {"EST", Real()},   {"EFL", Real()},   {"ETK", Real()},   {"ETB", Real()},
       {"ETL", Real()},   {"GEEU", Real()},  {"GEW", SReal()},  {"BFK", Real()},
       {"LOHN", SReal()}, {"EMLP", Real()},  {"ECMP", Real()},  {"FLNDH", Real()},
       {"MLDH", Real()},  {"FLDH", Real()},  {"DOMH", SReal()}, {"SURP", Real()},
       {"CMSUR", Real()}, {"MLSUR", Real()}, {"FLSUR", Real()}, {"ETBEZ", String(20)}},
      {});
  return layout;
}

// Does what EngineTest::Job does, for the test that has no fixture.
RecordBuffer JobOn(const RecordLayout& layout, const Inputs& inputs) {
  RecordBuffer r(layout);
  r.Clear();
  for (const auto& [name, v] : inputs) r.SetReal(name, v);
  return r;
}

// Every value of `job` as "NAME=value", in the first layout's field order, the designation as
// text; so records of different layouts compare field by field.
std::vector<std::string> Values(const RecordBuffer& job) {
  std::vector<std::string> out;
  for (const Field& f : JobsFirstLayout().fields()) {
    // The second layout has no KALKBEZ, so its ETBEZ stands in that slot, and the designations of
    // both layouts compare with each other.
    int i = job.layout().FieldIndex(f.name);
    if (i < 0) i = job.layout().FieldIndex("ETBEZ");
    out.push_back(f.name + "=" + job.Get(i).AsText());
  }
  return out;
}

// A calculation that waits in a hint box keeps its own fields while another calculation on
// another layout runs meanwhile: the runtime's threads share one OS thread, so nothing may be
// kept per OS thread between the steps of a calculation.
TEST(EngineOnThreads, ACalculationWaitingInAHintKeepsItsFieldsWhileAnotherRuns) {
  // No working time: the first calculation warns, waits for OK, then goes on.
  const Inputs first = {{"ETL", 4},      {"ETB", 6},      {"EST", 100}, {"DOMH", 1.4},
                        {"FLSUR", 1000}, {"MLSUR", 1000}, {"CMSUR", 1}, {"SURP", 50},
                        {"LOHN", 20},    {"BFK", 5},      {"GEW", 10},  {"EFRK3", 30}};
  // The second job has ADZ 2 and never warns, so only the first one waits in a hint box.
  const Inputs second = {{"ETK", 5},     {"EST", 250},   {"DOMH", 1.8},  {"FLSUR", 900},
                         {"MLSUR", 800}, {"CMSUR", 1.5}, {"SURP", 40},   {"ADZ", 2},
                         {"LOHN", 18},   {"BFK", 4},     {"GEEU", 0.05}, {"EDR", 0.1}};
  // What each job comes to when it runs alone, on the dictionary's layout.
  std::vector<std::string> first_alone, second_alone;
  {
    RecordingPresenter shown;
    ScopedMessagePresenter guard{shown};
    RecordBuffer a = JobOn(KalkLayout(), first), b = JobOn(KalkLayout(), second);
    Calculate(a, CalcVariant::kStandalone);
    Calculate(b, CalcVariant::kStandalone);
    // Run alone, only the first job warns; this fixes what both jobs come to without any
    // interleaving.
    ASSERT_EQ(shown.shown.size(), 1u);
    first_alone = Values(a);
    second_alone = Values(b);
  }

  RecordBuffer a = JobOn(JobsFirstLayout(), first);
  RecordBuffer b = JobOn(JobsSecondLayout(), second);
  CalcResult a_result, b_result;
  bool a_done = false, b_done = false;
  TestDriver driver;
  // Start runs the job until it waits on the working-time hint, so the first calculation is still
  // unfinished afterwards.
  driver.Start([&] {
    a_result = Calculate(a, CalcVariant::kStandalone);
    a_done = true;
  });
  ASSERT_EQ(driver.Messages().size(), 1u);
  EXPECT_EQ(driver.Messages()[0].request.text, kTextWorkingTime);
  EXPECT_FALSE(a_done);
  // The second calculation runs to its end while the first is still waiting in the hint.
  driver.Start([&] {
    b_result = Calculate(b, CalcVariant::kStandalone);
    b_done = true;
  });
  EXPECT_TRUE(b_done);
  EXPECT_FALSE(a_done);
  // Answering OK lets the first calculation resume and finish.
  ASSERT_EQ(driver.Answer("OK"), "");
  EXPECT_TRUE(a_done);
  // The warning leaves its focus on ADZ but does not stop the calculation.
  EXPECT_EQ(a_result.focus, "ADZ");
  EXPECT_FALSE(b_result.stopped);
  // Both records must match their lone runs field by field; a value carried over from the other
  // calculation would show up here.
  EXPECT_EQ(Values(a), first_alone);
  EXPECT_EQ(Values(b), second_alone);
  EXPECT_EQ(std::string(Clip(a.GetText("KALKBEZ"))), "Recht. 4 x 6 cm");
  EXPECT_EQ(std::string(Clip(b.GetText("ETBEZ"))), "Rund 5cm durchm");
}

}  // namespace
}  // namespace razazo
