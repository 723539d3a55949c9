#pragma once
// `Nbrowauf`, the list of all orders ("  Anzeige aller Aufträge  "): every record of `auftrag`
// in a browse list, from which "  Neu", "Details" and "Löschen" call the order form `Nupdauf`
// with request 1, 2 or 3. The tab picks the sort order: order number, customer, street or town;
// any other selection of the sheet sorts by status. Typing on the list positions by the order's
// field.
#include <memory>

#include "framework/window/browse_list.h"
#include "framework/window/locator.h"
#include "framework/window/resizer.h"
#include "framework/window/window_controller.h"
#include "platform/view.h"

namespace razazo {

// The list's layout.
extern const LayoutDeclaration brims026;

// The controls the code refers to, by number (checked against the layout when it is built).
enum NbrowaufControl : int {
  kOrderList = 1,
  kOrderListInsert = 2,
  kOrderListChange = 3,
  kOrderListDelete = 4,
  kOrderListSheet = 5,
  kOrderListTabNumber = 6,
  kOrderListTabCustomer = 7,
  kOrderListTabStreet = 8,
  kOrderListTabTown = 9,
  kOrderListClose = 10,
  kOrderListHelp = 11,
};

// The list over auftrag: its order follows the selected tab.
class OrderBrowse : public BrowseList {
 public:
  bool ApplyOrderChoice(uint8_t force) override;
};

class NbrowaufWindow : public WindowController {
 public:
  Severity Setup() override;
  Severity OnAccepted() override;
  // Runs `Nupdauf` with the request and answers its response.
  uint8_t CallUpdate(uint16_t procedure, uint8_t request) override;

  OrderBrowse browse;

 private:
  // One per sort order, in the order they are added (number, customer, street, town, status).
  Locator locators_[5];
  std::unique_ptr<View> view_;
  Resizer resizer_;
};

}  // namespace razazo
