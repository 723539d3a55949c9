#pragma once
// The program's command line: with no command it starts the GUI; commands work on the data
// files of the working directory (or of --data DIR).
#include <string>
#include <vector>

namespace razazo {

// Runs the command line and returns the process exit code.
int RunCommandLine(int argc, char** argv);

// The commands, one file each. `args` are the words after the command's name; the data
// directory (--data DIR) is already the working directory. Each returns the exit code.
int RunCalcCommand(const std::vector<std::string>& args);     // cli_calc.cpp
int RunCheckCommand(const std::vector<std::string>& args);    // cli_data.cpp
int RunExportCommand(const std::vector<std::string>& args);   // cli_data.cpp
int RunImportCommand(const std::vector<std::string>& args);   // cli_data.cpp
int RunScriptCommand(const std::vector<std::string>& args);   // cli_script.cpp
int RunGui(int argc, char** argv);                             // gui_main.cpp

}  // namespace razazo
