#include "app/startup.h"

#include <string_view>
#include <vector>

#include "app/dictionary/dictionary.h"
#include "app/main_frame.h"
#include "calc/upkalkeinzeln.h"
#include "framework/data/data_files.h"
#include "framework/data/relations.h"
#include "framework/settings/global_ini.h"
#include "framework/window/window_controller.h"
#include "platform/runtime_version.h"
#include "platform/threads.h"

namespace razazo {
namespace {

ProgramState g_state = ProgramState::kEnded;

std::vector<std::string_view> Labels() {
  std::vector<std::string_view> labels;
  for (const RecordLayout* layout : AllLayouts()) labels.push_back(layout->label());
  return labels;
}

}  // namespace

ProgramState CurrentProgramState() { return g_state; }

bool StartUp() {
  g_state = ProgramState::kStarting;
  if (!CheckRuntimeVersion(261, 2, 0)) {
    g_state = ProgramState::kEnded;
    return false;
  }
  ClearAllRecords();
  GlobalRequest = RequestNone;
  GlobalResponse = ResponseNone;
  VCRRequest = 0;
  GlobalErrors().Initialize();
  GlobalIni().Initialize(kSettingsFileName);
  SetUpFileManagers();
  for (const RecordLayout* layout : AllLayouts()) {
    RelationOf(*layout).Initialize(AccessOf(*layout), 1);
  }
  AddDictionaryRelations(Relations(), Labels(),
                         [](std::string_view label) { return RelationOf(label); });
  g_state = ProgramState::kRunning;
  return true;
}

void ShutDown() {
  g_state = ProgramState::kShuttingDown;
  GlobalIni().Shutdown();
  for (const RecordLayout* layout : AllLayouts()) {
    RelationOf(*layout).Shutdown();
    AccessOf(*layout).Shutdown();
  }
  GlobalErrors().Shutdown();
  g_state = ProgramState::kEnded;
}

void RegisterProcedures() {
  RegisterProcedure("Main", Main);
  RegisterProcedure("startbild", startbild);
  RegisterProcedure("Upkalkeinzeln", Upkalkeinzeln);
}

int RunProgram(const std::function<void()>& frame) {
  if (!StartUp()) return 1;
  if (frame) {
    frame();
  } else {
    Main();
  }
  ShutDown();
  return 0;
}

}  // namespace razazo
