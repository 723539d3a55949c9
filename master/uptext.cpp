#include "master/uptext.h"

#include <map>
#include <string>

#include "app/dictionary/record_id.h"

namespace razazo {
namespace {

// Highest control number; the layout is filled up to it so that each control's position in the
// list equals its number.
constexpr int kControls = 24;

// Zero-sized, invisible placeholder for unused numbers, so a gap does not shift later controls
// onto wrong numbers.
ControlDecl Spacer() { return Control(kControlString).At({0, 0, 0, 0}).Parent(kTextTab); }

WindowLayout BuildBrims033() {
  WindowLayout l;
  l.name = "brimsel_qor$brims033";
  l.title = "Update the text File";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = false;
  l.centered = true;
  l.at = {0, 0, 460, 180};
  std::map<int, ControlDecl> c;
  c[kTextSheet] = Control(kControlSheet).Id(kTextSheet).At({4, 4, 452, 146});
  c[kTextTab] = Control(kControlTab, "Standardtext").Id(kTextTab).Parent(kTextSheet);
  c[3] = Control(kControlPrompt, "kurze Beschreibung (z.B. Einleitung 1) ")
             .At({12, 25, 140, 9})
             .Parent(kTextTab);
  c[kTextName] = Control(kControlEntry)
                     .Id(kTextName)
                     .Use("TEX:TXTBEZ")
                     .Picture("S25")
                     .At({156, 24, 120, 11})
                     .Parent(kTextTab);
  c[kTextCategoryLabel] = Control(kControlString, "Text für ......  (Kategorie )  ")
                              .Id(kTextCategoryLabel)
                              .At({12, 45, 140, 9})
                              .Parent(kTextTab);
  c[kTextCategory] = Control(kControlOption, "Auswahl")
                         .Id(kTextCategory)
                         .Use("TEX:TXTKAT")
                         .At({156, 36, 292, 26})
                         .Parent(kTextTab);
  struct Radio {
    UptextControl id;
    const char* text;
    const char* value;
    int x, width;
  };
  // Each radio's value is the string stored in TXTKAT when it is chosen, e.g. "Zahlungsbedingung"
  // for the "Zahlungsbedingungen" button; the order form filters its quick-pick lists on these
  // exact strings.
  for (const Radio& r : {Radio{kTextIntroduction, "Einführungstext", "Einleitung", 160, 70},
                         Radio{kTextPayment, "Zahlungsbedingungen", "Zahlungsbedingung", 232, 92},
                         Radio{kTextSignature, "Unterschriftstext", "Unterschrift", 326, 74},
                         Radio{kTextExtra, "Zusatzinfo", "Zusatzinfo", 402, 44}}) {
    // The radios are children of the option group, so choosing one sets TXTKAT through the group's
    // Use.
    ControlDecl d =
        Control(kControlRadio, r.text).Id(r.id).At({r.x, 48, r.width, 10}).Parent(kTextCategory);
    d.value = r.value;
    c[r.id] = d;
  }
  struct Line {
    int prompt;
    UptextControl entry;
    const char* text;
    const char* use;
    int y;
  };
  for (const Line& f : {Line{14, kTextLine1, "Text  ( Zeile 1 )  ", "TEX:TXT1", 70},
                        Line{kTextLine2Prompt, kTextLine2, "Text  ( Zeile 2 )  ", "TEX:TXT2", 86},
                        Line{21, kTextLine3, "Text  ( Zeile 3 )  ", "TEX:TXT3", 102}}) {
    // The prompt is drawn one unit below its entry's y, e.g. 71 for the line-1 entry at 70.
    c[f.prompt] = Control(kControlPrompt, f.text).At({12, f.y + 1, 70, 9}).Parent(kTextTab);
    c[f.entry] = Control(kControlEntry)
                     .Id(f.entry)
                     .Use(f.use)
                     .Picture("s80")
                     .At({86, f.y, 362, 11})
                     .Parent(kTextTab);
  }
  c[kTextOk] = Control(kControlButton, " Ende")
                   .Id(kTextOk)
                   .Icon("TINEXITS.ICO")
                   .At({320, 156, 64, 18})
                   .Default();
  c[kTextCancel] = Control(kControlButton, "Abbruch")
                       .Id(kTextCancel)
                       .Icon("cancel_haa.ico")
                       .At({392, 156, 64, 18});
  // Walks 1 to 24: numbers set above take their control and the rest get a Spacer, so the control
  // at index n-1 is control n.
  for (int n = 1; n <= kControls; ++n) {
    auto it = c.find(n);
    l.controls.push_back(it != c.end() ? it->second : Spacer());
  }
  return l;
}

const MasterFormDecl& Decl() {
  static const MasterFormDecl decl = [] {
    MasterFormDecl s;
    s.layout = &brims033;
    s.record = &TextLayout();
    s.ok = kTextOk;
    s.cancel = kTextCancel;
    // Each pair maps a control number to a record field number for the history recall.
    s.history = {{kTextName, 2}, {kTextLine1, 4}, {kTextLine2, 5}, {kTextLine3, 6}};
    s.insert_title = "Neue Standardtexte";
    s.change_title = "Detail / Ändern";
    s.id_field = "TXTID";
    s.id_tag = "TI";
    return s;
  }();
  return decl;
}

}  // namespace

const LayoutDeclaration brims033(BuildBrims033);

UptextForm::UptextForm() : MasterForm(Decl()) {}

void UptextForm::PrimeNewRecord() {
  // The "TI" prefix and the TXTID field match id_tag and id_field in Decl.
  Record().Set("TXTID", Value::Text(NewRecordId("TI", TextLayout(), "TXTID")));
}

void UptextForm::ShowLines() {
  Window* w = window();
  if (!w) return;
  std::string category = Record().GetText("TXTKAT");
  // Cuts trailing spaces. For an all-blank category find_last_not_of gives npos, and npos + 1
  // wraps to 0, so the whole string is erased and the text counts as no signature.
  category.erase(category.find_last_not_of(' ') + 1);
  const bool signature = category == "Unterschrift";
  // Hiding only affects the window: the record's TXT2 keeps whatever it held.
  for (int control : {kTextLine2Prompt, kTextLine2}) w->Hide(control, signature);
}

void UptextForm::OnOpened() { ShowLines(); }

Severity UptextForm::OnAccepted() {
  Severity s = MasterForm::OnAccepted();
  if (window() && window()->Accepted() == kTextCategory) {
    ShowLines();
    window()->Display();
  }
  return s;
}

}  // namespace razazo
