/*
 * Runs the program's start-up and shut-down steps in a fixed order. One state variable records the
 * phase, and StartUp and ShutDown step it through kStarting, kRunning, kShuttingDown and kEnded.
 */
#include "app/startup.h"

#include <string_view>
#include <vector>

#include "app/dictionary/data_files.h"
#include "app/procedures.h"
#include "framework/settings/global_ini.h"
#include "framework/window/window_controller.h"
#include "platform/runtime_version.h"
#include "platform/threads.h"

namespace razazo {
namespace {

// Starts as kEnded, so the state reads ended before StartUp and again after ShutDown.
ProgramState g_state = ProgramState::kEnded;

}  // namespace

ProgramState CurrentProgramState() { return g_state; }

bool StartUp() {
  g_state = ProgramState::kStarting;
  if (!CheckRuntimeVersion(261, 2, 0)) {
    // A failed version check puts the state back where it began, and no later step runs.
    g_state = ProgramState::kEnded;
    return false;
  }
  ClearAllRecords();
  GlobalRequest = RequestNone;
  GlobalResponse = ResponseNone;
  VCRRequest = 0;
  GlobalErrors().Initialize();
  GlobalIni().Initialize(kSettingsFileName);
  SetUpDataFiles();
  RegisterProcedures();
  g_state = ProgramState::kRunning;
  return true;
}

void ShutDown() {
  g_state = ProgramState::kShuttingDown;
  GlobalIni().Shutdown();
  ShutDownDataFiles();
  GlobalErrors().Shutdown();
  g_state = ProgramState::kEnded;
}

void RegisterProcedures() { RegisterProcedureTable(ProcedureTable()); }

int RunProgram(const std::function<void()>& frame) {
  if (!StartUp()) return 1;
  if (frame) {
    frame();
  } else {
    FindProcedureEntry("Main")->run();
  }
  ShutDown();
  return 0;
}

}  // namespace razazo
