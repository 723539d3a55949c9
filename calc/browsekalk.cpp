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

WindowLayout BuildBrims031() {
  WindowLayout l;
  l.name = "brimsel_qor$brims031";
  l.title = "ÜBERSICHT  KALKULATIONEN ";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = true;
  l.centered = true;
  l.at = {0, 0, 580, 200};
  // The list lies on the sheet, outside its tabs: every tab shows it, each in its own order.
  l.controls = {
      Control(kControlList).Id(kKalkList).At({10, 22, 560, 122}).Format(kColumns),
      Control(kControlButton, "&Insert").Id(kKalkInsert).At({374, 150, 62, 14}),
      Control(kControlButton, "DETAILS").Id(kKalkChange).Icon("WIZEDIT.ICO").At({440, 150, 62, 14}),
      Control(kControlButton, "&Delete").Id(kKalkDelete).At({506, 150, 62, 14}),
      Control(kControlSheet).Id(kKalkSheet).At({4, 4, 572, 166}),
      Control(kControlTab, "letzte durchgeführte Kalkulation ").Id(kKalkTabLast).Parent(kKalkSheet),
      Control(kControlTab, "KAL:Keyloid").Id(kKalkTabLoid).Parent(kKalkSheet),
      Control(kControlTab, "KAL:Keyfiid").Id(kKalkTabFiid).Parent(kKalkSheet),
      Control(kControlTab, "KAL:Keyauf").Id(kKalkTabAuf).Parent(kKalkSheet),
      Control(kControlTab, "Tab 5").Id(kKalkTab5).Parent(kKalkSheet),
      Control(kControlButton, " Ende").Id(kKalkClose).Icon("TINEXITS.ICO").At({444, 178, 62, 16}),
      // "Help" opens the program's own short help.
      Control(kControlButton, "Help")
          .Id(kKalkHelp)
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

const LayoutDeclaration brims031(BuildBrims031);

bool KalkBrowse::ApplyOrderChoice(uint8_t force) {
  int tab = window() ? window()->Choice(kKalkSheet) : 0;
  // Tabs 2 to 4 sort by their own key; the first and the fifth by KAL:FRID (order 4).
  int order = tab >= 2 && tab <= 4 ? tab - 1 : 4;
  return SelectOrder(order, force);
}

Severity BrowsekalkWindow::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  AddCloseButton(kKalkClose, RequestCancelled);
  if ((s = OpenFile(KalkRelation())) != SeverityNone) return s;
  RecordBuffer& rec = KalkRecord();
  view_ = std::make_unique<View>(DataFileOf(KalkLayout()));
  browse.Setup(kKalkList, *this, KalkRelation(), *view_);
  OpenWindow(brims031());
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
  browse.INSERTCONTROL = kKalkInsert;
  browse.CHANGECONTROL = kKalkChange;
  browse.DELETECONTROL = kKalkDelete;
  browse.ASKPROCEDURE = 1;
  ArmKeys();
  return SeverityNone;
}

uint8_t BrowsekalkWindow::CallUpdate(uint16_t procedure, uint8_t request) {
  WindowController::CallUpdate(procedure, request);
  return CallProcedure("Updatekalk", static_cast<RequestCode>(request));
}

}  // namespace razazo
