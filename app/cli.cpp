#include "app/cli.h"

#include <cstdio>
#include <string>

namespace razazo {

int RunCommandLine(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  std::fprintf(stderr, "razazo: unbekannter Befehl '%s'\n", cmd.c_str());
  return 2;
}

}  // namespace razazo
