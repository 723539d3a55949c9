#pragma once
// `Updatefremd`, the form of one outside service ("NEUE Fremdleistung" / "ÄNDERN der
// Fremdleistung"): cost type, firm, price and the unit it is per, the firm's address and
// contacts, and notes. A new service gets the id "FR…" and the unit "m²" as the form opens.
#include "master/list_window.h"

namespace razazo {

extern const LayoutDeclaration brims021;

enum UpdatefremdControl : int {
  kServiceSheet = 1,
  kServiceTab = 2,
  kServiceCostType = 4,
  kServiceFirm = 6,
  kServicePrice = 8,
  kServiceUnit = 10,
  kServiceGroup = 11,
  kServiceStreet = 13,
  kServicePostcode = 15,
  kServiceTown = 17,
  kServiceMobile = 19,
  kServicePhone = 21,
  kServiceFax = 23,
  kServiceEmail = 25,
  kServiceWeb = 27,
  kServiceContact = 29,
  kServiceNotes = 31,
  kServiceOk = 33,
  kServiceCancel = 34,
};

class UpdatefremdForm : public MasterForm {
 public:
  UpdatefremdForm();

 protected:
  void OnOpened() override;
};

}  // namespace razazo
