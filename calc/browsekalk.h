#pragma once
// `Browsekalk`, the list of standalone calculations ("ÜBERSICHT  KALKULATIONEN "): every record
// of `kalk` in a browse list, from which "&Insert", "DETAILS" and "&Delete" call the calculation
// form `Updatekalk` with request 1, 2 or 3. The tab sheet picks the sort order: the second tab
// sorts by KAL:LOID, the third by KAL:FIID, the fourth by KAL:AUFID, every other one by
// KAL:FRID; typing on the list positions by the order's field. The form fills none of those
// fields, so in practice every order shows the same calculations.
#include <memory>

#include "framework/window/browse_list.h"
#include "framework/window/locator.h"
#include "framework/window/resizer.h"
#include "framework/window/scroll_step.h"
#include "framework/window/window_controller.h"
#include "platform/view.h"

namespace razazo {

// The list's layout.
extern const LayoutDeclaration brims029;

// The controls the code refers to, by number (checked against the layout when it is built).
enum BrowsekalkControl : int {
  kCalcList = 1,
  kCalcListInsert = 2,
  kCalcListChange = 3,
  kCalcListDelete = 4,
  kCalcListSheet = 5,
  kCalcListTabLast = 6,  // "letzte durchgeführte Kalkulation "
  kCalcListTabLoid = 7,
  kCalcListTabFiid = 8,
  kCalcListTabAuf = 9,
  kCalcListTab5 = 10,
  kCalcListClose = 11,
  kCalcListHelp = 12,
};

// The list over kalk: its order follows the selected tab.
class KalkBrowse : public BrowseList {
 public:
  bool ApplyOrderChoice(uint8_t force) override;
};

class BrowsekalkWindow : public WindowController {
 public:
  Severity Setup() override;
  // Runs `Updatekalk` with the request and answers its response.
  uint8_t CallUpdate(uint16_t procedure, uint8_t request) override;

  KalkBrowse browse;

 private:
  // One per sort order, in the order the orders are added (LOID, FIID, AUFID, FRID).
  StringStep steps_[4];
  Locator locators_[4];
  std::unique_ptr<View> view_;
  Resizer resizer_;
};

}  // namespace razazo
