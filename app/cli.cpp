#include "app/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace razazo {

int RunCommandLine(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // --data DIR applies to every command, the GUI too.
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--data") {
      if (i + 1 >= words.size()) {
        std::fprintf(stderr, "razazo: --data braucht ein Verzeichnis\n");
        return 2;
      }
      if (chdir(words[i + 1].c_str()) != 0) {
        std::fprintf(stderr, "razazo: Datenverzeichnis %s: %s\n", words[i + 1].c_str(),
                     std::strerror(errno));
        return 2;
      }
      words.erase(words.begin() + i, words.begin() + i + 2);
      break;
    }
  }
  if (words.empty()) return RunGui(argc, argv);
  std::string cmd = words.front();
  std::vector<std::string> args(words.begin() + 1, words.end());
  if (cmd == "calc") return RunCalcCommand(args);
  if (cmd == "check") return RunCheckCommand(args);
  if (cmd == "export") return RunExportCommand(args);
  if (cmd == "import") return RunImportCommand(args);
  if (cmd == "script") return RunScriptCommand(args);
  std::fprintf(stderr,
               "razazo: unbekannter Befehl '%s' (calc, check, export, import, script; ohne "
               "Befehl startet das Programm)\n",
               cmd.c_str());
  return 2;
}

}  // namespace razazo
