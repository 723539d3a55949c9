/*
 * Declares and runs the standalone calculation form: a sheet with one tab holding three columns of
 * prompts, entries and read-only fields bound to kalk fields, plus four drop combos and the
 * buttons below. BuildBrims031 fills a map keyed by control number and flattens it into a list
 * where position n-1 holds control n. Setup opens the five files the form reads, binds the history
 * buffer and opens the window, and CalcLookups::SetUp then wires each combo to its file and to the
 * kalk fields a chosen row copies into. While the form runs, OnAccepted and OnFieldEvent call the
 * calculation functions on the global kalk record, and ShowResult redisplays the record and moves
 * to the field the calculation stopped at.
 */
#include "calc/updatekalk.h"

#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "app/dictionary/dictionary.h"

namespace razazo {
namespace {

// Controls are numbered 1 to kControls, and BuildBrims031 emits exactly this many entries, so a
// control appears in the layout only if its number lies in that range.
constexpr int kControls = 117;
// Control number of the tab page (c[2]). Every prompt, text, group, entry and combo made below
// names it as parent; the sheet and the buttons do not.
constexpr int kTab = 2;

// Geometry of the three columns: prompt and entry x, widths; units sit right of an entry.
struct Column {
  // Only y and height vary per control and are passed by callers. Worked example: kLeft entries
  // run from x 134 to 194, so its unit texts ("cm²", "kg") start at 196; kMiddle entries end at
  // 410, so its "kg" starts at 412.
  int group_x, group_w, prompt_x, prompt_w, entry_x, entry_w;
};
constexpr Column kLeft{8, 208, 14, 118, 134, 60};
constexpr Column kMiddle{220, 208, 226, 126, 354, 56};
constexpr Column kRight{432, 200, 438, 124, 564, 62};

// A prompt sits one unit below the y of the entry beside it and is 9 high against the entry's 10,
// so both share one row.
ControlDecl Prompt(const Column& c, int y, std::string text) {
  return Control(kControlPrompt, std::move(text))
      .At({c.prompt_x, y + 1, c.prompt_w, 9})
      .Parent(kTab);
}
ControlDecl Text(int x, int y, int w, std::string text) {
  return Control(kControlString, std::move(text)).At({x, y, w, 9}).Parent(kTab);
}
// A group spans the column's full group width, and callers give its top and height. For example,
// "Etikett" runs from 34 to 122, which encloses the rows from 46 to 106 (the last of which ends at
// 116).
ControlDecl Group(const Column& c, int y, int h, std::string text) {
  return Control(kControlGroup, std::move(text)).At({c.group_x, y, c.group_w, h}).Parent(kTab);
}
// An editable field.
template <class E>
ControlDecl Entry(E id, const Column& c, int y, std::string use, std::string picture,
                  std::string status) {
  // Entry and Shown differ only in control kind and in that Shown gets no status text; both take
  // the column's entry slot.
  return Control(kControlEntry)
      .Id(id)
      .Use(std::move(use))
      .Picture(std::move(picture))
      .Status(std::move(status))
      .At({c.entry_x, y, c.entry_w, 10})
      .Parent(kTab);
}
// A field only the engine or a lookup sets.
template <class E>
ControlDecl Shown(E id, const Column& c, int y, std::string use, std::string picture) {
  return Control(kControlString)
      .Id(id)
      .Use(std::move(use))
      .Picture(std::move(picture))
      .At({c.entry_x, y, c.entry_w, 10})
      .Parent(kTab);
}
template <class E>
ControlDecl Combo(E id, int x, int y, int w, std::string use, std::string format,
                  std::string status) {
  // Every combo gets picture "s50" and height 11. Its format has as many columns as the display
  // fields CalcLookups::SetUp adds to it: two for the wage and fixed-cost combos, four for the
  // outside combos.
  return Control(kControlCombo)
      .Id(id)
      .Use(std::move(use))
      .Picture("s50")
      .Format(std::move(format))
      .Status(std::move(status))
      .At({x, y, w, 11})
      .Parent(kTab);
}
// A number the code never names: a spacer that shows nothing.
ControlDecl Spacer() { return Control(kControlString).At({0, 0, 0, 0}).Parent(kTab); }

// The four columns line up with the display fields added to each outside combo, in order: KBEZ,
// FBEZ, KOST, EINH.
constexpr const char* kOutsideFormat = "80L~K.-St.~|80L~Beschreibung~|36R~Kosten~|24L~EUR pro~";

WindowLayout BuildBrims031() {
  WindowLayout l;
  l.name = "brimsel_qor$brims031";
  // Left empty here because RunLoop sets the title according to the request.
  l.title = "";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = false;
  l.centered = true;
  l.at = {0, 0, 640, 400};
  // The map is keyed by control number, so controls can be written in reading order; the loop at
  // the end turns it into the numbered list.
  std::map<int, ControlDecl> c;
  c[1] = Control(kControlSheet).At({4, 4, 632, 366});
  c[2] = Control(kControlTab, "Kalkulation ohne Auftragsanbindung").Parent(1);
  c[kKalkDesignation] = Shown(kKalkDesignation, kLeft, 22, "KAL:KALKBEZ", "s20");
  // Shown put the designation in the left entry slot; this widens it to span the left column from
  // x 14, above the first group.
  c[kKalkDesignation].at = {14, 22, 196, 10};

  // Left column: the label, then the resin reference values.
  c[60] = Group(kLeft, 34, 88, "Etikett");
  c[75] = Prompt(kLeft, 46, "Etiketten Länge in cm ");
  c[kKalkEtl] = Entry(kKalkEtl, kLeft, 46, "KAL:ETL", "n10.`2", "etik länge");
  c[85] = Prompt(kLeft, 58, "Etiketten -Breite in cm ");
  c[kKalkEtb] = Entry(kKalkEtb, kLeft, 58, "KAL:ETB", "n10.`2", "etik breite");
  c[77] = Prompt(kLeft, 70, "Etiketten Durchmesser in cm ");
  c[kKalkEtk] = Entry(kKalkEtk, kLeft, 70, "KAL:ETK", "n10.`2", "kreis durchmesser");
  c[80] = Prompt(kLeft, 82, " Fläche/ Stck in cm² ");
  c[kKalkEfl] = Shown(kKalkEfl, kLeft, 82, "KAL:EFL", "n12.`2");
  c[93] = Prompt(kLeft, 94, "Etikettenanzahl in Stück ");
  c[kKalkEst] = Entry(kKalkEst, kLeft, 94, "KAL:EST", "n10", "etik stückzahl");
  c[101] = Prompt(kLeft, 106, " Fläche/ Auftrag ");
  c[kKalkAfl] = Shown(kKalkAfl, kLeft, 106, "KAL:AFL", "n13.`3");
  c[109] = Text(196, 107, 18, "  cm²");
  // This group runs from 128 to 226 and encloses the resin rows from 140 to 210, including the
  // derived SURKG with its "kg" unit.
  c[4] = Group(kLeft, 128, 98, "Vitrana 4450 (R)");
  c[5] = Text(14, 140, 196, "es gilt für eine Domhöhe von 1,0 mm");
  c[6] = Text(14, 150, 196, "1 Liter Vitrana 4450 (R)");
  c[83] = Prompt(kLeft, 162, "Fläche in cm²  ");
  c[kKalkFlsur] = Entry(kKalkFlsur, kLeft, 162, "KAL:FLSUR", "n13.`2", "flaeche vitrana");
  c[87] = Prompt(kLeft, 174, "Menge in ml");
  c[kKalkMlsur] = Entry(kKalkMlsur, kLeft, 174, "KAL:MLSUR", "n10", "menge ml vitrana");
  c[91] = Prompt(kLeft, 186, "in cm²");
  c[kKalkCmsur] = Entry(kKalkCmsur, kLeft, 186, "KAL:CMSUR", "n10.`2", "cm² pro ml vitrana");
  c[95] = Prompt(kLeft, 198, "Preis (EK) in EUR");
  c[kKalkSurp] = Entry(kKalkSurp, kLeft, 198, "KAL:SURP", "n10.`2", "vitrana preis");
  c[kKalkSurkg] = Shown(kKalkSurkg, kLeft, 210, "KAL:SURKG", "n10.`2");
  c[kKalkSurkgUnit] = Text(196, 211, 14, "kg");

  // Middle column: dome height and resin use, then wages, fixed costs and working time.
  c[12] = Group(kMiddle, 34, 112, "Domhöhe / Verbrauch");
  c[15] = Prompt(kMiddle, 46, "Domhöhe in mm  ");
  c[kKalkDomh] = Entry(kKalkDomh, kMiddle, 46, "KAL:DOMH", "n4.`1", "domhöhe");
  c[13] = Prompt(kMiddle, 58, "  Menge in ml  ");
  c[kKalkMldh] = Shown(kKalkMldh, kMiddle, 58, "KAL:MLDH", "n10");
  c[18] = Prompt(kMiddle, 70, " erzielte Fläche in cm² ");
  c[kKalkFldh] = Shown(kKalkFldh, kMiddle, 70, "KAL:FLDH", "n10");
  c[34] = Prompt(kMiddle, 82, "   Fläche neu   ");
  c[kKalkFlndh] = Shown(kKalkFlndh, kMiddle, 82, "KAL:FLNDH", "n10");
  c[31] = Prompt(kMiddle, 94, " 1 ml Preis in EUR ");
  c[kKalkEmlp] = Shown(kKalkEmlp, kMiddle, 94, "KAL:EMLP", "n10.`5");
  c[64] = Prompt(kMiddle, 106, "1 cm²  Preis in EUR ");
  c[kKalkEcmp] = Shown(kKalkEcmp, kMiddle, 106, "KAL:ECMP", "n10.`5");
  c[28] = Prompt(kMiddle, 118, "benötigte Menge Vitrana/ Auftrag ");
  c[kKalkAskg] = Shown(kKalkAskg, kMiddle, 118, "KAL:ASKG", "n11.`3");
  c[29] = Text(412, 119, 14, "  kg");
  c[103] = Prompt(kMiddle, 130, "Vitrana- Kosten/ Auftrag ");
  c[kKalkAsk] = Shown(kKalkAsk, kMiddle, 130, "KAL:ASK", "n10.`2");
  c[19] = Group(kMiddle, 152, 102, "Lohn- u. Fixkosten");
  c[47] = Text(226, 164, 196, "Schnell- Auswahl  Lohnk. / Fixk.");
  // The two combos take explicit x positions inside the middle group, 226 to 322 and 326 to 422,
  // rather than a column's entry slot.
  c[kKalkWage] =
      Combo(kKalkWage, 226, 175, 96, "LOH:LBEZ", "120L~Lohnart~|40R~Lohn /Std~", "lohnart");
  c[kKalkFixedCost] = Combo(kKalkFixedCost, 326, 175, 96, "FIX:FBETR",
                            "100L~Betrieb /-teil~|50R~Fixk. /Std~", "betrieb / betriebsteil");
  c[89] = Prompt(kMiddle, 190, " Std. Lohnkosten in EUR  ");
  c[kKalkLohn] = Entry(kKalkLohn, kMiddle, 190, "KAL:LOHN", "n8.`2", "lohnkosten std / lohn");
  c[20] = Prompt(kMiddle, 202, "betriebl. Fixkost.( Anteil /Std.) ");
  c[kKalkBfk] = Entry(kKalkBfk, kMiddle, 202, "KAL:BFK", "n10.`2", "betriebl. fixkosten");
  c[107] = Prompt(kMiddle, 214, "Auftrags Arbeitszeit in Std. ");
  c[kKalkAdz] = Entry(kKalkAdz, kMiddle, 214, "KAL:ADZ", "n8.`2", "arbeitszeit auftrag std");
  c[105] = Prompt(kMiddle, 226, "oder     Arbeitszeit in Minuten ");
  c[kKalkAdzm] = Entry(kKalkAdzm, kMiddle, 226, "KAL:ADZM", "n10", "arbeitszeit auftrag minuten");
  c[25] = Prompt(kMiddle, 238, " Lohn- u. Fixkosten / Auftrag ");
  c[kKalkDoko] = Shown(kKalkDoko, kMiddle, 238, "KAL:DOKO", "n12.`2");

  // Right column: outside and printing costs, profit, prices.
  c[30] = Group(kRight, 34, 126, "Fremdkosten");
  c[99] = Text(438, 46, 188, "Schnell - Ausw. Fremdkost. je m²");
  c[kKalkOutside1] =
      Combo(kKalkOutside1, 438, 57, 92, "FRE:KBEZ", kOutsideFormat, "fremdleistung 1");
  c[kKalkOutside2] =
      Combo(kKalkOutside2, 534, 57, 92, "FRN:KBEZ", kOutsideFormat, "fremdleistung 2");
  c[10] = Prompt(kRight, 72, "Fremdkost.(z.B. Druck) ");
  c[kKalkEfrk1] = Entry(kKalkEfrk1, kRight, 72, "KAL:EFRK1", "n12.`2", "etik fremdkosten 1");
  c[7] = Prompt(kRight, 84, "Fremdkost.   (z.B. Folie) ");
  c[kKalkEfrk2] = Entry(kKalkEfrk2, kRight, 84, "KAL:EFRK2", "n12.`2", "etik fremdkosten 2");
  c[22] = Prompt(kRight, 96, "Fremdkosten (sonstige) ");
  c[kKalkEfrk3] = Entry(kKalkEfrk3, kRight, 96, "KAL:EFRK3", "n12.`2", "fremdkosten sonstige");
  c[23] = Text(438, 107, 188, "( z.B. Einkauf Schlüsselanhänger etc.)");
  c[97] = Prompt(kRight, 120, "oder Folien-/Druckk. je Stück");
  c[kKalkEdr] = Entry(kKalkEdr, kRight, 120, "KAL:EDR", "n12.`4", "etik druckkosten  stck");
  c[111] = Prompt(kRight, 132, "Folien-/Druckkost. (Auftrag)");
  c[kKalkEdrg] =
      Entry(kKalkEdrg, kRight, 132, "KAL:EDRG", "n12.`2", "etik druckkosten gesamtauftrag");
  c[51] = Prompt(kRight, 144, "Zusatz- u. Fremdkosten / Auftrag ");
  c[kKalkFrko] = Shown(kKalkFrko, kRight, 144, "KAL:FRKO", "n10.`2");
  c[55] = Group(kRight, 166, 74, "zu erzielender Gewinn");
  c[56] = Prompt(kRight, 178, "%  Anteil von den Kosten");
  c[kKalkGew] = Entry(kKalkGew, kRight, 178, "KAL:GEW", "n10.`2", "gewuenschter gewinn");
  c[66] = Prompt(kRight, 190, "oder     je Stück in EUR  ");
  c[kKalkGeeu] = Entry(kKalkGeeu, kRight, 190, "KAL:GEEU", "n12.`2", "gewuenschter gewinn in eur");
  c[36] = Text(438, 202, 190, "bei Eingabe:   von   %   und   Stück - Gewinn");
  c[42] = Text(438, 212, 190, "wird der % Anteil aus dem Stück- Gewinn ermittelt !");
  c[59] = Prompt(kRight, 224, "Betriebsgewinn  / Auftrag");
  c[kKalkAbg] = Shown(kKalkAbg, kRight, 224, "KAL:ABG", "n10.`2");
  c[33] = Group(kRight, 246, 64, "Angebot");
  c[52] = Prompt(kRight, 258, "min. Stückpreis (kostendeckend) ");
  c[kKalkFstp] = Shown(kKalkFstp, kRight, 258, "KAL:FSTP", "n12.`3");
  c[40] = Prompt(kRight, 270, "min. Gesamtpreis (kostendeckend) ");
  c[kKalkFgesp] = Shown(kKalkFgesp, kRight, 270, "KAL:FGESP", "n12.`2");
  c[54] = Prompt(kRight, 282, "Angebotspreis - Stückpreis ");
  c[kKalkKstp] = Shown(kKalkKstp, kRight, 282, "KAL:KSTP", "n10.`3");
  c[41] = Prompt(kRight, 294, "Angebotspreis - Gesamt ");
  c[kKalkKgesp] = Shown(kKalkKgesp, kRight, 294, "KAL:KGESP", "n12.`2");

  // The hints, one line each across the form.
  c[43] = Text(14, 318, 612, "bei Länge und/oder Breite = 0, Durchmessereingabe NOTWENDIG !");
  // Each hint is one 612-wide text, placed 10 apart from y 318 to 358, inside the sheet, which
  // ends at y 370 (4 + 366).
  c[44] =
      Text(14, 328, 612,
           "bei Eingabe von Länge und Breite,  KEINE Berücksichtigung der Durchmessereingabe !");
  c[45] =
      Text(14, 338, 612,
           "bei Eingabe:  von Std. und  Minuten  --->   werden die Minuten aus der Std. Eingabe "
           "ermittelt !");
  c[46] = Text(14, 348, 612,
               "die Werte können unter Stand.-Einstellungen  --> Vitrana Werksangaben verändert "
               "werden");
  c[48] = Text(14, 358, 612, "Stand.-Einstellungen ---> Lohnkosten-,  etc.  angepasst werden.");

  // The buttons below the sheet.
  c[kKalkCalculate] = Control(kControlButton, "   Kalkulation !")
                          .Id(kKalkCalculate)
                          .Icon("Read This.ico")
                          .At({8, 376, 96, 18});
  // Marked as the form's default button; Setup also names it OKCONTROL.
  c[kKalkOk] = Control(kControlButton, "   ENDE")
                   .Id(kKalkOk)
                   .Icon("TINEXITS.ICO")
                   .At({420, 376, 64, 18})
                   .Default();
  // Setup turns this button into a close button that cancels the request.
  c[kKalkCancel] = Control(kControlButton, "Abbruch")
                       .Id(kKalkCancel)
                       .Icon("cancel_haa.ico")
                       .At({494, 376, 64, 18});
  // Carries a standard action instead of being handled in OnAccepted.
  c[kKalkHelp] = Control(kControlButton, "Help")
                     .Id(kKalkHelp)
                     .At({568, 376, 64, 18})
                     .Does(StandardAction::kHelpContents);

  // Every number from 1 to 117 gets a slot, either its declared control or a zero-sized Spacer, so
  // a control's index in l.controls is its number minus one. For example, the sheet (1) is at
  // index 0 and the tab (2) at index 1.
  for (int n = 1; n <= kControls; ++n) {
    auto it = c.find(n);
    l.controls.push_back(it != c.end() ? it->second : Spacer());
  }
  return l;
}

// The history buffer outlives every form that uses it: Ctrl+' recalls the last saved values.
RecordBuffer& History() {
  // Built with the kalk layout on the first call; one buffer serves every UpdatekalkForm.
  static RecordBuffer buffer(KalkLayout());
  return buffer;
}

// Control -> 1-based field number of kalk, for the history key.
constexpr std::pair<int, int> kHistory[] = {
    {3, 6},    {8, 35},   {11, 33},  {14, 14},  {16, 12},  {17, 13},  {21, 22}, {24, 37},
    {26, 49},  {27, 47},  {32, 17},  {35, 15},  {38, 54},  {39, 56},  {49, 52}, {50, 53},
    {53, 55},  {57, 23},  {58, 48},  {65, 16},  {67, 24},  {76, 26},  {78, 28}, {79, 29},
    {84, 7},   {86, 27},  {88, 8},   {90, 18},  {92, 9},   {94, 30},  {96, 10}, {98, 31},
    {102, 41}, {104, 46}, {106, 43}, {108, 42}, {112, 32}, {114, 11},
};

// Maps the field name the calculation result gives as focus to the control that holds that field.
// Only DOMH, ETK and ADZ are mapped; any other name, or an empty one, yields 0, which ShowResult
// takes as "select nothing".
int ControlOfField(const std::string& field) {
  if (field == "DOMH") return kKalkDomh;
  if (field == "ETK") return kKalkEtk;
  if (field == "ADZ") return kKalkAdz;
  return 0;
}

}  // namespace

// Setup opens the window from this declaration by calling brims031().
const LayoutDeclaration brims031(BuildBrims031);

// Builds a fresh layout on each call.
WindowLayout BuildCalcFormLayout() { return BuildBrims031(); }

UpdatekalkForm::UpdatekalkForm() = default;
UpdatekalkForm::~UpdatekalkForm() = default;

// A failure from the base setup is returned unchanged, before anything of this form is set up.
Severity UpdatekalkForm::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  FIRSTFIELD = 3;
  HISTORYKEY = kKeyCtrlQuote;
  // Binds the kalk record to the static history buffer, then registers each control–field pair of
  // kHistory with it.
  SetHistoryRecord(KalkRecord(), History());
  for (const auto& [control, field] : kHistory) AddHistoryControl(control, field);
  AddCloseButton(kKalkCancel, RequestCancelled);
  for (RelationManager* file :
       {&FixbeRelation(), &FremdRelation(), &FremneuRelation(), &KalkRelation(), &LohnRelation()})
    if ((s = OpenFile(*file)) != SeverityNone) return s;
  PRIMARY = &KalkRelation();
  CANCELACTION = CancelNoCheck;
  OKCONTROL = kKalkOk;
  // A failed request preparation returns a notice before the window is opened, so no lookup or key
  // is set up in that case.
  if (PrepareRequest() != SeverityNone) return SeverityNotice;
  OpenWindow(brims031());
  // The lookups are wired only after OpenWindow, with the form's four combo controls.
  lookups_.SetUp(*this, KalkRecord(), {kKalkWage, kKalkFixedCost, kKalkOutside1, kKalkOutside2});
  ArmKeys();
  return SeverityNone;
}

// For each combo this makes a view over its lookup file, binds the combo to the named field of the
// relation's own record, and adds one sort key. It then gives each combo the columns it shows and
// the kalk fields that a chosen row is copied into.
void CalcLookups::SetUp(WindowController& form, RecordBuffer& target, const Controls& controls) {
  struct Decl {
    Lookup* lookup;
    const RecordLayout* layout;
    RelationManager* relation;
    int control;
    const char* use;
    int key;
  };
  // The wage list uses key 1; the other three lists use key 0.
  const Decl decls[] = {
      {&wage_, &LohnLayout(), &LohnRelation(), controls.wage, "LBEZ", 1},  // by kind of wage
      {&fixed_cost_, &FixbeLayout(), &FixbeRelation(), controls.fixed_cost, "FBETR", 0},
      {&outside1_, &FremdLayout(), &FremdRelation(), controls.outside1, "KBEZ", 0},
      {&outside2_, &FremneuLayout(), &FremneuRelation(), controls.outside2, "KBEZ", 0},
  };
  for (const Decl& s : decls) {
    // The combo's own value is a field of the lookup record (LBEZ, FBETR or KBEZ), not a kalk
    // field; only the update fields reach kalk.
    RecordBuffer& record = *s.relation->OWNFILE->RECORDADDRESS;
    s.lookup->view = std::make_unique<View>(DataFileOf(*s.layout));
    FileDropCombo& combo = s.lookup->combo;
    combo.InitCombo(ValueRef::FieldOf(record, s.use), s.control, 0, 1, 0, GlobalErrors(), form,
                    *s.relation, *s.lookup->view);
    combo.DEFAULTFILL = 0;
    combo.AddOrder(s.key);
  }
  // kalk names the target record before the loop below, because that loop's structured binding,
  // also called target, hides the parameter inside the loop.
  RecordBuffer& kalk = target;
  auto field = [](RecordBuffer& r, const char* name) { return ValueRef::FieldOf(r, name); };

  RecordBuffer& lohn = LohnRecord();
  wage_.combo.AddDisplayField(field(lohn, "LBEZ"), "s50");
  wage_.combo.AddDisplayField(field(lohn, "LOHN"), "n8.`2");
  // Choosing a wage copies LOMIN into KAL:LOMI and LOHN into KAL:LOHN, the field behind the hourly
  // wage entry.
  wage_.combo.AddUpdateField(field(lohn, "LOMIN"), field(kalk, "LOMI"));
  wage_.combo.AddUpdateField(field(lohn, "LOHN"), field(kalk, "LOHN"));

  RecordBuffer& fixbe = FixbeRecord();
  fixed_cost_.combo.AddDisplayField(field(fixbe, "FBETR"), "s25");
  fixed_cost_.combo.AddDisplayField(field(fixbe, "FSUMSTD"), "n10.`2");
  // A chosen fixed-cost row copies its FSUMSTD into KAL:BFK.
  fixed_cost_.combo.AddUpdateField(field(fixbe, "FSUMSTD"), field(kalk, "BFK"));

  RecordBuffer& fremd = FremdRecord();
  RecordBuffer& fremneu = FremneuRecord();
  // Both outside lists show the same four columns. A chosen row's KOST goes into KAL:EFM1 for the
  // first list (fremd) and into KAL:EFM2 for the second (fremneu).
  for (auto [lookup, record, target] :
       {std::tuple{&outside1_, &fremd, "EFM1"}, std::tuple{&outside2_, &fremneu, "EFM2"}}) {
    lookup->combo.AddDisplayField(field(*record, "KBEZ"), "s50");
    lookup->combo.AddDisplayField(field(*record, "FBEZ"), "s50");
    lookup->combo.AddDisplayField(field(*record, "KOST"), "n8.`2");
    lookup->combo.AddDisplayField(field(*record, "EINH"), "s5");
    lookup->combo.AddUpdateField(field(*record, "KOST"), field(kalk, target));
  }
  // The combos are registered with the form only after all their display and update fields are
  // set.
  for (Lookup* l : {&wage_, &fixed_cost_, &outside1_, &outside2_}) form.AddFileDrop(l->combo);
}

// The title follows the request: insert gives "NEUE Kalkulation", change gives "DETAILS
// Kalkulation", and any other request an empty title. Without a window no title is set, but the
// base loop runs either way.
void UpdatekalkForm::RunLoop() {
  if (Window* w = window()) {
    w->SetTitle(REQUEST == InsertRecord   ? "NEUE Kalkulation"
                : REQUEST == ChangeRecord ? "DETAILS Kalkulation"
                                          : "");
  }
  WindowController::RunLoop();
}

// All fields are redisplayed before the selection is made, so the selected control already shows
// the newly computed values.
void UpdatekalkForm::ShowResult(const CalcResult& result) {
  Window* w = window();
  if (!w) return;
  w->Display();
  if (int control = ControlOfField(result.focus)) w->Select(control);
}

// The base handler runs first, and its severity is returned in every case except a stopped
// Calculate, which returns a notice. w->Accepted() names the control that was just accepted.
Severity UpdatekalkForm::OnAccepted() {
  Severity s = WindowController::OnAccepted();
  Window* w = window();
  if (!w) return s;
  switch (w->Accepted()) {
    case kKalkCalculate: {
      CalcResult r = Calculate(KalkRecord(), CalcVariant::kStandalone);
      ShowResult(r);
      if (r.stopped) return SeverityNotice;
      break;
    }
    // Saving takes the form as it stands: accept-all recomputes nothing.
    case kKalkOutside1:
      // Outside a full accept, a choice in the first outside combo recomputes with kFirst; the
      // second combo does the same with kSecond.
      if (w->InAcceptAll()) break;
      ShowResult(
          RecomputeOutsideCost(KalkRecord(), OutsideService::kFirst, CalcVariant::kStandalone));
      break;
    case kKalkOutside2:
      if (w->InAcceptAll()) break;
      ShowResult(
          RecomputeOutsideCost(KalkRecord(), OutsideService::kSecond, CalcVariant::kStandalone));
      break;
    default:
      break;
  }
  return s;
}

// Without a window only the base handler runs. The wage combo redisplays the form before the base
// handler, and the fixed-cost combo after it.
Severity UpdatekalkForm::OnFieldEvent() {
  Window* w = window();
  if (!w) return WindowController::OnFieldEvent();
  const int control = CurrentField();
  if (control == kKalkWage) w->Display();
  // A change to the label count recomputes the order area at once and redraws only the AFL
  // control, before the base handler runs.
  if (control == kKalkEst) {
    RecomputeOrderArea(KalkRecord());
    w->Display(kKalkAfl);
  }
  Severity s = WindowController::OnFieldEvent();
  if (control == kKalkFixedCost) w->Display();
  return s;
}

}  // namespace razazo
