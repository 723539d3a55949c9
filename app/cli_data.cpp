#include <cstdio>

#include "app/cli.h"

namespace razazo {

int RunCheckCommand(const std::vector<std::string>&) {
  std::fprintf(stderr, "razazo: dieser Befehl ist noch nicht verfügbar\n");
  return 2;
}

int RunExportCommand(const std::vector<std::string>&) {
  std::fprintf(stderr, "razazo: dieser Befehl ist noch nicht verfügbar\n");
  return 2;
}

int RunImportCommand(const std::vector<std::string>&) {
  std::fprintf(stderr, "razazo: dieser Befehl ist noch nicht verfügbar\n");
  return 2;
}

}  // namespace razazo
