/*
 * Declares the wage-rate form on the LOHN file. When a record is inserted or changed, the form
 * stores the wage per minute next to the wage per hour before the base completion runs.
 */
#include "master/updatelohn.h"

#include "platform/decimal.h"

namespace razazo {
namespace {

WindowLayout BuildBrims022() {
  WindowLayout l;
  l.name = "brimsel_qor$brims022";
  l.title = "Update the lohn File";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = false;
  l.centered = true;
  l.at = {0, 0, 420, 110};
  l.controls = {
      Control(kControlSheet).Id(kWageSheet).At({4, 4, 412, 76}),
      Control(kControlTab, "DETAIL").Id(kWageTab).Parent(kWageSheet),
      Control(kControlPrompt, "Lohnart    (z.B. Facharbeiter, Aushilfe ...)   ")
          .At({12, 26, 170, 10})
          .Parent(kWageTab),
      Control(kControlEntry)
          .Id(kWageKind)
          .Use("LOH:LBEZ")
          .Picture("s50")
          .At({186, 24, 220, 12})
          .Parent(kWageTab),
      Control(kControlPrompt, "Lohn / Std. in EUR  ").At({12, 46, 170, 10}).Parent(kWageTab),
      Control(kControlEntry)
          .Id(kWageHourly)
          .Use("LOH:LOHN")
          .Picture("N8.`2")
          .At({186, 44, 60, 12})
          .Parent(kWageTab),
      Control(kControlButton, "  ENDE")
          .Id(kWageOk)
          .Icon("TINEXITS.ICO")
          .At({208, 86, 64, 18})
          .Default(),
      Control(kControlButton, "Abbruch")
          .Id(kWageCancel)
          .Icon("cancel_haa.ico")
          .At({280, 86, 64, 18}),
      Control(kControlButton, "Help")
          .Id(kWageHelp)
          .At({352, 86, 64, 18})
          .Does(StandardAction::kHelpContents),
  };
  return l;
}

const MasterFormDecl& Decl() {
  static const MasterFormDecl decl = [] {
    MasterFormDecl s;
    s.layout = &brims022;
    s.record = &LohnLayout();
    s.ok = kWageOk;
    s.cancel = kWageCancel;
    // Ctrl+' recalls field 2 into the wage kind and field 4 into the hourly wage.
    s.history = {{kWageKind, 2}, {kWageHourly, 4}};
    s.insert_title = "NEUE LÖHNE";
    s.change_title = "DETAILS bzw. Änderungen";
    s.id_field = "LOID";
    // A blank LOID is filled with an "LI" id as the window opens.
    s.id_tag = "LI";
    return s;
  }();
  return decl;
}

}  // namespace

const LayoutDeclaration brims022(BuildBrims022);

UpdatelohnForm::UpdatelohnForm() : MasterForm(Decl()) {}

// Example: LOHN 18.00 gives LOMIN 0.3, and 17.50 gives 0.291666…, kept as far as the real holds
// it. Any other request leaves LOMIN untouched.
Severity UpdatelohnForm::OnCompleted() {
  // Every stored wage carries its rate per minute; the division keeps its full precision.
  if (REQUEST == InsertRecord || REQUEST == ChangeRecord) {
    SyncBrowseRecords();
    const Decimal per_minute = Record().Get("LOHN").AsDecimal() / Decimal(60);
    Record().Set("LOMIN", Value::Real(per_minute.ToReal()));
  }
  // Runs after LOMIN is set, so the base completion sees the record with it.
  return MasterForm::OnCompleted();
}

}  // namespace razazo
