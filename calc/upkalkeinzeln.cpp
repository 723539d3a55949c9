#include "calc/upkalkeinzeln.h"

#include <array>
#include <utility>

namespace razazo {
namespace {

WindowLayout BuildBrims030() {
  WindowLayout l;
  l.name = "brimsel_qor$brims030";
  l.title = "STANDARDWERTE";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = false;
  l.centered = true;
  l.at = {0, 0, 236, 176};
  ControlDecl group = Control(kControlGroup, "Vitrana").At({8, 32, 220, 104});
  ControlDecl line = Control(kControlLine).At({8, 142, 220, 1});
  ControlDecl ok = Control(kControlButton, " ENDE")
                       .Id(kFactoryOk)
                       .Icon("TINEXITS.ICO")
                       .At({8, 150, 64, 18})
                       .Default();
  // "Help" opens the program's own short help.
  ControlDecl help = Control(kControlButton, "Help")
                         .Id(kFactoryHelp)
                         .At({164, 150, 64, 18})
                         .Does(StandardAction::kHelpContents);
  l.controls = {
      Control(kControlString, "Die unten stehenden Werte sind Werksangaben.").At({8, 6, 220, 10}),
      Control(kControlString, "Bitte nur nach Rücksprache ändern.").At({8, 17, 220, 10}),
      Control(kControlPrompt, "&Fläche in cm²").At({16, 46, 100, 10}),
      Control(kControlEntry)
          .Id(kFactoryFlsur)
          .Use("KAL:FLSUR")
          .Picture("n13.`2")
          .At({130, 44, 88, 12}),
      Control(kControlPrompt, "Vitrana in &ml").At({16, 62, 100, 10}),
      Control(kControlEntry)
          .Id(kFactoryMlsur)
          .Use("KAL:MLSUR")
          .Picture("n10")
          .At({130, 60, 88, 12}),
      Control(kControlPrompt, "Vitrana in &cm²").At({16, 78, 100, 10}),
      Control(kControlEntry)
          .Id(kFactoryCmsur)
          .Use("KAL:CMSUR")
          .Picture("n10.`2")
          .At({130, 76, 88, 12}),
      Control(kControlPrompt, "&Preis Vitrana in EUR").At({16, 94, 100, 10}),
      Control(kControlEntry)
          .Id(kFactorySurp)
          .Use("KAL:SURP")
          .Picture("n10.`2")
          .At({130, 92, 88, 12}),
      group,
      line,
      Control(kControlPrompt, "Menge Vitrana in &kg ").At({16, 110, 100, 10}),
      Control(kControlEntry)
          .Id(kFactorySurkg)
          .Use("KAL:SURKG")
          .Picture("n10.`2")
          .At({130, 108, 88, 12}),
      Control(kControlString, "").At({8, 126, 10, 8}),
      ok,
      Control(kControlButton, "Abbruch")
          .Id(kFactoryCancel)
          .Icon("cancel_haa.ico")
          .At({86, 150, 64, 18}),
      help,
  };
  return l;
}

// The history buffer outlives every form that uses it: Ctrl+' recalls the last saved values.
RecordBuffer& History() {
  static RecordBuffer buffer(KalkLayout());
  return buffer;
}

constexpr std::array<const char*, 5> kFields = {"FLSUR", "MLSUR", "CMSUR", "SURP", "SURKG"};

// The edited controls and the fields of the form's own copy they show.
constexpr std::array<std::pair<int, const char*>, 5> kEdited = {{
    {kFactoryFlsur, "FLSUR"},
    {kFactoryMlsur, "MLSUR"},
    {kFactoryCmsur, "CMSUR"},
    {kFactorySurp, "SURP"},
    {kFactorySurkg, "SURKG"},
}};

}  // namespace

const LayoutDeclaration brims030(BuildBrims030);

Severity UpkalkeinzelnForm::Setup() {
  Severity s = WindowController::Setup();
  if (s != SeverityNone) return s;
  RefuseRequest(InsertRecord, MsgNoInsert);
  RefuseRequest(ChangeRecord, MsgNoUpdate);
  RefuseRequest(DeleteRecord, MsgNoDelete);
  if ((s = OpenFile(KalkRelation())) != SeverityNone) return s;
  PRIMARY = &KalkRelation();
  FIRSTFIELD = 3;
  OKCONTROL = kFactoryOk;
  HISTORYKEY = kKeyCtrlQuote;
  INSERTACTION = InsertPrepareOnly;
  DELETEACTION = DeleteByForm;
  CHANGEACTION = 0;
  AddCloseButton(kFactoryCancel, RequestCancelled);
  SetHistoryRecord(values_, History());
  Window& w = OpenWindow(brims030());
  w.SetTitle("");
  for (const auto& [control, field] : kEdited) {
    w.Bind(control, UseField(values_, field));
    AddHistoryControl(control, values_.layout().FieldIndex(field) + 1);
  }
  ArmKeys();
  return SeverityNone;
}

void UpkalkeinzelnForm::LoadFactoryRecord() {
  FileManager& access = KalkAccess();
  DataFile& file = DataFileOf(KalkLayout());
  KalkRecord().Clear();
  position_.clear();
  if (access.EnsureOpen(UsageRead) != SeverityNone) return;
  if (file.SetRecordOrder() != 0) return;
  if (file.Next() == 0) {
    position_ = file.Position(-1);
  } else {
    // An empty file: the fields show zero and " ENDE" will add the record.
    KalkRecord().Clear();
  }
  values_ = KalkRecord();
}

bool UpkalkeinzelnForm::WriteFactoryRecord() {
  FileManager& access = KalkAccess();
  DataFile& file = DataFileOf(KalkLayout());
  // Another window may have read other kalk records meanwhile, so the factory-values record is
  // read again and only the five values are put into it.
  std::array<Value, kFields.size()> typed;
  for (size_t i = 0; i < kFields.size(); ++i) typed[i] = values_.Get(kFields[i]);
  if (access.EnsureOpen(UsageRead) != SeverityNone) return false;
  if (!position_.empty() && file.Reget(position_) == 0) {
    for (size_t i = 0; i < kFields.size(); ++i) KalkRecord().Set(kFields[i], typed[i]);
    return access.Update() == SeverityNone;
  }
  // No factory-values record yet (or it was removed meanwhile): add it.
  file.SetRecordOrder();
  if (file.Next() == 0) {
    // Another station added one first: that one is the factory-values record now.
    position_ = file.Position(-1);
    for (size_t i = 0; i < kFields.size(); ++i) KalkRecord().Set(kFields[i], typed[i]);
    return access.Update() == SeverityNone;
  }
  KalkRecord().Clear();
  for (size_t i = 0; i < kFields.size(); ++i) KalkRecord().Set(kFields[i], typed[i]);
  if (access.Insert() != SeverityNone) return false;
  position_ = file.Position(-1);
  return true;
}

Severity UpkalkeinzelnForm::OnWindowEvent() {
  if (CurrentEvent() == kEventOpenWindow) {
    LoadFactoryRecord();
    if (window()) window()->Display();
  }
  return WindowController::OnWindowEvent();
}

Severity UpkalkeinzelnForm::OnAccepted() {
  if (window() && window()->Accepted() == kFactoryOk) {
    if (!WriteFactoryRecord()) {
      // The values stay on the form as typed; the user may try again or cancel.
      StayOnForm();
      return SeverityNotice;
    }
    RESPONSE = RequestCompleted;
    window()->Post(kEventCloseWindow);
  }
  return WindowController::OnAccepted();
}

}  // namespace razazo
