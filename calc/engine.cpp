#include "calc/engine.h"

#include <optional>
#include <stdexcept>

#include "app/dictionary/dictionary.h"
#include "platform/decimal.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/value.h"

namespace razazo {
namespace {

constexpr double kCm2PerM2 = 10000;
constexpr double kMinutesPerHour = 60;
constexpr double kPercent = 100;
constexpr double kPi = 3.141593;  // the workshop's price lists were made with this value
constexpr int kDesignationLength = 20;

// Field indexes of a calculation record, looked up once per layout.
struct CalcFields {
  int FLSUR, MLSUR, CMSUR, SURP, DOMH, FLDH, MLDH, FLNDH, ECMP, EMLP, LOHN, BFK, GEW, GEEU, ETL,
      ETB, ETK, EFL, EST, EDR, EDRG, EFRK1, EFM1, EFRK2, EFM2, EFRK3, AFL, ADZ, ADZM, ALK, ASK,
      ASKG, ABG, DOKO, FRKO, FSTP, FGESP, KSTP, KGESP, DESIGNATION;

  explicit CalcFields(const RecordLayout& l) {
    auto at = [&l](const char* name) {
      int i = l.FieldIndex(name);
      if (i < 0) throw std::out_of_range(std::string("not a calculation record: ") + name);
      return i;
    };
    FLSUR = at("FLSUR");
    MLSUR = at("MLSUR");
    CMSUR = at("CMSUR");
    SURP = at("SURP");
    DOMH = at("DOMH");
    FLDH = at("FLDH");
    MLDH = at("MLDH");
    FLNDH = at("FLNDH");
    ECMP = at("ECMP");
    EMLP = at("EMLP");
    LOHN = at("LOHN");
    BFK = at("BFK");
    GEW = at("GEW");
    GEEU = at("GEEU");
    ETL = at("ETL");
    ETB = at("ETB");
    ETK = at("ETK");
    EFL = at("EFL");
    EST = at("EST");
    EDR = at("EDR");
    EDRG = at("EDRG");
    EFRK1 = at("EFRK1");
    EFM1 = at("EFM1");
    EFRK2 = at("EFRK2");
    EFM2 = at("EFM2");
    EFRK3 = at("EFRK3");
    AFL = at("AFL");
    ADZ = at("ADZ");
    ADZM = at("ADZM");
    ALK = at("ALK");
    ASK = at("ASK");
    ASKG = at("ASKG");
    ABG = at("ABG");
    DOKO = at("DOKO");
    FRKO = at("FRKO");
    FSTP = at("FSTP");
    FGESP = at("FGESP");
    KSTP = at("KSTP");
    KGESP = at("KGESP");
    // The sixth field is KALKBEZ in `kalk` and ETBEZ in `akalk`.
    DESIGNATION = l.FieldIndex("KALKBEZ");
    if (DESIGNATION < 0) DESIGNATION = at("ETBEZ");
  }
};

// The field indexes of the two dictionary layouts, looked up once; nullptr for another layout.
const CalcFields* CachedFieldsOf(const RecordLayout& layout) {
  static const CalcFields kalk(KalkLayout());
  static const CalcFields akalk(AkalkLayout());
  if (&layout == &KalkLayout()) return &kalk;
  if (&layout == &AkalkLayout()) return &akalk;
  return nullptr;
}

// The record seen through its fields: Set stores and returns what the field holds afterwards,
// so the next step computes with the field's precision and never with a wider temporary.
// A layout of the same shape made elsewhere gets its indexes looked up here, kept by this
// calculation alone: a calculation can wait inside a hint box while another one runs.
class Calc {
 public:
  explicit Calc(RecordBuffer& r)
      : r_(r),
        own_(CachedFieldsOf(r.layout()) ? std::nullopt : std::optional<CalcFields>(r.layout())),
        f(own_ ? *own_ : *CachedFieldsOf(r.layout())) {}
  double Get(int i) const { return r_.GetReal(i); }
  double Set(int i, double v) {
    r_.SetReal(i, v);
    return r_.GetReal(i);
  }
  RecordBuffer& record() { return r_; }

 private:
  RecordBuffer& r_;
  std::optional<CalcFields> own_;

 public:
  const CalcFields& f;
};

void Hint(std::string_view text, std::string_view title) {
  Beep(150, 16);
  ShowMessage(std::string(text), std::string(title), MessageIcon::kInformation, kButtonOk,
              kButtonOk);
}

CalcResult StopAt(const char* field) { return {true, field}; }

// Label area: length and width win over a diameter; without either the engine stops at ETK.
bool LabelArea(Calc& c, std::string_view text_when_missing) {
  const CalcFields& f = c.f;
  double etl = c.Get(f.ETL), etb = c.Get(f.ETB);
  if (etl != 0 && etb != 0) {
    c.Set(f.EFL, etl * etb);
    c.Set(f.ETK, 0);
    return true;
  }
  double etk = c.Get(f.ETK);
  if (etk == 0) {
    Hint(text_when_missing, kHintTitle);
    return false;
  }
  c.Set(f.ETL, 0);
  c.Set(f.ETB, 0);
  etk = c.Get(f.ETK);
  c.Set(f.EFL, etk * etk * kPi / 4);
  return true;
}

void OrderArea(Calc& c) { c.Set(c.f.AFL, c.Get(c.f.EFL) * c.Get(c.f.EST)); }

}  // namespace

CalcResult Calculate(RecordBuffer& record, CalcVariant variant) {
  Calc c(record);
  const CalcFields& f = c.f;
  CalcResult result;

  // Dome height: without it no resin quantity can be worked out.
  if (c.Get(f.DOMH) == 0) {
    Hint(kTextDomeHeight, kHintTitle);
    return StopAt("DOMH");
  }
  if (c.Get(f.EST) == 0) c.Set(f.EST, 1);

  // Resin at the chosen dome height.
  double domh = c.Get(f.DOMH);
  c.Set(f.FLDH, c.Get(f.FLSUR) / domh);
  double mldh = c.Set(f.MLDH, c.Get(f.MLSUR) / domh);
  double flndh = c.Set(f.FLNDH, mldh * c.Get(f.CMSUR));
  double surp = c.Get(f.SURP);
  double ecmp = c.Set(f.ECMP, surp / flndh);
  c.Set(f.EMLP, surp / mldh);

  if (!LabelArea(c, kTextDiameter)) return StopAt("ETK");
  OrderArea(c);

  // Working time: hours win over minutes.
  double adz = c.Get(f.ADZ), adzm = c.Get(f.ADZM);
  if (adz > 0) {
    c.Set(f.ADZM, adz * kMinutesPerHour);
  } else if (adzm > 0) {
    c.Set(f.ADZ, adzm / kMinutesPerHour);
  } else {
    Hint(kTextWorkingTime, kHintTitle);
    result.focus = "ADZ";
  }

  // Printing cost: the order figure wins over the per-piece figure.
  double est = c.Get(f.EST);
  double edrg = c.Get(f.EDRG), edr = c.Get(f.EDR);
  if (edrg > 0) {
    c.Set(f.EDR, edrg / est);
  } else if (edr > 0) {
    c.Set(f.EDRG, edr * est);
  }

  // Costs of the order.
  adz = c.Get(f.ADZ);
  double alk = c.Set(f.ALK, c.Get(f.LOHN) * adz);
  double doko = c.Set(f.DOKO, c.Get(f.BFK) * adz + alk);
  double frko = c.Set(f.FRKO, c.Get(f.EDRG) + c.Get(f.EFRK1) + c.Get(f.EFRK2) + c.Get(f.EFRK3));
  double afl = c.Get(f.AFL);
  double ask = c.Set(f.ASK, afl * ecmp);
  c.Set(f.ASKG, afl / flndh);

  // Cost-covering price.
  double s = doko + frko + ask;
  double fstp = c.Set(f.FSTP, DRound(s / est, 0.001));
  double fgesp = c.Set(f.FGESP, fstp * est);

  // Profit: a per-piece profit decides over a percentage.
  double gew = c.Get(f.GEW), geeu = c.Get(f.GEEU);
  if (gew != 0 && geeu != 0) {
    c.Set(f.GEW, geeu * est * kPercent / s);
  } else if (gew != 0) {
    c.Set(f.GEEU, s * gew / kPercent / est);
  } else if (geeu == 0) {
    Hint(kTextNoProfit, kNoticeTitle);
  }

  // Offer price.
  geeu = c.Set(f.GEEU, DRound(c.Get(f.GEEU), 0.001));
  double kstp = c.Set(f.KSTP, fstp + geeu);
  double kgesp = c.Set(f.KGESP, kstp * est);
  double abg = kgesp - fgesp;
  if (variant == CalcVariant::kOrderPosition) abg = DRound(abg, 0.01);
  c.Set(f.ABG, abg);

  // Designation: an order position keeps one the user wrote.
  bool write = variant == CalcVariant::kStandalone || Trim(record.GetText(f.DESIGNATION)).empty();
  if (write) {
    record.SetText(f.DESIGNATION, BuildDesignation(c.Get(f.ETK), c.Get(f.ETL), c.Get(f.ETB)));
  }
  return result;
}

void RecomputeOrderArea(RecordBuffer& record) {
  Calc c(record);
  OrderArea(c);
}

CalcResult RecomputeOutsideCost(RecordBuffer& record, OutsideService service, CalcVariant variant) {
  Calc c(record);
  const CalcFields& f = c.f;
  bool first = service == OutsideService::kFirst;
  if (variant == CalcVariant::kOrderPosition) {
    if (!LabelArea(c, first ? kTextLabelSizeFirstService : kTextLabelSize)) return StopAt("ETK");
    OrderArea(c);
  }
  double afl = c.Get(f.AFL);
  if (first) {
    c.Set(f.EFRK1, c.Get(f.EFM1) * afl / kCm2PerM2);
  } else {
    c.Set(f.EFRK2, c.Get(f.EFM2) * afl / kCm2PerM2);
  }
  return {};
}

CalcResult RecomputeLabelArea(RecordBuffer& record) {
  Calc c(record);
  if (!LabelArea(c, kTextLabelSize)) return StopAt("ETK");
  return {};
}

std::string BuildDesignation(double etk, double etl, double etb) {
  std::string text;
  if (etk != 0) {
    text = "Rund " + RealText(etk) + "cm durchm";
  } else if (etl == etb) {
    text = "Quadr. " + RealText(etl) + " x " + RealText(etb) + " cm";
  } else {
    text = "Recht. " + RealText(etl) + " x " + RealText(etb) + " cm";
  }
  if (text.size() > kDesignationLength) text.resize(kDesignationLength);
  return text;
}

}  // namespace razazo
