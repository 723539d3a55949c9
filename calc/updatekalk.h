#pragma once
// `Updatekalk`, the form of one standalone calculation (a `kalk` record, "Kalkulation ohne
// Auftragsanbindung"). The calculation list calls it with insert, change or delete. The user
// enters the label's size and number, the dome height, the resin reference values, wage,
// fixed-cost, time, printing and outside costs and the desired profit, takes rates from four
// lookup combos (wages, fixed costs, two outside services), presses "   Kalkulation !" to run the
// engine (calc/engine.h, standalone variant) and saves with "   ENDE". Saving writes what the form
// holds: the results are those of the last calculation (or the stored ones), never recomputed.
// "Abbruch" closes without asking. A delete is carried out after "Confirm Delete" without
// opening the form.
//
// The form edits the global kalk record buffer directly; the combos use the lookup files' record
// buffers as their current value.
#include <memory>

#include "app/dictionary/data_files.h"
#include "calc/engine.h"
#include "framework/window/file_drop.h"
#include "framework/window/window_controller.h"
#include "platform/view.h"

namespace razazo {

// The form's layout.
extern const LayoutDeclaration brims031;
// The same layout built afresh: the order-position form shows this form renumbered.
WindowLayout BuildCalcFormLayout();

// The controls the code refers to, by number (checked against the layout when it is built).
enum UpdatekalkControl : int {
  kKalkDesignation = 3,
  kKalkEfrk2 = 8,
  kKalkOutside2 = 9,  // combo over fremneu
  kKalkEfrk1 = 11,
  kKalkMldh = 14,
  kKalkDomh = 16,
  kKalkFldh = 17,
  kKalkBfk = 21,
  kKalkEfrk3 = 24,
  kKalkDoko = 26,
  kKalkAskg = 27,
  kKalkEmlp = 32,
  kKalkFlndh = 35,
  kKalkCalculate = 37,
  kKalkFgesp = 38,
  kKalkKgesp = 39,
  kKalkFrko = 49,
  kKalkFstp = 50,
  kKalkKstp = 53,
  kKalkGew = 57,
  kKalkAbg = 58,
  kKalkFixedCost = 63,  // combo over fixbe
  kKalkEcmp = 65,
  kKalkGeeu = 67,
  kKalkWage = 71,  // combo over lohn
  kKalkEtl = 76,
  kKalkEtk = 78,
  kKalkEfl = 79,
  kKalkFlsur = 84,
  kKalkEtb = 86,
  kKalkMlsur = 88,
  kKalkLohn = 90,
  kKalkCmsur = 92,
  kKalkEst = 94,
  kKalkSurp = 96,
  kKalkEdr = 98,
  kKalkOutside1 = 100,  // combo over fremd
  kKalkAfl = 102,
  kKalkAsk = 104,
  kKalkAdzm = 106,
  kKalkAdz = 108,
  kKalkEdrg = 112,
  kKalkSurkg = 113,
  kKalkSurkgUnit = 114,
  kKalkOk = 115,
  kKalkCancel = 116,
  kKalkHelp = 117,
};

// The four lookup combos of a calculation form: wage rates, fixed costs and the two outside
// services, copying their rates into `target` (a kalk or akalk record). Registered with the
// form as file drops; they live as long as the form.
class CalcLookups {
 public:
  struct Controls {
    int wage, fixed_cost, outside1, outside2;
  };
  // REQUIRES: the form's window is open; the four lookup files are open.
  void SetUp(WindowController& form, RecordBuffer& target, const Controls& controls);

 private:
  // One lookup combo over a master-data file, with the view it reads.
  struct Lookup {
    std::unique_ptr<View> view;
    FileDropCombo combo;
  };
  Lookup wage_, fixed_cost_, outside1_, outside2_;
};

class UpdatekalkForm : public WindowController {
 public:
  UpdatekalkForm();
  ~UpdatekalkForm() override;

  Severity Setup() override;
  void RunLoop() override;
  Severity OnAccepted() override;
  Severity OnFieldEvent() override;

 private:
  // After the engine: show its results and move to the field it asks for.
  void ShowResult(const CalcResult& result);

  CalcLookups lookups_;
};

}  // namespace razazo
