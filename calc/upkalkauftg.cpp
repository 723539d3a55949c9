/*
 * Builds the order-position form's layout from the standalone calculation layout and runs that
 * form on the global akalk record. BuildBrims027 moves the shared controls to the kPos numbers,
 * rebinds KAL fields to AKA and adds the designation entry. Setup opens the six files and lets
 * PrepareRequest carry out a delete before any window opens; only after that does it open the
 * window and the lookups. Each time the window opens, the factory values are copied in from kalk.
 * The calculate button and the outside-service combos run the engine in its order-position
 * variant, and OnCompleted writes the position through SavePosition.
 */
#include "calc/upkalkauftg.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/dictionary/record_id.h"
#include "calc/order_totals.h"
#include "platform/datetime.h"
#include "platform/encoding.h"
#include "platform/message_box.h"

namespace razazo {
namespace {

// Every number from 1 to this count gets exactly one control in BuildBrims027; numbers that no
// control takes are filled with blank zero-size strings.
constexpr int kControls = 117;

// The calculation form's controls that the code names, and their numbers on this form.
constexpr std::pair<int, int> kRenumbered[] = {
    {kKalkEfrk2, kPosEfrk2},
    {kKalkOutside2, kPosOutside2},
    {kKalkEfrk1, kPosEfrk1},
    {kKalkMldh, kPosMldh},
    {kKalkDomh, kPosDomh},
    {kKalkFldh, kPosFldh},
    {kKalkBfk, kPosBfk},
    {kKalkEfrk3, kPosEfrk3},
    {kKalkDoko, kPosDoko},
    {kKalkAskg, kPosAskg},
    {kKalkEmlp, kPosEmlp},
    {kKalkFlndh, kPosFlndh},
    {kKalkCalculate, kPosCalculate},
    {kKalkFgesp, kPosFgesp},
    {kKalkKgesp, kPosKgesp},
    {kKalkFrko, kPosFrko},
    {kKalkFstp, kPosFstp},
    {kKalkKstp, kPosKstp},
    {kKalkGew, kPosGew},
    {kKalkAbg, kPosAbg},
    {kKalkFixedCost, kPosFixedCost},
    {kKalkEcmp, kPosEcmp},
    {kKalkGeeu, kPosGeeu},
    {kKalkWage, kPosWage},
    {kKalkEtl, kPosEtl},
    {kKalkEtb, kPosEtb},
    {kKalkEtk, kPosEtk},
    {kKalkEfl, kPosEfl},
    {kKalkFlsur, kPosFlsur},
    {kKalkMlsur, kPosMlsur},
    {kKalkLohn, kPosLohn},
    {kKalkCmsur, kPosCmsur},
    {kKalkEst, kPosEst},
    {kKalkSurp, kPosSurp},
    {kKalkEdr, kPosEdr},
    {kKalkOutside1, kPosOutside1},
    {kKalkAfl, kPosAfl},
    {kKalkAsk, kPosAsk},
    {kKalkAdzm, kPosAdzm},
    {kKalkAdz, kPosAdz},
    {kKalkEdrg, kPosEdrg},
    {kKalkSurkg, kPosSurkg},
    {kKalkOk, kPosOk},
    {kKalkCancel, kPosCancel},
};

// A standalone control that shows nothing and holds no field. Such controls are dropped from this
// form, which frees their numbers for the controls that have to move.
bool IsSpacer(const ControlDecl& c) {
  return c.type == kControlString && c.text.empty() && c.use.empty() && c.at == Rect{};
}

// The calculation form on an akalk record: the same controls bound to the AKA fields, the
// numbers the position form's code knows, and the designation as an entry with its hint where
// the standalone form shows it.
WindowLayout BuildBrims027() {
  WindowLayout calc = BuildCalcFormLayout();
  WindowLayout l = calc;
  l.name = "brimsel_qor$brims027";
  l.controls.clear();

  std::map<int, int> number;  // standalone form's number -> this form's
  std::map<int, ControlDecl> placed;
  for (const auto& [from, to] : kRenumbered) number[from] = to;

  // Its Parent(2), like the hint's and the fillers', is in the standalone form's numbering. The
  // last loop remaps it to the tab's new number.
  ControlDecl designation = Control(kControlEntry)
                                .Id(kPosDesignation)
                                .Use("AKA:ETBEZ")
                                .Picture("s20")
                                .Status("Kurzbeschreibung Etikett")
                                .At({96, 22, 110, 10})
                                .Parent(2);
  placed[kPosDesignation] = designation;

  // The others take the free numbers in their order; the standalone form's spacers go.
  std::vector<std::pair<int, ControlDecl>> rest;
  // Each standalone control goes to its fixed kPos number when it is in kRenumbered. Otherwise it
  // joins the list of controls that take the remaining numbers in standalone order. Control 3, the
  // standalone designation, becomes a prompt here and is one of those.
  for (int n = 1; n <= static_cast<int>(calc.controls.size()); ++n) {
    ControlDecl c = calc.controls[static_cast<size_t>(n - 1)];
    if (n == 2) c.text = "Kalkulation einer Auftragsposition";  // the tab
    if (n == kKalkDesignation) {
      c = Control(kControlPrompt, "Etik.-Bezeichnung").At({14, 23, 80, 9}).Parent(2);
    }
    if (number.count(n)) {
      placed[number[n]] = c;
    } else if (!IsSpacer(c)) {
      rest.emplace_back(n, c);
    }
  }
  // A from of 0 marks the hint as new: it takes a free number but adds nothing to the number map.
  rest.emplace_back(0, Control(kControlString, "(bei Nichteingabe  autom. Etik.-Bezeichnung)")
                           .At({212, 23, 220, 9})
                           .Parent(2));
  // Free numbers skip those already placed. Numbers 1 to 6 are free, so the first six rest
  // controls take them; the seventh passes 7 and 8 (kPosEfrk2, kPosOutside2) and gets 9. Recording
  // number[from] lets parent references follow the move.
  int free_number = 1;
  for (auto& [from, c] : rest) {
    while (placed.count(free_number)) ++free_number;
    if (from) number[from] = free_number;
    placed[free_number] = c;
  }
  for (int n = 1; n <= kControls; ++n) {
    auto it = placed.find(n);
    ControlDecl c =
        it != placed.end() ? it->second : Control(kControlString).At({0, 0, 0, 0}).Parent(2);
    // Controls declared without an id keep it zero; only those with an id take their new number.
    if (c.id) c.id = n;
    if (c.parent && number.count(c.parent)) c.parent = number[c.parent];
    // A standalone binding such as KAL:DOMH becomes AKA:DOMH, so the same control edits the
    // position's field.
    if (c.use.rfind("KAL:", 0) == 0) c.use = "AKA:" + c.use.substr(4);
    l.controls.push_back(c);
  }
  return l;
}

// The history buffer outlives every form that uses it: Ctrl+' recalls the last saved values.
RecordBuffer& History() {
  static RecordBuffer buffer(AkalkLayout());
  return buffer;
}

// Maps the field the engine asks to focus to this form's control. Any other name gives 0, and
// ShowResult then leaves the focus where it is.
int ControlOfField(const std::string& field) {
  if (field == "DOMH") return kPosDomh;
  if (field == "ETK") return kPosEtk;
  if (field == "ADZ") return kPosAdz;
  return 0;
}

double Real(const RecordBuffer& r, const char* field) {
  return r.GetReal(r.layout().FieldIndex(field));
}

// The resin reference values every calculation uses, from the first kalk record in record
// order (zero when there is none), read through a handle of its own.
void CopyFactoryValues(RecordBuffer& position) {
  // A private buffer and handle, so reading kalk here leaves the global kalk record buffer and its
  // manager untouched. Deny-none sharing keeps this read from locking out other windows that hold
  // kalk open.
  RecordBuffer factory(KalkLayout());
  DataFile kalk(KalkLayout(), factory, DataFileOf(KalkLayout()).Name());
  if (kalk.Open(kAccessReadOnly | kDenyNone) == kErrNone) {
    if (kalk.SetRecordOrder() != kErrNone || kalk.Next() != kErrNone) factory.Clear();
    kalk.Close();
  }
  // These are the five fields the factory-values form edits. They overwrite whatever the position
  // held, on every window open.
  for (const char* field : {"FLSUR", "MLSUR", "CMSUR", "SURP", "SURKG"})
    position.Set(field, factory.Get(field));
}

}  // namespace

const LayoutDeclaration brims027(BuildBrims027);

// The rebuilt designation comes first and the old one second. The typed text is expected already
// converted to UTF-8, as CheckDesignation passes it.
std::string DesignationQuestion(std::string_view rebuilt, std::string_view typed) {
  return "Die Werte ergeben folgende Etikettenbezeichnung:|" + std::string(rebuilt) +
         "||Die alte Bezeichnung lautet:|" + std::string(typed) +
         "||Soll die neue Bezeichnung übernommen werden?";
}

UpkalkauftgForm::UpkalkauftgForm() = default;
UpkalkauftgForm::~UpkalkauftgForm() = default;

Severity UpkalkauftgForm::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  FIRSTFIELD = kPosDesignation;
  HISTORYKEY = kKeyCtrlQuote;
  SetHistoryRecord(AkalkRecord(), History());
  const WindowLayout& layout = brims027();
  // Every control bound to an AKA field joins the history, by control number (index plus one) and
  // one-based field number.
  for (size_t i = 0; i < layout.controls.size(); ++i) {
    const std::string& use = layout.controls[i].use;
    if (use.rfind("AKA:", 0) == 0)
      AddHistoryControl(static_cast<int>(i) + 1, AkalkLayout().FieldIndex(use) + 1);
  }
  AddCloseButton(kPosCancel, RequestCancelled);
  // The first file that fails to open ends set-up with its severity. The lookup files must be open
  // before lookups_.SetUp.
  for (RelationManager* file : {&AkalkRelation(), &FixbeRelation(), &FremdRelation(),
                                &FremneuRelation(), &KalkRelation(), &LohnRelation()})
    if ((s = OpenFile(*file)) != SeverityNone) return s;
  PRIMARY = &AkalkRelation();
  // Deletes are written here with the order's totals (PrepareRequest), never by the base.
  DELETEACTION = DeleteNotAutomatic;
  CANCELACTION = CancelNoCheck;
  OKCONTROL = kPosOk;
  // Any non-None result stops set-up before the window opens. For a delete this always happens,
  // and RESPONSE carries the outcome.
  if (PrepareRequest() != SeverityNone) return SeverityNotice;
  OpenWindow(layout);
  // This call comes after OpenWindow because the combos need the open window.
  lookups_.SetUp(*this, AkalkRecord(), {kPosWage, kPosFixedCost, kPosOutside1, kPosOutside2});
  ArmKeys();
  return SeverityNone;
}

void UpkalkauftgForm::RunLoop() {
  if (Window* w = window()) {
    // Any request other than insert or change leaves the title empty.
    w->SetTitle(REQUEST == InsertRecord   ? "NEUE Kalkulation"
                : REQUEST == ChangeRecord ? "DETAILS Kalkulation"
                                          : "");
  }
  WindowController::RunLoop();
}

// A new position gets a fresh KALKID with prefix AK and the defaults dome height 1.4 and EST 1
// before the base primes the record.
void UpkalkauftgForm::PrimeNewRecord() {
  RecordBuffer& p = AkalkRecord();
  const std::string id = NewRecordId("AK", AkalkLayout(), "KALKID");
  p.Set("KALKID", Value::Text(id));
  p.Set("DOMH", Value::Real(1.4));
  p.Set("EST", Value::Real(1));
  WindowController::PrimeNewRecord();
}

// A delete is carried out here. RESPONSE starts as cancelled and stays so if the confirmation is
// declined; only a successful SavePosition(kDelete) makes it completed. SeverityFatal is returned
// either way, so Setup stops before opening the window.
Severity UpkalkauftgForm::PrepareRequest() {
  Severity s = WindowController::PrepareRequest();
  if (s != SeverityNone || REQUEST != DeleteRecord || RefusedMessage() != 0) return s;
  RESPONSE = RequestCancelled;
  if (AkalkAccess().RaiseError(MsgConfirmDelete) != SeverityNone) return SeverityFatal;
  if (SavePosition(PositionWrite::kDelete) == SeverityNone) RESPONSE = RequestCompleted;
  return SeverityFatal;
}

Severity UpkalkauftgForm::OnWindowEvent() {
  // On every window open, not only for inserts, the position's resin values are replaced by the
  // current factory values and the whole window is redrawn.
  if (CurrentEvent() == kEventOpenWindow) {
    RecordBuffer& p = AkalkRecord();
    CopyFactoryValues(p);
    if (Window* w = window()) w->Display();
  }
  return WindowController::OnWindowEvent();
}

// Redraws the whole form, since the engine may change many fields, then selects the control the
// engine named if this form knows it.
void UpkalkauftgForm::ShowResult(const CalcResult& result) {
  Window* w = window();
  if (!w) return;
  w->Display();
  if (int control = ControlOfField(result.focus)) w->Select(control);
}

void UpkalkauftgForm::CheckDesignation() {
  RecordBuffer& p = AkalkRecord();
  // The typed text is space-padded to the field's width, so the rebuilt text is padded (or cut) to
  // that width before comparing. Example: a rebuilt text of 7 characters equals the same 7
  // characters typed plus 13 spaces, and nothing is asked.
  std::string rebuilt = BuildDesignation(Real(p, "ETK"), Real(p, "ETL"), Real(p, "ETB"));
  std::string typed = p.GetText(p.layout().FieldIndex("ETBEZ"));  // padded to 20
  std::string padded = rebuilt;
  padded.resize(typed.size(), ' ');
  if (padded == typed) return;
  // Trailing spaces are cut for the message. In an all-blank field, find_last_not_of gives npos,
  // plus one is 0, so the old designation shows as empty.
  std::string old_text = typed.substr(0, typed.find_last_not_of(' ') + 1);
  Beep(150, 16);
  // The field text is converted from code page 1252 for the message box.
  int answer = ShowMessageButtons(DesignationQuestion(rebuilt, Cp1252ToUtf8(old_text)),
                                  std::string(kDesignationQuestionTitle), MessageIcon::kExclamation,
                                  {"&JA", "&NEIN"}, 2);
  // Button 1 is JA; any other answer keeps the typed designation. The designation control is
  // redrawn either way.
  if (answer == 1) p.Set("ETBEZ", Value::Text(rebuilt));
  if (Window* w = window()) w->Display(kPosDesignation);
}

Severity UpkalkauftgForm::OnAccepted() {
  Window* w = window();
  // For OK outside accept-all, the window's values go into the record first, so the designation is
  // checked against what was typed; then the base handles the button. During accept-all, the
  // branch below runs and the outside-service combos skip their recompute.
  if (w && w->Accepted() == kPosOk && !w->InAcceptAll()) {
    w->Update();
    CheckDesignation();
    return WindowController::OnAccepted();
  }
  Severity s = WindowController::OnAccepted();
  if (!w) return s;
  switch (w->Accepted()) {
    case kPosCalculate: {
      // A stopped calculation returns SeverityNotice after its result and focus have been shown.
      CalcResult r = Calculate(AkalkRecord(), CalcVariant::kOrderPosition);
      ShowResult(r);
      if (r.stopped) return SeverityNotice;
      break;
    }
    // Saving takes the form as it stands: accept-all recomputes nothing.
    case kPosOutside1:
      if (w->InAcceptAll()) break;
      ShowResult(
          RecomputeOutsideCost(AkalkRecord(), OutsideService::kFirst, CalcVariant::kOrderPosition));
      break;
    case kPosOutside2:
      if (w->InAcceptAll()) break;
      ShowResult(RecomputeOutsideCost(AkalkRecord(), OutsideService::kSecond,
                                      CalcVariant::kOrderPosition));
      break;
    default:
      break;
  }
  return s;
}

Severity UpkalkauftgForm::OnCompleted() {
  // Only insert and change are written here; other requests go to the base. History is saved
  // before the write. RESPONSE stays cancelled unless the write succeeds and Finish sets it to
  // completed.
  if (REQUEST != InsertRecord && REQUEST != ChangeRecord) return WindowController::OnCompleted();
  SaveHistory();
  RESPONSE = RequestCancelled;
  const PositionWrite what =
      REQUEST == InsertRecord ? PositionWrite::kInsert : PositionWrite::kChange;
  if (SavePosition(what) != SeverityNone) {
    StayOnForm();  // reported; nothing written, nothing counted
    return SeverityNotice;
  }
  Finish(RequestCompleted);
  return SeverityNone;
}

Severity UpkalkauftgForm::OnFieldEvent() {
  Window* w = window();
  if (!w) return WindowController::OnFieldEvent();
  const int control = CurrentField();
  if (control == kPosWage) w->Display();
  Severity s = WindowController::OnFieldEvent();
  if (control == kPosFixedCost) w->Display();
  // A change of EST recomputes the order area and redraws only AFL.
  if (control == kPosEst) {
    RecomputeOrderArea(AkalkRecord());
    w->Display(kPosAfl);
  }
  return s;
}

// This is the step for control 101, kPosOutside1. Nothing is recomputed during accept-all, so
// saving keeps the form's values.
void UpkalkauftgForm::CheckLabelAreaFor101() {
  Window* w = window();
  if (!w || w->InAcceptAll()) return;
  ShowResult(RecomputeLabelArea(AkalkRecord()));
}

Severity UpkalkauftgForm::OnSelected() {
  // Events on the first outside-service combo go only to the label-area step, and the base never
  // sees them. OnRejected and OnNewSelection do the same.
  if (CurrentField() == kPosOutside1) {
    CheckLabelAreaFor101();
    return SeverityNone;
  }
  return WindowController::OnSelected();
}

Severity UpkalkauftgForm::OnRejected() {
  if (CurrentField() == kPosOutside1) {
    CheckLabelAreaFor101();
    return SeverityNone;
  }
  return WindowController::OnRejected();
}

Severity UpkalkauftgForm::OnNewSelection() {
  if (CurrentField() == kPosOutside1) {
    CheckLabelAreaFor101();
    return SeverityNone;
  }
  return WindowController::OnNewSelection();
}

}  // namespace razazo
