/*
 * Declares the list over the MWST file, where only the change button is visible. Its requests are
 * narrowed so that this window can make at most one record: the first change on an empty list
 * inserts, and every later change edits.
 */
#include "master/updmwst.h"

namespace razazo {
namespace {

WindowLayout BuildBrims038() {
  WindowLayout l;
  l.name = "brimsel_qor$brims038";
  l.title = "Details  MwSt / Steuer-Nr.  ";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = true;
  l.centered = true;
  l.at = {0, 0, 260, 130};
  l.controls = {
      Control(kControlList)
          .Id(kVatList)
          .At({10, 22, 240, 60})
          .Format("60C~MwSt. in %~|120L~Steuernummer~"),
      Control(kControlButton, "&Insert").Id(kVatListInsert).At({54, 88, 62, 14}).Hidden(),
      Control(kControlButton, "Werte Ändern")
          .Id(kVatListChange)
          .Icon("and_haa.ico")
          .At({120, 88, 62, 14}),
      Control(kControlButton, "&Delete").Id(kVatListDelete).At({186, 88, 62, 14}).Hidden(),
      Control(kControlSheet).Id(kVatListSheet).At({4, 4, 252, 102}),
      Control(kControlTab, "MwSt / Steuer-Nr.").Id(kVatListTab).Parent(kVatListSheet),
      Control(kControlButton, " Ende")
          .Id(kVatListClose)
          .Icon("TINEXITS.ICO")
          .At({186, 110, 62, 16}),
  };
  return l;
}

const ListWindowDecl& Decl() {
  // No insert and no delete control: neither keys nor the popup menu offer them.
  static const ListWindowDecl decl = [] {
    ListWindowDecl s;
    s.layout = &brims038;
    s.record = &MwstLayout();
    s.list = kVatList;
    s.change = kVatListChange;
    s.close = kVatListClose;
    // There is one sort order, on Keymwst, with a locator on MWST and no scroll step.
    s.orders = {{"Keymwst", "MWST"}};
    s.shown = {{"MWST", "N2"}, {"STEUNR", "s20"}};
    // Every request the list passes on goes to the updateMwst form.
    s.form = "updateMwst";
    return s;
  }();
  return decl;
}

}  // namespace

const LayoutDeclaration brims038(BuildBrims038);

UpdMwStWindow::UpdMwStWindow() : ListWindow(Decl()) {}

// Example: on an empty list "Werte Ändern" becomes InsertRecord; with one row an insert becomes 0,
// so no request is made; a delete always becomes 0.
uint8_t UpdMwStWindow::AdjustRequest(uint8_t request) {
  const bool empty = browse.RowCount() == 0;
  if (request == ChangeRecord && empty) return InsertRecord;
  if (request == InsertRecord && !empty) return 0;
  if (request == DeleteRecord) return 0;
  return request;
}

// Runs after every redraw, so the button stays enabled whatever the list did with it.
void UpdMwStWindow::AfterRedraw() {
  // On an empty file "Werte Ändern" sets the first values.
  if (Window* w = window()) w->Enable(kVatListChange, true);
}

}  // namespace razazo
