/*
 * Declares the wage-rate list window: its layout with one list, three record buttons, a one-tab
 * sheet and a close button. A once-built declaration gives two orders and a tab-to-order mapping.
 * ListBrowse asks that mapping which order to use whenever the order choice is applied, instead of
 * using its default behaviour.
 */
#include "master/browselohn.h"

namespace razazo {
namespace {

WindowLayout BuildBrims009() {
  WindowLayout l;
  l.name = "brimsel_qor$brims009";
  l.title = " ÜBERSICHT  LOHNKOSTEN";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = true;
  l.centered = true;
  l.at = {0, 0, 360, 200};
  l.controls = {
      Control(kControlList)
          .Id(kWageList)
          .At({10, 22, 340, 122})
          .Format("240L~Lohn  / Bezeichnung~|80C~Lohn /Std in EUR~"),
      Control(kControlButton, " NEU")
          .Id(kWageListInsert)
          .Icon("neu_haa.ico")
          .At({154, 150, 62, 14}),
      Control(kControlButton, "Details")
          .Id(kWageListChange)
          .Icon("and_haa.ico")
          .At({220, 150, 62, 14}),
      Control(kControlButton, "Löschen")
          .Id(kWageListDelete)
          .Icon("loe_haa.ico")
          .At({286, 150, 62, 14}),
      Control(kControlSheet).Id(kWageListSheet).At({4, 4, 352, 166}),
      Control(kControlTab, "Übersicht").Id(kWageListTab).Parent(kWageListSheet),
      Control(kControlButton, "  ENDE")
          .Id(kWageListClose)
          .Icon("TINEXITS.ICO")
          .At({286, 178, 62, 16}),
  };
  return l;
}

// The second tab (were there one) lists by kind of wage; every other tab by id.
int OrderOfTab(int tab) { return tab == 2 ? 1 : 2; }

const ListWindowDecl& Decl() {
  static const ListWindowDecl decl = [] {
    ListWindowDecl s;
    s.layout = &brims009;
    s.record = &LohnLayout();
    s.list = kWageList;
    s.insert = kWageListInsert;
    s.change = kWageListChange;
    s.remove = kWageListDelete;
    s.close = kWageListClose;
    // The positions in this list matter: OrderOfTab returns 1 for Keylbez and 2 for Keyloid.
    s.orders = {{"Keylbez", "LBEZ"}, {"Keyloid", "LOID"}};
    s.shown = {{"LBEZ", "s50"}, {"LOHN", "N8.`2"}};
    s.hidden = {"LOID"};
    s.form = "Updatelohn";
    // The sheet id is where ListBrowse reads the tab choice that is passed to OrderOfTab.
    s.sheet = kWageListSheet;
    // Example: the single tab "Übersicht" is choice 1, so OrderOfTab(1) returns 2 and the list
    // uses Keyloid. With no window the tab is 0, which also gives 2.
    s.order_of_tab = OrderOfTab;
    return s;
  }();
  return decl;
}

}  // namespace

// The registered layout whose address the declaration holds.
const LayoutDeclaration brims009(BuildBrims009);

BrowselohnWindow::BrowselohnWindow() : ListWindow(Decl()) {}

}  // namespace razazo
