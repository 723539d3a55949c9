#pragma once
// `Updatelohn`, the form of one wage rate ("NEUE LÖHNE" for a new one, "DETAILS bzw.
// Änderungen" for a change): the kind of wage and the wage per hour. Saving with "  ENDE" also
// stores the wage per minute (LOH:LOMIN = LOH:LOHN / 60, unrounded), which the calculation
// takes with the wage. A new wage gets the id "LI…" as the form opens.
#include "master/list_window.h"

namespace razazo {

extern const LayoutDeclaration brims022;

enum UpdatelohnControl : int {
  kWageSheet = 1,
  kWageTab = 2,
  kWageKind = 4,
  kWageHourly = 6,
  kWageOk = 7,
  kWageCancel = 8,
  kWageHelp = 9,
};

class UpdatelohnForm : public MasterForm {
 public:
  UpdatelohnForm();
  Severity OnCompleted() override;
};

}  // namespace razazo
