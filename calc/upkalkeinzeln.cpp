#include "calc/upkalkeinzeln.h"

#include <array>

#include "app/dictionary/dictionary.h"
#include "framework/data/data_files.h"
#include "framework/data/relations.h"

namespace razazo {
namespace {

WindowLayout MakeLayout() {
  WindowLayout l;
  l.name = kUpkalkeinzelnLayout;
  l.title = "STANDARDWERTE";
  l.icon = "QOR.ICO";
  l.kind = WindowKind::kMdiChild;
  l.resizable = false;
  l.centered = true;
  l.at = {0, 0, 236, 176};
  ControlDecl group = Control(kControlGroup, "Vitrana").At({8, 32, 220, 104});
  ControlDecl line = Control(kControlLine).At({8, 142, 220, 1});
  ControlDecl ok =
      Control(kControlButton, " ENDE").Icon("TINEXITS.ICO").At({8, 150, 64, 18}).Default();
  // "Help" opens the program's own short help.
  ControlDecl help =
      Control(kControlButton, "Help").At({164, 150, 64, 18}).Does(StandardAction::kHelpContents);
  l.controls = {
      Control(kControlString, "Die unten stehenden Werte sind Werksangaben.")
          .At({8, 6, 220, 10}),                                                            // 1
      Control(kControlString, "Bitte nur nach Rücksprache ändern.").At({8, 17, 220, 10}),  // 2
      Control(kControlPrompt, "&Fläche in cm²").At({16, 46, 100, 10}),                     // 3
      Control(kControlEntry).Use("KAL:FLSUR").Picture("n13.`2").At({130, 44, 88, 12}),     // 4
      Control(kControlPrompt, "Vitrana in &ml").At({16, 62, 100, 10}),                     // 5
      Control(kControlEntry).Use("KAL:MLSUR").Picture("n10").At({130, 60, 88, 12}),        // 6
      Control(kControlPrompt, "Vitrana in &cm²").At({16, 78, 100, 10}),                    // 7
      Control(kControlEntry).Use("KAL:CMSUR").Picture("n10.`2").At({130, 76, 88, 12}),     // 8
      Control(kControlPrompt, "&Preis Vitrana in EUR").At({16, 94, 100, 10}),              // 9
      Control(kControlEntry).Use("KAL:SURP").Picture("n10.`2").At({130, 92, 88, 12}),      // 10
      group,                                                                               // 11
      line,                                                                                // 12
      Control(kControlPrompt, "Menge Vitrana in &kg ").At({16, 110, 100, 10}),             // 13
      Control(kControlEntry).Use("KAL:SURKG").Picture("n10.`2").At({130, 108, 88, 12}),    // 14
      Control(kControlString, "").At({8, 126, 10, 8}),                                     // 15
      ok,                                                                                  // 16
      Control(kControlButton, "Abbruch").Icon("cancel_haa.ico").At({86, 150, 64, 18}),     // 17
      help,                                                                                // 18
  };
  return l;
}

// The history buffer outlives every form that uses it: Ctrl+' recalls the last saved values.
RecordBuffer& History() {
  static RecordBuffer buffer(KalkLayout());
  return buffer;
}

constexpr std::array<const char*, 5> kFields = {"FLSUR", "MLSUR", "CMSUR", "SURP", "SURKG"};

}  // namespace

const WindowLayout& UpkalkeinzelnLayout() {
  static const WindowLayout layout = MakeLayout();
  return layout;
}

Severity UpkalkeinzelnForm::Setup() {
  Severity s = SetupProcedure("Upkalkeinzeln");
  if (s != SeverityNone) return s;
  TakeOverGlobals();
  FIRSTFIELD = 3;
  HISTORYKEY = kKeyCtrlQuote;
  SetHistoryRecord(values_, History());
  AddHistoryControl(kFactoryFlsur, 7);
  AddHistoryControl(kFactoryMlsur, 8);
  AddHistoryControl(kFactoryCmsur, 9);
  AddHistoryControl(kFactorySurp, 10);
  AddHistoryControl(kFactorySurkg, 11);
  AddCloseButton(kFactoryCancel, RequestCancelled);
  KalkRelation().Open();
  opened_file_ = true;
  PRIMARY = &KalkRelation();
  INSERTACTION = 1;
  DELETEACTION = 1;
  CHANGEACTION = 0;
  OKCONTROL = kFactoryOk;
  Window& w = OpenWindow(UpkalkeinzelnLayout());
  const int controls[] = {kFactoryFlsur, kFactoryMlsur, kFactoryCmsur, kFactorySurp, kFactorySurkg};
  for (size_t i = 0; i < kFields.size(); ++i) w.Bind(controls[i], UseField(values_, kFields[i]));
  ArmKeys();
  return SeverityNone;
}

Severity UpkalkeinzelnForm::Teardown() {
  Severity s = WindowController::Teardown();
  if (s != SeverityNone) return s;
  if (opened_file_) KalkRelation().Close();
  opened_file_ = false;
  GlobalErrors().PopProcedureName();
  return SeverityNone;
}

void UpkalkeinzelnForm::RunLoop() {
  switch (REQUEST) {
    case InsertRecord:
      GlobalErrors().Raise(MsgNoInsert);
      return;
    case ChangeRecord:
      GlobalErrors().Raise(MsgNoUpdate);
      return;
    case DeleteRecord:
      GlobalErrors().Raise(MsgNoDelete);
      return;
    default:
      break;
  }
  if (window()) window()->SetTitle("");
  WindowController::RunLoop();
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

void Upkalkeinzeln() {
  UpkalkeinzelnForm form;
  form.Execute();
}

}  // namespace razazo
