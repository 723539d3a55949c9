#include "calc/browsekalk.h"

#include <array>

#include "app/dictionary/data_files.h"
#include "framework/window/procedure.h"

namespace razazo {
namespace {

// Columns: header, width in layout units, alignment. The money column is right-aligned: its
// values all carry two decimals, so their decimal commas line up.
constexpr const char* kColumns =
    "84L~Beschreibung~|"
    "52C~Etikett.-Stck~|"
    "66C~E.-Fläche / Stck~|"
    "104C~Angebotspreis / Stck (EUR)~|"
    "84R~Angebotspreis (EUR)~|"
    "80C~Preis Vitrana / EUR~|"
    "86C~benötigte Menge in kg~";

WindowLayout BuildBrims029() {
  WindowLayout l;
  l.name = "brimsel_qor$brims029";
  l.title = "ÜBERSICHT  KALKULATIONEN ";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = true;
  l.centered = true;
  l.at = {0, 0, 580, 200};
  // The list lies on the sheet, outside its tabs: every tab shows it, each in its own order.
  l.controls = {
      Control(kControlList).Id(kCalcList).At({10, 22, 560, 122}).Format(kColumns),
      Control(kControlButton, "&Insert").Id(kCalcListInsert).At({374, 150, 62, 14}),
      Control(kControlButton, "DETAILS")
          .Id(kCalcListChange)
          .Icon("WIZEDIT.ICO")
          .At({440, 150, 62, 14}),
      Control(kControlButton, "&Delete").Id(kCalcListDelete).At({506, 150, 62, 14}),
      Control(kControlSheet).Id(kCalcListSheet).At({4, 4, 572, 166}),
      Control(kControlTab, "letzte durchgeführte Kalkulation ")
          .Id(kCalcListTabLast)
          .Parent(kCalcListSheet),
      Control(kControlTab, "KAL:Keyloid").Id(kCalcListTabLoid).Parent(kCalcListSheet),
      Control(kControlTab, "KAL:Keyfiid").Id(kCalcListTabFiid).Parent(kCalcListSheet),
      Control(kControlTab, "KAL:Keyauf").Id(kCalcListTabAuf).Parent(kCalcListSheet),
      Control(kControlTab, "Tab 5").Id(kCalcListTab5).Parent(kCalcListSheet),
      Control(kControlButton, " Ende")
          .Id(kCalcListClose)
          .Icon("TINEXITS.ICO")
          .At({444, 178, 62, 16}),
      // "Help" opens the program's own short help.
      Control(kControlButton, "Help")
          .Id(kCalcListHelp)
          .At({510, 178, 62, 16})
          .Does(StandardAction::kHelpContents),
  };
  return l;
}

// The sort orders, in the order they are added: key and its field (the locator's).
struct KalkOrder {
  const char* key;
  const char* field;
};
constexpr std::array<KalkOrder, 4> kOrders = {{
    {"Keyloid", "LOID"},
    {"Keyfiid", "FIID"},
    {"Keyauf", "AUFID"},
    {"Keyfrid", "FRID"},
}};

// The shown columns: field and picture.
constexpr std::array<std::pair<const char*, const char*>, 7> kShown = {{
    {"KALKBEZ", "s20"},
    {"EST", "n10"},
    {"EFL", "n12.`3"},
    {"KSTP", "n10.`3"},
    {"KGESP", "n12.`2"},
    {"SURP", "n10.`2"},
    {"ASKG", "n11.`3"},
}};

}  // namespace

const LayoutDeclaration brims029(BuildBrims029);

bool KalkBrowse::ApplyOrderChoice(uint8_t force) {
  int tab = window() ? window()->Choice(kCalcListSheet) : 0;
  // Tabs 2 to 4 sort by their own key; the first and the fifth by KAL:FRID (order 4).
  int order = tab >= 2 && tab <= 4 ? tab - 1 : 4;
  return SelectOrder(order, force);
}

Severity BrowsekalkWindow::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  AddCloseButton(kCalcListClose, RequestCancelled);
  if ((s = OpenFile(KalkRelation())) != SeverityNone) return s;
  RecordBuffer& rec = KalkRecord();
  view_ = std::make_unique<View>(DataFileOf(KalkLayout()));
  browse.Setup(kCalcList, *this, KalkRelation(), *view_);
  OpenWindow(brims029());
  for (size_t i = 0; i < kOrders.size(); ++i) {
    steps_[i].InitStringStep(StepLetters | StepPunctuation | StepDigits, StepRuntimeTable);
    browse.AddListOrder(&steps_[i], KalkLayout().KeyIndex(kOrders[i].key));
    locators_[i].InitLocator(browse, 0, ValueRef::FieldOf(rec, kOrders[i].field), 1);
    browse.SetLocator(locators_[i]);
  }
  for (const auto& [field, picture] : kShown)
    browse.AddField(ValueRef::FieldOf(rec, field), picture);
  for (const KalkOrder& o : kOrders) browse.AddHiddenField(ValueRef::FieldOf(rec, o.field));
  // The list grows with the window; the window never gets smaller than designed.
  resizer_.InitResizer(*window(), 2, 1, 0);
  resizer_.AUTOTRANSPARENT = 1;
  resizer_.SetParents();
  SetResizer(resizer_);
  browse.INSERTCONTROL = kCalcListInsert;
  browse.CHANGECONTROL = kCalcListChange;
  browse.DELETECONTROL = kCalcListDelete;
  browse.ASKPROCEDURE = 1;
  ArmKeys();
  return SeverityNone;
}

uint8_t BrowsekalkWindow::CallUpdate(uint16_t procedure, uint8_t request) {
  WindowController::CallUpdate(procedure, request);
  return CallProcedure("Updatekalk", static_cast<RequestCode>(request));
}

}  // namespace razazo
