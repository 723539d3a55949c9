#pragma once
// `Browsefixbe`, the list of the business's fixed costs (" Übersicht Fixkosten / Stammbetrieb
// ....Betriebsteile"): one row per branch with its monthly sum, its share per day and its
// working time, by id; "NEU", "Detail" and "Löschen" call `Updatefixbe`.
#include "master/list_window.h"

namespace razazo {

extern const LayoutDeclaration brims012;

enum BrowsefixbeControl : int {
  kFixedList = 1,
  kFixedListInsert = 2,
  kFixedListChange = 3,
  kFixedListDelete = 4,
  kFixedListSheet = 5,
  kFixedListTab = 6,
  kFixedListClose = 7,
};

class BrowsefixbeWindow : public ListWindow {
 public:
  BrowsefixbeWindow();
};

}  // namespace razazo
