#pragma once
// `Browselohn`, the list of wage rates (" ÜBERSICHT  LOHNKOSTEN"): every record of `lohn` with
// its kind of wage and hourly wage; " NEU", "Details" and "Löschen" call `Updatelohn`. The list
// has one tab and therefore shows the wages by id (the order of the tab "Übersicht"); typing
// on the list finds an id.
#include "master/list_window.h"

namespace razazo {

extern const LayoutDeclaration brims009;

enum BrowselohnControl : int {
  kWageList = 1,
  kWageListInsert = 2,
  kWageListChange = 3,
  kWageListDelete = 4,
  kWageListSheet = 5,
  kWageListTab = 6,
  kWageListClose = 7,
};

class BrowselohnWindow : public ListWindow {
 public:
  BrowselohnWindow();
};

}  // namespace razazo
