#pragma once
// `uptext`, the form of one standard text ("Neue Standardtexte" / "Detail / Ändern"): a short
// description, the category chosen by radio, and up to three lines. The category is stored as
// the order form looks for it ("Einleitung", "Zahlungsbedingung", "Unterschrift",
// "Zusatzinfo"); a signature has no second line, so its line 2 is hidden (and kept as it was).
// A new text gets the id "TI…".
#include "master/list_window.h"

namespace razazo {

extern const LayoutDeclaration brims033;

enum UptextControl : int {
  kTextSheet = 1,
  kTextTab = 2,
  kTextName = 4,
  kTextCategory = 6,  // option group
  kTextIntroduction = 7,
  kTextPayment = 8,
  kTextSignature = 9,
  kTextExtra = 10,
  kTextCategoryLabel = 12,
  kTextLine1 = 15,
  kTextLine2Prompt = 16,
  kTextLine2 = 17,
  kTextLine3 = 22,
  kTextOk = 23,
  kTextCancel = 24,
};

class UptextForm : public MasterForm {
 public:
  UptextForm();
  void PrimeNewRecord() override;
  Severity OnAccepted() override;

 protected:
  void OnOpened() override;

 private:
  // Line 2 shows unless the text is a signature.
  void ShowLines();
};

}  // namespace razazo
