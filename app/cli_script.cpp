#include <cstdio>

#include "app/cli.h"

namespace razazo {

int RunScriptCommand(const std::vector<std::string>&) {
  std::fprintf(stderr, "razazo: dieser Befehl ist noch nicht verfügbar\n");
  return 2;
}

}  // namespace razazo
