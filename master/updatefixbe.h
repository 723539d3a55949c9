#pragma once
// `Updatefixbe`, the fixed costs of one branch ("NEU FIXKOSTEN" / "ÄNDERN FIXKOSTEN"): the
// monthly rent, heating, power, water and three further items, and the working time. From them
// "            Berechnung" derives the monthly sum and the share per day, hour and minute (a
// month counts as four weeks); changing the hours per day derives the shares again from the
// stored sum. "STANDARD-  WERTE benutzen" sets 5 days of 8 hours (and names a nameless branch
// "Stammhaus"). With 0 days per week or 0 hours per day nothing is derived: a hint names the
// field, and the stored values stay as they were. A new branch gets the id "FI…".
#include "master/list_window.h"

namespace razazo {

extern const LayoutDeclaration brims023;

enum UpdatefixbeControl : int {
  kFixedSheet = 1,
  kFixedTab = 2,
  kFixedRent = 4,
  kFixedHours = 7,
  kFixedSum = 9,
  kFixedCalculate = 10,
  kFixedHeating = 12,
  kFixedBranch = 14,
  kFixedStandard = 16,
  kFixedDays = 18,
  kFixedPower = 20,
  kFixedWater = 22,
  kFixedLease1 = 25,
  kFixedPerDay = 27,
  kFixedLease2 = 31,
  kFixedLease3 = 33,
  kFixedLease1Text = 35,
  kFixedLease2Text = 40,
  kFixedDaysPerMonth = 41,
  kFixedPerHour = 42,
  kFixedPerMinute = 44,
  kFixedMinutesPerDay = 48,
  kFixedLease3Text = 50,
  kFixedHoursPerDay = 54,
  kFixedMore = 57,
  kFixedOk = 61,
  kFixedCancel = 62,
  kFixedHelp = 63,
};

// The hints when a divisor is 0 (UTF-8, "|" breaks a line).
inline constexpr const char* kTextNoDays =
    "Die Tage pro Woche dürfen nicht 0 sein!||Die anteiligen Fixkosten bleiben unverändert.";
inline constexpr const char* kTextNoHours =
    "Die Stunden pro Tag dürfen nicht 0 sein!||Die anteiligen Fixkosten bleiben unverändert.";

class UpdatefixbeForm : public MasterForm {
 public:
  UpdatefixbeForm();
  Severity Setup() override;
  Severity OnAccepted() override;

 private:
  // The shares per day, hour and minute from FIX:FSUM, and the shown working time; false (with
  // a hint, nothing changed) when days or hours are 0.
  bool DeriveShares();

  // Shown, not stored.
  int32_t days_per_month_ = 0;
  int32_t hours_per_day_ = 0;
  int32_t minutes_per_day_ = 0;
};

}  // namespace razazo
