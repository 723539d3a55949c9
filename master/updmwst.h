#pragma once
// `UpdMwSt`, the VAT rate and the tax number ("Details  MwSt / Steuer-Nr.  "): the one record
// of `mwst`, which the order form copies into every new order. The list offers no insert and no
// delete: "Werte Ändern" changes the record, and on an empty file (a new installation) it adds
// it, so the file never holds more than one record through this list.
#include "master/list_window.h"

namespace razazo {

extern const LayoutDeclaration brims038;

enum UpdMwStControl : int {
  kVatList = 1,
  kVatListInsert = 2,  // hidden
  kVatListChange = 3,
  kVatListDelete = 4,  // hidden
  kVatListSheet = 5,
  kVatListTab = 6,
  kVatListClose = 7,
};

class UpdMwStWindow : public ListWindow {
 public:
  UpdMwStWindow();
  uint8_t AdjustRequest(uint8_t request) override;
  void AfterRedraw() override;
};

}  // namespace razazo
