/*
 * Declares the outside-service form and links it to the FREMD file, with FREMNEU opened as well.
 * BuildBrims021 appends controls in order from two line tables. Decl sets the titles, history keys
 * and "FR" ids, and UpdatefremdForm only adds a default unit once the form has opened.
 */
#include "master/updatefremd.h"

#include <string>

#include "platform/encoding.h"

namespace razazo {
namespace {

// Prompt and entry, one line each.
struct Line {
  const char* prompt;
  const char* use;
  const char* picture;
  int x, y, width;
  int parent;
};

WindowLayout BuildBrims021() {
  WindowLayout l;
  l.name = "brimsel_qor$brims021";
  l.title = "FREMDKOSTEN";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = false;
  l.centered = true;
  l.at = {0, 0, 440, 300};
  // The entries below have no Id of their own; the UpdatefremdControl numbers match their places
  // in this list (sheet 1, tab 2, then prompt 3 and the cost-type entry 4), so adding or moving a
  // control shifts every later number.
  l.controls = {
      Control(kControlSheet).Id(kServiceSheet).At({4, 4, 432, 266}),
      Control(kControlTab, "DETAILANSICHT / Änderungen möglich")
          .Id(kServiceTab)
          .Parent(kServiceSheet),
  };
  const Line top[] = {
      {"Kostenbezeichnung  ", "FRE:KBEZ", "S50", 120, 24, 220, kServiceTab},
      {"Firma / Fremdanbieter  ", "FRE:FBEZ", "S50", 120, 38, 220, kServiceTab},
      {"Preis  ", "FRE:KOST", "N8.`2", 120, 52, 50, kServiceTab},
      {"EUR pro", "FRE:EINH", "S5", 220, 52, 30, kServiceTab},
  };
  for (const Line& f : top) {
    // The unit entry sits on the price row, so its "EUR pro" prompt goes right of the price at x
    // 180 and is 38 wide; every other prompt starts at the left margin.
    const bool unit = std::string(f.use) == "FRE:EINH";
    l.controls.push_back(Control(kControlPrompt, f.prompt)
                             .At({unit ? 180 : 12, f.y + 1, unit ? 38 : 104, 9})
                             .Parent(f.parent));
    l.controls.push_back(Control(kControlEntry)
                             .Use(f.use)
                             .Picture(f.picture)
                             .At({f.x, f.y, f.width, 11})
                             .Parent(f.parent));
  }
  // The group becomes control 11, between the top rows (3 to 10) and the firm's rows (12 to 31).
  l.controls.push_back(Control(kControlGroup, "Angaben zum Fremdanbieter")
                           .Id(kServiceGroup)
                           .At({8, 68, 424, 150})
                           .Parent(kServiceTab));
  const Line firm[] = {
      {"Strasse  ", "FRE:STR", "S50", 120, 82, 220, kServiceTab},
      {"PLZ  ", "FRE:PLZ", "S5", 120, 96, 30, kServiceTab},
      {"Ort  ", "FRE:ORT", "S50", 120, 110, 220, kServiceTab},
      {"Funk  ", "FRE:FUNK", "S25", 120, 124, 120, kServiceTab},
      {"Telefon  ", "FRE:TEL", "S25", 120, 138, 120, kServiceTab},
      {"Fax  ", "FRE:FAX", "S25", 120, 152, 120, kServiceTab},
      {"Email  ", "FRE:EMAIL", "S60", 120, 166, 240, kServiceTab},
      {"http  ", "FRE:HTTP", "S60", 120, 180, 240, kServiceTab},
      {"Ansprechpartner  ", "FRE:ANSP", "S60", 120, 194, 240, kServiceTab},
      {"zusätzliche Informationen  ", "FRE:ZUSATZ", "S200", 120, 226, 306, kServiceTab},
  };
  for (const Line& f : firm) {
    l.controls.push_back(
        Control(kControlPrompt, f.prompt).At({16, f.y + 1, 100, 9}).Parent(f.parent));
    l.controls.push_back(Control(kControlEntry)
                             .Use(f.use)
                             .Picture(f.picture)
                             .At({f.x, f.y, f.width, 11})
                             .Parent(f.parent));
  }
  // Control 32 is a separator above the two buttons, which follow as 33 and 34.
  l.controls.push_back(Control(kControlLine).At({8, 244, 424, 1}).Parent(kServiceTab));
  l.controls.push_back(Control(kControlButton, " ENDE")
                           .Id(kServiceOk)
                           .Icon("TINEXITS.ICO")
                           .At({296, 276, 64, 18})
                           .Default());
  l.controls.push_back(Control(kControlButton, "Abbruch")
                           .Id(kServiceCancel)
                           .Icon("cancel_haa.ico")
                           .At({368, 276, 64, 18}));
  return l;
}

const MasterFormDecl& Decl() {
  static const MasterFormDecl decl = [] {
    MasterFormDecl s;
    s.layout = &brims021;
    s.record = &FremdLayout();
    // FREMNEU is opened along with FREMD while the form runs.
    s.also_opened = {&FremneuLayout()};
    s.ok = kServiceOk;
    s.cancel = kServiceCancel;
    // Each pair maps a control to the 1-based FREMD field that Ctrl+' recalls into it.
    s.history = {{kServiceCostType, 2}, {kServiceFirm, 3},   {kServicePrice, 13},
                 {kServiceUnit, 14},    {kServiceStreet, 4}, {kServicePostcode, 5},
                 {kServiceTown, 6},     {kServiceMobile, 7}, {kServicePhone, 8},
                 {kServiceFax, 9},      {kServiceEmail, 10}, {kServiceWeb, 11},
                 {kServiceContact, 12}, {kServiceNotes, 15}};
    s.insert_title = "NEUE Fremdleistung";
    s.change_title = "ÄNDERN der Fremdleistung";
    s.id_field = "FRID";
    s.id_tag = "FR";
    return s;
  }();
  return decl;
}

}  // namespace

const LayoutDeclaration brims021(BuildBrims021);

UpdatefremdForm::UpdatefremdForm() : MasterForm(Decl()) {}

// Runs after the id is filled. Any record whose unit is empty or only spaces, whether new or being
// changed, gets "m²", converted from UTF-8 to Windows-1252 before it is stored.
void UpdatefremdForm::OnOpened() {
  // Most services are priced per square metre.
  if (Record().GetText("EINH").find_first_not_of(' ') == std::string::npos)
    Record().Set("EINH", Value::Text(Utf8ToCp1252("m²")));
}

}  // namespace razazo
