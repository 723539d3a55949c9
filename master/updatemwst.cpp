/*
 * Declares the VAT form on the MWST file: the rate as a two-digit whole number and the tax number,
 * with OK, Cancel and Help buttons.
 */
#include "master/updatemwst.h"

namespace razazo {
namespace {

WindowLayout BuildBrims039() {
  WindowLayout l;
  l.name = "brimsel_qor$brims039";
  l.title = "Update the mwst File";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = false;
  l.centered = true;
  l.at = {0, 0, 240, 100};
  l.controls = {
      Control(kControlSheet).Id(kVatSheet).At({4, 4, 232, 66}),
      Control(kControlTab, "General").Id(kVatTab).Parent(kVatSheet),
      Control(kControlPrompt, "&mwst:").At({12, 26, 50, 10}).Parent(kVatTab),
      Control(kControlEntry)
          .Id(kVatRate)
          .Use("MWS:MWST")
          .Picture("N2")
          .At({66, 24, 24, 12})
          .Parent(kVatTab),
      Control(kControlPrompt, "steunr:").At({12, 44, 50, 10}).Parent(kVatTab),
      Control(kControlEntry)
          .Id(kVatTaxNumber)
          .Use("MWS:STEUNR")
          .Picture("s20")
          .Tip("Steuernummer")
          .At({66, 42, 100, 12})
          .Parent(kVatTab),
      Control(kControlButton, "OK").Id(kVatOk).At({64, 76, 52, 18}).Default(),
      Control(kControlButton, "Cancel").Id(kVatCancel).At({124, 76, 52, 18}),
      Control(kControlButton, "Help")
          .Id(kVatHelp)
          .At({184, 76, 52, 18})
          .Does(StandardAction::kHelpContents),
  };
  return l;
}

const MasterFormDecl& Decl() {
  static const MasterFormDecl decl = [] {
    MasterFormDecl s;
    s.layout = &brims039;
    s.record = &MwstLayout();
    s.ok = kVatOk;
    s.cancel = kVatCancel;
    // MWST is field 1 and STEUNR field 2 of the record, each recalled by Ctrl+' into its entry.
    s.history = {{kVatRate, 1}, {kVatTaxNumber, 2}};
    s.insert_title = "Adding a mwst Record";
    s.change_title = "Changing a mwst Record";
    // Unlike the other forms, cancelling here asks whether to save. No id field is set, so nothing
    // is filled as the window opens.
    s.cancel_action = CancelAsksToSave;
    return s;
  }();
  return decl;
}

}  // namespace

const LayoutDeclaration brims039(BuildBrims039);

UpdateMwstForm::UpdateMwstForm() : MasterForm(Decl()) {}

}  // namespace razazo
