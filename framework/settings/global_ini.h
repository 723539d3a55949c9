#pragma once
// The one global IniManager on "brimsel_qor.INI": initialised at start-up right after the error
// manager, shut down first at the end (which writes the sector index back).
#include "framework/settings/ini_manager.h"

namespace razazo {

inline constexpr const char* kSettingsFileName = "brimsel_qor.INI";

inline IniManager& GlobalIni() {
  static IniManager ini;
  return ini;
}

}  // namespace razazo
