/*
 * Builds the fixed-costs form of one branch and derives from its entries the monthly sum and the
 * shares per day, hour and minute. BuildBrims023 declares the window, and Decl ties it to the FIX
 * file with its history keys, titles and "FI" ids. UpdatefixbeForm reacts to accepted controls:
 * the calculate button and the hours entry go through DeriveShares. DeriveShares reads the sum and
 * working time from the record buffer, writes the three shares back, and fills three members that
 * Setup bound to read-only controls. When days or hours are zero, DeriveShares returns false after
 * a hint, and the record keeps its earlier shares and sum.
 */
#include "master/updatefixbe.h"

#include <map>
#include <string>
#include <utility>

#include "platform/decimal.h"
#include "platform/message_box.h"

namespace razazo {
namespace {

// The highest control number in the layout; BuildBrims023 emits one control for each number from 1
// up to this value.
constexpr int kControls = 63;
constexpr int kTab = kFixedTab;

// Prompts and plain texts sit one unit below their row and are 9 high against 11 for entries, so a
// label lines up with the entry on the same y.
ControlDecl Prompt(int x, int y, int w, std::string text) {
  return Control(kControlPrompt, std::move(text)).At({x, y + 1, w, 9}).Parent(kTab);
}
ControlDecl Text(int x, int y, int w, std::string text) {
  return Control(kControlString, std::move(text)).At({x, y + 1, w, 9}).Parent(kTab);
}
ControlDecl Entry(UpdatefixbeControl id, int x, int y, int w, std::string use,
                  std::string picture) {
  return Control(kControlEntry)
      .Id(id)
      .Use(std::move(use))
      .Picture(std::move(picture))
      .At({x, y, w, 11})
      .Parent(kTab);
}
// A string control with a USE field: it shows a stored value without letting the user type into
// it.
ControlDecl Shown(UpdatefixbeControl id, int x, int y, int w, std::string use,
                  std::string picture) {
  return Control(kControlString)
      .Id(id)
      .Use(std::move(use))
      .Picture(std::move(picture))
      .At({x, y, w, 11})
      .Parent(kTab);
}
// Fills a number that has no declared control with an empty string of zero size on the tab, so
// every later number keeps its place.
ControlDecl Spacer() { return Control(kControlString).At({0, 0, 0, 0}).Parent(kTab); }

// Controls are collected by number in a map and only turned into the ordered list at the end, so
// the declarations below can follow the screen rather than the numbering.
WindowLayout BuildBrims023() {
  WindowLayout l;
  l.name = "brimsel_qor$brims023";
  l.title = "";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = false;
  l.centered = true;
  l.at = {0, 0, 560, 290};
  std::map<int, ControlDecl> c;
  // The sheet and its single tab; every other control except the three bottom buttons hangs on the
  // tab.
  c[kFixedSheet] = Control(kControlSheet).Id(kFixedSheet).At({4, 4, 552, 256});
  c[kFixedTab] = Control(kControlTab, "DETAILS / Änderungen möglich").Id(kFixedTab).Parent(1);

  // Left: the branch and its monthly costs.
  constexpr int px = 12, pw = 120, ex = 134;
  c[13] = Prompt(px, 24, pw, "BETRIEB / BETRIEBSTEIL  ");
  c[kFixedBranch] = Entry(kFixedBranch, ex, 24, 120, "FIX:FBETR", "s25");
  c[3] = Prompt(px, 42, pw, "Miete pro Monat  ");
  c[kFixedRent] = Entry(kFixedRent, ex, 42, 60, "FIX:MIE", "N10.`2");
  c[11] = Prompt(px, 56, pw, "Heizkosten pro Monat  ");
  c[kFixedHeating] = Entry(kFixedHeating, ex, 56, 60, "FIX:GAS", "N10.`2");
  c[19] = Prompt(px, 70, pw, "Strom pro Monat  ");
  c[kFixedPower] = Entry(kFixedPower, ex, 70, 60, "FIX:STRO", "N10.`2");
  c[21] = Prompt(px, 84, pw, "Wasser pro Monat  ");
  c[kFixedWater] = Entry(kFixedWater, ex, 84, 60, "FIX:WAS", "N10.`2");
  c[24] = Prompt(px, 102, pw, "Leasing 1 pro Monat ");
  c[kFixedLease1] = Entry(kFixedLease1, ex, 102, 60, "FIX:LEA1", "N10.`2");
  c[34] = Prompt(198, 102, 20, "für  ");
  c[kFixedLease1Text] = Entry(kFixedLease1Text, 218, 102, 100, "FIX:L1TXT", "s25");
  c[30] = Prompt(px, 116, pw, "Leasing 2 pro Monat  ");
  c[kFixedLease2] = Entry(kFixedLease2, ex, 116, 60, "FIX:LEA2", "N10.`2");
  c[39] = Prompt(198, 116, 20, "für  ");
  c[kFixedLease2Text] = Entry(kFixedLease2Text, 218, 116, 100, "FIX:L2TXT", "s25");
  c[32] = Prompt(px, 130, pw, "weitere Fixkosten pro Monat  ");
  c[kFixedLease3] = Entry(kFixedLease3, ex, 130, 60, "FIX:LEA3", "N10.`2");
  c[49] = Prompt(198, 130, 20, "für  ");
  c[kFixedLease3Text] = Entry(kFixedLease3Text, 218, 130, 100, "FIX:L3TXT", "s25");

  // Right: the working time.
  constexpr int rx = 340;
  c[15] = Text(rx, 24, 120, "ARBEITSZEIT  ");
  c[17] = Prompt(rx, 40, 150, " Tage pro Woche (z.B. 5 oder 7) ");
  c[kFixedDays] = Entry(kFixedDays, 500, 40, 24, "FIX:TAGE", "n2");
  c[6] = Prompt(rx, 54, 150, "Stunden pro Tag  ");
  c[kFixedHours] = Entry(kFixedHours, 500, 54, 24, "FIX:STUND", "n2");
  c[8] = Text(rx, 72, 150, "Standardwerte:  5 Tage pro Woche");
  c[55] = Text(rx + 68, 82, 100, "8 Std. pro Tag");
  c[kFixedStandard] = Control(kControlButton, "STANDARD-  WERTE benutzen")
                          .Id(kFixedStandard)
                          .At({rx, 98, 120, 16})
                          .Parent(kTab);
  c[kFixedCalculate] = Control(kControlButton, "            Berechnung")
                           .Id(kFixedCalculate)
                           .Icon("Read This.ico")
                           .At({rx, 120, 120, 16})
                           .Parent(kTab);

  // Below: what is derived.
  constexpr int dx = 12, dw = 170, vx = 186, vw = 70, ux = 260;
  c[38] = Prompt(dx, 152, dw, "Summe Fixkosten pro Monat");
  c[kFixedSum] = Shown(kFixedSum, vx, 152, vw, "FIX:FSUM", "n12.`2");
  c[37] = Text(ux, 152, 60, "EUR / Monat");
  c[29] = Prompt(dx, 166, dw, "anteilige Fixkosten pro Tag bei ");
  c[kFixedPerDay] = Shown(kFixedPerDay, vx, 166, vw, "FIX:FSUMT", "n12.`4");
  c[28] = Text(ux, 166, 60, "EUR / Tag");
  c[58] = Prompt(dx, 180, dw, "anteilige Fixkosten pro Std. bei");
  c[kFixedPerHour] = Shown(kFixedPerHour, vx, 180, vw, "FIX:FSUMSTD", "n12.`4");
  c[47] = Text(ux, 180, 60, "EUR / Std.");
  c[60] = Prompt(dx, 194, dw, "anteilige Fixkosten pro Minute bei");
  c[kFixedPerMinute] = Shown(kFixedPerMinute, vx, 194, vw, "FIX:SUMIN", "n12.`5");
  c[45] = Text(ux, 194, 60, "EUR / min.");
  c[52] = Prompt(rx, 152, 160, "Tage pro Monat (BWA rechnerisch)");
  // These three have no USE field; Setup binds them to the form's members, which DeriveShares
  // fills.
  c[kFixedDaysPerMonth] = Shown(kFixedDaysPerMonth, 506, 152, 30, "", "n2");
  c[46] = Prompt(rx, 166, 160, "Stunden pro Tag (BWA Eingabe)");
  c[kFixedHoursPerDay] = Shown(kFixedHoursPerDay, 506, 166, 30, "", "n3");
  c[59] = Prompt(rx, 180, 160, "Minuten pro Tag  (BWA rechnerisch)");
  c[kFixedMinutesPerDay] = Shown(kFixedMinutesPerDay, 506, 180, 30, "", "n4");
  c[56] = Prompt(dx, 222, 120, "weitere Informationen  ");
  c[kFixedMore] = Entry(kFixedMore, ex, 222, 410, "FIX:ZUSATZ", "S80");

  // The three bottom buttons belong to the window itself, not to the tab.
  c[kFixedOk] = Control(kControlButton, "  ENDE")
                    .Id(kFixedOk)
                    .Icon("TINEXITS.ICO")
                    .At({344, 266, 64, 18})
                    .Default();
  c[kFixedCancel] = Control(kControlButton, "Abbruch")
                        .Id(kFixedCancel)
                        .Icon("cancel_haa.ico")
                        .At({416, 266, 64, 18});
  c[kFixedHelp] = Control(kControlButton, "Help")
                      .Id(kFixedHelp)
                      .At({488, 266, 64, 18})
                      .Does(StandardAction::kHelpContents);
  // Walks 1..kControls so that control n lands at index n-1; a number with no entry in the map,
  // such as 5, gets a Spacer instead.
  for (int n = 1; n <= kControls; ++n) {
    auto it = c.find(n);
    l.controls.push_back(it != c.end() ? it->second : Spacer());
  }
  return l;
}

// Built once on the first call and kept for the program's life, which meets MasterForm's rule that
// its declaration outlive the form.
const MasterFormDecl& Decl() {
  static const MasterFormDecl decl = [] {
    MasterFormDecl s;
    s.layout = &brims023;
    s.record = &FixbeLayout();
    s.ok = kFixedOk;
    s.cancel = kFixedCancel;
    // Each pair maps a control to the 1-based field of the FIX record that Ctrl+' recalls into it.
    s.history = {{kFixedBranch, 2},     {kFixedRent, 3},        {kFixedHours, 25},
                 {kFixedSum, 20},       {kFixedHeating, 4},     {kFixedDays, 24},
                 {kFixedPower, 5},      {kFixedWater, 6},       {kFixedLease1, 8},
                 {kFixedPerDay, 21},    {kFixedLease2, 10},     {kFixedLease3, 12},
                 {kFixedLease1Text, 7}, {kFixedLease2Text, 9},  {kFixedPerHour, 22},
                 {kFixedPerMinute, 23}, {kFixedLease3Text, 11}, {kFixedMore, 29}};
    s.insert_title = "NEU FIXKOSTEN";
    s.change_title = "ÄNDERN FIXKOSTEN";
    // When FIID is blank as the window opens, it is filled with an "FI" id.
    s.id_field = "FIID";
    s.id_tag = "FI";
    return s;
  }();
  return decl;
}

// Beeps, then shows the text in an information box whose only button is OK.
void Hint(const char* text) {
  Beep(150, 16);
  ShowMessage(text, "H I N W E I S", MessageIcon::kInformation, kButtonOk, kButtonOk);
}

}  // namespace

const LayoutDeclaration brims023(BuildBrims023);

UpdatefixbeForm::UpdatefixbeForm() : MasterForm(Decl()) {}

// The base setup runs first; when it fails or leaves no window, nothing is bound.
Severity UpdatefixbeForm::Setup() {
  Severity s = MasterForm::Setup();
  if (s != SeverityNone || !window()) return s;
  // The three working-time readouts show these members, not record fields, so they are never saved
  // with the record.
  window()->Bind(kFixedDaysPerMonth, UseLong(days_per_month_));
  window()->Bind(kFixedHoursPerDay, UseLong(hours_per_day_));
  window()->Bind(kFixedMinutesPerDay, UseLong(minutes_per_day_));
  return SeverityNone;
}

bool UpdatefixbeForm::DeriveShares() {
  RecordBuffer& r = Record();
  const double days = r.GetReal("TAGE");
  const double hours = static_cast<double>(r.Get("STUND").AsLong());
  // A share per day or hour of no days or hours does not exist; what is stored stays.
  if (!(days > 0 || days < 0)) {
    Hint(kTextNoDays);
    if (window()) window()->Select(kFixedDays);
    return false;
  }
  // STUND is read as a whole number, so this comparison is exact.
  if (hours == 0) {
    Hint(kTextNoHours);
    if (window()) window()->Select(kFixedHours);
    return false;
  }
  // A month counts as four weeks, so the divisor is the days per week times four.
  const double per_day = r.GetReal("FSUM") / (days * 4.0);
  r.Set("FSUMT", Value::Real(per_day));
  r.Set("SUMIN", Value::Real(per_day / hours / 60.0));
  r.Set("FSUMSTD", Value::Real(per_day / hours));
  // The readouts are truncated toward zero; a day count of 5.3 gives 21.2, which shows as 21.
  days_per_month_ = static_cast<int32_t>(days * 4.0);
  hours_per_day_ = static_cast<int32_t>(hours);
  minutes_per_day_ = static_cast<int32_t>(hours * 60);
  return true;
}

// The base handling runs first; nothing here runs when it reports a problem or there is no window.
Severity UpdatefixbeForm::OnAccepted() {
  Severity s = MasterForm::OnAccepted();
  Window* w = window();
  if (!w || s != SeverityNone) return s;
  RecordBuffer& r = Record();
  switch (w->Accepted()) {
    // Sets 5 days of 8 hours and 480 minutes; the shares are not derived here but wait for
    // "Berechnung" or for the hours entry.
    case kFixedStandard:
      SyncBrowseRecords();
      r.Set("TAGE", Value::Real(5));
      r.Set("STUND", Value::Long(8));
      r.Set("MINUT", Value::Long(480));
      // A branch name that is empty or made only of spaces counts as blank.
      if (r.GetText("FBETR").find_first_not_of(' ') == std::string::npos)
        r.Set("FBETR", Value::Text("Stammhaus"));
      w->Display();
      break;
    case kFixedCalculate: {
      SyncBrowseRecords();
      // The sum goes first into a copy: with no days or hours nothing may change.
      const double before = r.GetReal("FSUM");
      Decimal sum = 0;
      // The seven monthly items are added as decimals and converted to a real only once, for
      // storing.
      for (const char* item : {"MIE", "GAS", "STRO", "WAS", "LEA1", "LEA2", "LEA3"})
        sum = sum + r.Get(item).AsDecimal();
      r.Set("FSUM", Value::Real(sum.ToReal()));
      if (!DeriveShares()) r.Set("FSUM", Value::Real(before));
      w->Display();
      break;
    }
    // Changing the hours derives the shares again from the FSUM already stored; the items are not
    // added up again.
    case kFixedHours:
      // Accept-all on saving passes here too: it recomputes nothing and asks nothing.
      if (w->InAcceptAll()) break;
      DeriveShares();
      w->Display();
      break;
    // For every other accepted control, the base result is returned unchanged.
    default:
      break;
  }
  return s;
}

}  // namespace razazo
