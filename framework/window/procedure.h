#pragma once
// The procedure table: every window procedure of the program, by the name the menu, scripts and
// other windows start it by. A new window is its layout, its class and one row here:
//   Procedure<UpkalkeinzelnForm>("Upkalkeinzeln"),
// The application hands its table over once at start (RegisterProcedureTable); the frame starts
// a menu item's procedure on a runtime thread of its own with the row's stack size, and a list
// calls its update form synchronously with CallProcedure.
#include <string>
#include <string_view>
#include <vector>

#include "framework/window/window_controller.h"
#include "platform/threads.h"

namespace razazo {

// The runtime's stack size for a window procedure.
inline constexpr int kProcedureStack = 50000;

struct ProcedureEntry {
  std::string name;
  // Runs the procedure on the calling runtime thread; it leaves its response in GlobalResponse.
  ThreadProc run;
  int stack = kProcedureStack;
};

// The row for window class W: constructs a W, runs it as procedure `name`
// (WindowController::RunAsProcedure) and destroys it.
template <class W>
ProcedureEntry Procedure(std::string name, int stack = kProcedureStack) {
  return {name,
          [name] {
            W window;
            window.RunAsProcedure(name);
          },
          stack};
}

// Registers every row by name with the runtime (platform/threads.h), so that FindProcedure,
// scripts and tests find them too. The table must live as long as the program. Names must be
// unique (std::logic_error otherwise).
void RegisterProcedureTable(const std::vector<ProcedureEntry>& table);
// The row of that name in the registered table, or nullptr.
const ProcedureEntry* FindProcedureEntry(std::string_view name);

// Calls the procedure `name` synchronously on the running thread with `request` in
// GlobalRequest and returns the response it left (cancelled for an unknown name).
ResponseCode CallProcedure(std::string_view name, RequestCode request);

}  // namespace razazo
