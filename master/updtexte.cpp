/*
 * Builds the standard-text list window and passes it to the shared ListWindow code through one
 * declaration. BuildBrims032 lays out the list, the three record buttons and the close button.
 * Decl links these controls to the text record, its sort key, the shown and hidden fields, and the
 * "uptext" form. The window class itself only adds a resync of the browse records after a delete.
 */
#include "master/updtexte.h"

namespace razazo {
namespace {

// Columns of the list's Format line up, in order, with the fields in Decl's shown list:
// description, category and the three lines.
WindowLayout BuildBrims032() {
  WindowLayout l;
  l.name = "brimsel_qor$brims032";
  l.title = "  Standardtexte";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = true;
  l.centered = true;
  l.at = {0, 0, 600, 200};
  l.controls = {
      Control(kControlList)
          .Id(kTextList)
          .At({10, 22, 580, 122})
          .Format("90L~kurze Beschreibung~|70L~Text für .....~|140L~1. Zeile~|140L~2. Zeile~|"
                  "140L~3. Zeile~"),
      Control(kControlButton, " Neu")
          .Id(kTextListInsert)
          .Icon("neu_haa.ico")
          .At({394, 150, 62, 14}),
      Control(kControlButton, "Details")
          .Id(kTextListChange)
          .Icon("and_haa.ico")
          .At({460, 150, 62, 14}),
      Control(kControlButton, "Löschen")
          .Id(kTextListDelete)
          .Icon("loe_haa.ico")
          .At({526, 150, 62, 14}),
      Control(kControlSheet).Id(kTextListSheet).At({4, 4, 592, 166}),
      Control(kControlTab, "Übersicht Standardtexte").Id(kTextListTab).Parent(kTextListSheet),
      Control(kControlButton, " Ende")
          .Id(kTextListClose)
          .Icon("TINEXITS.ICO")
          .At({526, 178, 62, 16}),
  };
  return l;
}

// Built once, on the first call, by a static lambda, so every list window gets the same
// declaration object.
const ListWindowDecl& Decl() {
  static const ListWindowDecl decl = [] {
    ListWindowDecl s;
    s.layout = &brims032;
    s.record = &TextLayout();
    s.list = kTextList;
    s.insert = kTextListInsert;
    s.change = kTextListChange;
    s.remove = kTextListDelete;
    s.close = kTextListClose;
    // The single sort order uses key Keytxtbez, with TXTKAT as the field that typing on the list
    // positions by.
    s.orders = {{"Keytxtbez", "TXTKAT", true}};
    s.shown = {
        {"TXTBEZ", "S25"}, {"TXTKAT", "s20"}, {"TXT1", "s80"}, {"TXT2", "s80"}, {"TXT3", "s80"}};
    // TXTID is loaded with each row but has no column.
    s.hidden = {"TXTID"};
    s.form = "uptext";
    return s;
  }();
  return decl;
}

}  // namespace

const LayoutDeclaration brims032(BuildBrims032);

UpdtexteWindow::UpdtexteWindow() : ListWindow(Decl()) {}

Severity UpdtexteWindow::OnAccepted() {
  Severity s = ListWindow::OnAccepted();
  // Only the delete button triggers the extra sync; the base handler has already run and its
  // severity is returned unchanged.
  if (window() && window()->Accepted() == kTextListDelete) SyncBrowseRecords();
  return s;
}

}  // namespace razazo
