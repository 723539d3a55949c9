#pragma once
// Start-up and shut-down of the program around the frame procedure `Main`.
//
// Start-up, in this order: the runtime layer's version check (261, 2, 0; on failure the program
// ends at once without touching any file), every record buffer cleared, the error manager, the
// settings manager on "brimsel_qor.INI", then the nine files in the dictionary's order, each
// with its file manager, keys, relation manager and relations (SetUpDataFiles), then the
// procedure table. No file is opened. Shut-down
// after `Main`: the settings manager, the nine relation managers with their file managers in
// start-up order, the error manager.
#include <functional>

namespace razazo {

enum class ProgramState { kStarting, kRunning, kShuttingDown, kEnded };

// The program's state, for the GUI and for tests.
ProgramState CurrentProgramState();

// The start-up steps before `Main`. False when the version check failed (nothing was touched).
bool StartUp();
// The shut-down steps after `Main`.
void ShutDown();

// Registers the procedures the menu and the scripts start by name ("Main", "startbild",
// "Upkalkeinzeln", ...). Idempotent.
void RegisterProcedures();

// The whole program on the calling runtime thread: StartUp, the frame procedure (`Main`
// unless another is given), ShutDown. Returns the exit code: 0, or 1 when the runtime version
// check failed.
int RunProgram(const std::function<void()>& frame = {});

}  // namespace razazo
