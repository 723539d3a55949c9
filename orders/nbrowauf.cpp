#include "orders/nbrowauf.h"

#include <array>
#include <utility>

#include "app/dictionary/data_files.h"
#include "framework/window/procedure.h"

namespace razazo {
namespace {

// Columns: header, width in layout units, alignment. The amounts are right-aligned so that
// their decimal commas line up.
constexpr const char* kColumns =
    "60L~Auftragsnr.~|"
    "50L~Status~|"
    "44L~Datum~|"
    "96L~Firma/ Kunde~|"
    "80L~Strasse~|"
    "26L~PLZ~|"
    "66L~Ort~|"
    "50R~Preis /EUR~|"
    "50R~Vitrana in kg~";

WindowLayout BuildBrims026() {
  WindowLayout l;
  l.name = "brimsel_qor$brims026";
  l.title = "  Anzeige aller Aufträge  ";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = true;
  l.centered = true;
  l.at = {0, 0, 580, 220};
  // The list lies on the sheet, outside its tabs: every tab shows it, each in its own order.
  l.controls = {
      Control(kControlList)
          .Id(kOrderList)
          .Tip("Browsing Records")
          .At({10, 22, 560, 142})
          .Format(kColumns),
      Control(kControlButton, "  Neu")
          .Id(kOrderListInsert)
          .Icon("neu_haa.ico")
          .At({374, 170, 62, 14}),
      Control(kControlButton, "Details")
          .Id(kOrderListChange)
          .Icon("and_haa.ico")
          .At({440, 170, 62, 14}),
      Control(kControlButton, "Löschen")
          .Id(kOrderListDelete)
          .Icon("loe_haa.ico")
          .At({506, 170, 62, 14}),
      Control(kControlSheet).Id(kOrderListSheet).At({4, 4, 572, 186}),
      Control(kControlTab, "sortiert n. Auftragsnr.  ")
          .Id(kOrderListTabNumber)
          .Parent(kOrderListSheet),
      Control(kControlTab, "sortiert n. Firma /Kunde  ")
          .Id(kOrderListTabCustomer)
          .Parent(kOrderListSheet),
      Control(kControlTab, "sortiert n. Strassennamen  ")
          .Id(kOrderListTabStreet)
          .Parent(kOrderListSheet),
      Control(kControlTab, "sortiert n. Ort  ").Id(kOrderListTabTown).Parent(kOrderListSheet),
      Control(kControlButton, " Ende")
          .Id(kOrderListClose)
          .Icon("TINEXITS.ICO")
          .At({444, 198, 62, 16}),
      // "Help" opens the program's own short help.
      Control(kControlButton, "Help")
          .Id(kOrderListHelp)
          .At({510, 198, 62, 16})
          .Does(StandardAction::kHelpContents),
  };
  return l;
}

// The sort orders, in the order they are added: key and its field (the locator's).
constexpr std::array<std::pair<const char*, const char*>, 5> kOrders = {{
    {"Keyanr", "ANNR"},
    {"KeyKund", "KUND1"},
    {"Keystr", "STR"},
    {"Keyort", "ORT"},
    {"Keystatid", "STATID"},
}};

// The shown columns: field and picture.
constexpr std::array<std::pair<const char*, const char*>, 9> kShown = {{
    {"ANNR", "s20"},
    {"STATID", "S15"},
    {"ADAT", "d17"},
    {"KUND1", "s50"},
    {"STR", "s50"},
    {"PLZ", "s7"},
    {"ORT", "s50"},
    {"GEPR", "n10.`2"},
    {"GMENGE", "n11.`3"},
}};

}  // namespace

const LayoutDeclaration brims026(BuildBrims026);

bool OrderBrowse::ApplyOrderChoice(uint8_t force) {
  int tab = window() ? window()->Choice(kOrderListSheet) : 0;
  // Tabs 1 to 4 sort by their own key; anything else by status (order 5).
  int order = tab >= 1 && tab <= 4 ? tab : 5;
  return SelectOrder(order, force);
}

Severity NbrowaufWindow::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  AddCloseButton(kOrderListClose, RequestCancelled);
  if ((s = OpenFile(AuftragRelation())) != SeverityNone) return s;
  RecordBuffer& rec = AuftragRecord();
  view_ = std::make_unique<View>(DataFileOf(AuftragLayout()));
  browse.Setup(kOrderList, *this, AuftragRelation(), *view_);
  OpenWindow(brims026());
  for (size_t i = 0; i < kOrders.size(); ++i) {
    browse.AddListOrder(nullptr, AuftragLayout().KeyIndex(kOrders[i].first));
    locators_[i].InitLocator(browse, 0, ValueRef::FieldOf(rec, kOrders[i].second), 1);
    browse.SetLocator(locators_[i]);
  }
  for (const auto& [field, picture] : kShown)
    browse.AddField(ValueRef::FieldOf(rec, field), picture);
  browse.AddHiddenField(ValueRef::FieldOf(rec, "KUND2"));
  // The list grows with the window; the window never gets smaller than designed.
  resizer_.InitResizer(*window(), 2, 1, 0);
  resizer_.AUTOTRANSPARENT = 1;
  resizer_.SetParents();
  SetResizer(resizer_);
  browse.INSERTCONTROL = kOrderListInsert;
  browse.CHANGECONTROL = kOrderListChange;
  browse.DELETECONTROL = kOrderListDelete;
  browse.ASKPROCEDURE = 1;
  ArmKeys();
  return SeverityNone;
}

Severity NbrowaufWindow::OnAccepted() {
  Severity s = WindowController::OnAccepted();
  if (window() && window()->Accepted() == kOrderListClose) SyncBrowseRecords();
  return s;
}

uint8_t NbrowaufWindow::CallUpdate(uint16_t procedure, uint8_t request) {
  WindowController::CallUpdate(procedure, request);
  return CallProcedure("Nupdauf", static_cast<RequestCode>(request));
}

}  // namespace razazo
