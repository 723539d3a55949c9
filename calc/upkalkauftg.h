#pragma once
// `Upkalkauftg`, the form of one position of an order (an `akalk` record): the calculation form
// (calc/updatekalk.h) on the position, with the resin factory values copied from the first
// `kalk` record each time it opens, an editable label designation ("Etik.-Bezeichnung", filled
// by the calculation while empty) and the order's running totals (calc/order_totals.h). The
// order form calls it with insert, change or delete.
//
// "   ENDE" first offers a rebuilt designation that differs from the one on the form, then
// writes the position together with its stored order's totals in one transaction and only then
// moves the running totals; a failed write is reported and the form stays open. A delete asks
// "Confirm Delete" and is written the same way, without opening the form.
#include "calc/engine.h"
#include "calc/updatekalk.h"
#include "framework/window/window_controller.h"

namespace razazo {

// The form's layout.
extern const LayoutDeclaration brims027;

// The controls the code refers to, by number (checked against the layout when it is built).
enum UpkalkauftgControl : int {
  kPosEfrk2 = 7,
  kPosOutside2 = 8,  // combo over fremneu
  kPosEfrk1 = 10,
  kPosMldh = 13,
  kPosDomh = 15,
  kPosFldh = 16,
  kPosBfk = 20,
  kPosDesignation = 24,
  kPosEfrk3 = 25,
  kPosDoko = 27,
  kPosAskg = 28,
  kPosEmlp = 33,
  kPosFlndh = 36,
  kPosCalculate = 38,
  kPosFgesp = 39,
  kPosKgesp = 40,
  kPosFrko = 50,
  kPosFstp = 51,
  kPosKstp = 54,
  kPosGew = 58,
  kPosAbg = 59,
  kPosFixedCost = 64,  // combo over fixbe
  kPosEcmp = 65,
  kPosGeeu = 67,
  kPosWage = 71,  // combo over lohn
  kPosEtl = 78,
  kPosEtb = 79,
  kPosEtk = 81,
  kPosEfl = 82,
  kPosFlsur = 86,
  kPosMlsur = 89,
  kPosLohn = 91,
  kPosCmsur = 93,
  kPosEst = 95,
  kPosSurp = 97,
  kPosEdr = 99,
  kPosOutside1 = 101,  // combo over fremd
  kPosAfl = 103,
  kPosAsk = 105,
  kPosAdzm = 107,
  kPosAdz = 109,
  kPosEdrg = 113,
  kPosSurkg = 115,
  kPosOk = 116,
  kPosCancel = 117,
};

// The question on saving when the designation rebuilt from the label's size differs.
inline constexpr std::string_view kDesignationQuestionTitle = "FRAGE";
std::string DesignationQuestion(std::string_view rebuilt, std::string_view typed);

class UpkalkauftgForm : public WindowController {
 public:
  UpkalkauftgForm();
  ~UpkalkauftgForm() override;

  Severity Setup() override;
  void RunLoop() override;
  void PrimeNewRecord() override;
  Severity PrepareRequest() override;
  Severity OnWindowEvent() override;
  Severity OnAccepted() override;
  Severity OnCompleted() override;
  Severity OnFieldEvent() override;
  Severity OnSelected() override;
  Severity OnRejected() override;
  Severity OnNewSelection() override;

 private:
  void ShowResult(const CalcResult& result);
  // The label-area step of the first outside-service lookup (entered, moved in, refused).
  void CheckLabelAreaFor101();
  // Offers the rebuilt designation when it differs from the one on the form.
  void CheckDesignation();

  CalcLookups lookups_;
};

}  // namespace razazo
