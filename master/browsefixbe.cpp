/*
 * Declares the fixed-costs list window. A builder lays out the list, its three record buttons, a
 * one-tab sheet and a close button. A declaration built once binds those control ids to the fixbe
 * record, one order by id, five shown columns and the hidden id, and names the form the buttons
 * call. The window class only passes that declaration to ListWindow, which does the rest of the
 * work.
 */
#include "master/browsefixbe.h"

namespace razazo {
namespace {

WindowLayout BuildBrims012() {
  WindowLayout l;
  l.name = "brimsel_qor$brims012";
  l.title = " Übersicht Fixkosten / Stammbetrieb ....Betriebsteile";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = true;
  l.centered = true;
  l.at = {0, 0, 440, 200};
  l.controls = {
      Control(kControlList)
          .Id(kFixedList)
          .At({10, 22, 420, 122})
          .Format("120L~Betrieb /-teil~|70R~Fix - Kost.Monat~|70R~Fix - Kosten / Tag~|"
                  "76C~Arbeitstage / Woche~|80C~Arbeitsstunden / Tag~"),
      Control(kControlButton, "NEU")
          .Id(kFixedListInsert)
          .Icon("neu_haa.ico")
          .At({234, 150, 62, 14}),
      Control(kControlButton, "Detail")
          .Id(kFixedListChange)
          .Icon("and_haa.ico")
          .At({300, 150, 62, 14}),
      Control(kControlButton, "Löschen")
          .Id(kFixedListDelete)
          .Icon("loe_haa.ico")
          .At({366, 150, 62, 14}),
      Control(kControlSheet).Id(kFixedListSheet).At({4, 4, 432, 166}),
      Control(kControlTab, "            Gesamtübersicht Betriebsteile")
          .Id(kFixedListTab)
          .Parent(kFixedListSheet),
      Control(kControlButton, " Ende")
          .Id(kFixedListClose)
          .Icon("TINEXITS.ICO")
          .At({366, 178, 62, 16}),
  };
  return l;
}

// The declaration is built on the first call and kept for the program's lifetime. Every window
// shares the same object, so the pointers and ids it holds must stay valid for as long as any
// window exists.
const ListWindowDecl& Decl() {
  static const ListWindowDecl decl = [] {
    ListWindowDecl s;
    // The address of the registered layout, defined below. ListWindow calls it to build the window
    // after the file is open.
    s.layout = &brims012;
    s.record = &FixbeLayout();
    s.list = kFixedList;
    s.insert = kFixedListInsert;
    s.change = kFixedListChange;
    s.remove = kFixedListDelete;
    s.close = kFixedListClose;
    // A single order over the Keyfiid key, with typing on the list located in the FIID field.
    s.orders = {{"Keyfiid", "FIID"}};
    s.shown = {
        {"FBETR", "s25"}, {"FSUM", "n12.`2"}, {"FSUMT", "n12.`4"}, {"TAGE", "n2"}, {"STUND", "n2"}};
    // FIID is carried in each row without being shown, so the form called by the buttons can find
    // the record.
    s.hidden = {"FIID"};
    s.form = "Updatefixbe";
    return s;
  }();
  return decl;
}

}  // namespace

const LayoutDeclaration brims012(BuildBrims012);

BrowsefixbeWindow::BrowsefixbeWindow() : ListWindow(Decl()) {}

}  // namespace razazo
