#pragma once
// The program's procedure table: every window procedure by the name the menu, scripts and other
// windows start it by. Adding a window adds one row here.
#include <vector>

#include "framework/window/procedure.h"

namespace razazo {

const std::vector<ProcedureEntry>& ProcedureTable();

}  // namespace razazo
