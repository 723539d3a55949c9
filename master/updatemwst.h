#pragma once
// `updateMwst`, the form of the VAT rate (whole percent) and the seller's tax number ("Adding a
// mwst Record" on a new installation, "Changing a mwst Record" afterwards).
#include "master/list_window.h"

namespace razazo {

extern const LayoutDeclaration brims039;

enum UpdateMwstControl : int {
  kVatSheet = 1,
  kVatTab = 2,
  kVatRate = 4,
  kVatTaxNumber = 6,
  kVatOk = 7,
  kVatCancel = 8,
  kVatHelp = 9,
};

class UpdateMwstForm : public MasterForm {
 public:
  UpdateMwstForm();
};

}  // namespace razazo
