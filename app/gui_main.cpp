#include <cstdio>

#include "app/cli.h"

namespace razazo {

int RunGui(int, char**) {
  std::fprintf(stderr, "razazo: die Fensteroberfläche ist noch nicht verfügbar\n");
  return 2;
}

}  // namespace razazo
