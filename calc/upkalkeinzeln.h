#pragma once
// `Upkalkeinzeln`, the factory-values form ("STANDARDWERTE"): edits the five resin reference
// values FLSUR, MLSUR, CMSUR, SURP and SURKG kept in the first record of `kalk` in record
// order. Started from the menu without a request; " ENDE" writes the values back, "Abbruch"
// closes without writing. Called with insert, change or delete it refuses (messages 20, 38, 12).
// When `kalk` holds no record yet, " ENDE" adds the factory-values record, which then is the
// first record in record order.
//
// The values are loaded through the kalk record buffer but edited in the form's own copy: other
// windows (the calculation list) read kalk records into the shared buffer while this form waits
// for the user, and " ENDE" must neither write their record nor lose what was typed.
#include <string>

#include "app/dictionary/data_files.h"
#include "framework/window/window_controller.h"

namespace razazo {

// The form's layout.
extern const LayoutDeclaration brims030;

// The controls the code refers to, by number (checked against the layout when it is built).
enum UpkalkeinzelnControl : int {
  kFactoryFlsur = 4,
  kFactoryMlsur = 6,
  kFactoryCmsur = 8,
  kFactorySurp = 10,
  kFactorySurkg = 14,
  kFactoryOk = 16,
  kFactoryCancel = 17,
  kFactoryHelp = 18,
};

class UpkalkeinzelnForm : public WindowController {
 public:
  Severity Setup() override;
  Severity OnWindowEvent() override;
  Severity OnAccepted() override;

 private:
  // Loads the first record in record order into the kalk buffer (zeroes when there is none).
  void LoadFactoryRecord();
  // Writes the five values into the factory-values record, adding it when there is none.
  // False when the write failed (the error manager has said why; the form stays open).
  bool WriteFactoryRecord();

  std::string position_;  // where the factory-values record lies; "" when kalk was empty
  RecordBuffer values_{KalkLayout()};  // what the form shows and the user edits
};

}  // namespace razazo
