#pragma once
// The program's command line: with no command it starts the GUI; commands work on the data
// files of the working directory (or of --data DIR).
//
// Exit codes, the same for every command (README.md lists what each command means by them):
//   0  done
//   1  done, but the result is not what was asked for: a check or a row failed, data are
//      damaged, a result is not a number, the output could not be written
//   2  the command line or an input file cannot be used: unknown command or argument, a file
//      that is missing, unreadable or no regular file, input that cannot be read as such
//   3  an inner fault ended the command (not enough memory, an unforeseen error); said on stderr
// Messages go to standard error in German, one line each, starting with "razazo".
#include <fstream>
#include <istream>
#include <string>
#include <vector>

namespace razazo {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInnerFault = 3;

// Runs the command line and returns the process exit code. No exception leaves it.
int RunCommandLine(int argc, char** argv);

// The commands, one file each. `args` are the words after the command's name; the data
// directory (--data DIR) is already the working directory. Each returns the exit code; what
// it writes to std::cout is flushed and checked by RunCommandLine.
int RunCalcCommand(const std::vector<std::string>& args);    // cli_calc.cpp
int RunCheckCommand(const std::vector<std::string>& args);   // cli_data.cpp
int RunExportCommand(const std::vector<std::string>& args);  // cli_data.cpp
int RunImportCommand(const std::vector<std::string>& args);  // cli_data.cpp
int RunScriptCommand(const std::vector<std::string>& args);  // cli_script.cpp
int RunPrintCommand(const std::vector<std::string>& args);   // cli_print.cpp
int RunGui(int argc, char** argv);                           // gui_main.cpp

// Plays a script on the program headless (see RunScript in platform/headless.h), with the
// data checks and a fatal message's end reported to the script. REQUIRES: StartUp has run and
// the procedures are registered. Returns RunScript's code.
int RunScriptStream(std::istream& in, std::ostream& out);  // cli_script.cpp

// The usage text of a command ("calc", ...; "" for the program), for --help and for a wrong
// call. Ends with a line break.
std::string CommandUsage(const std::string& command);

// Opens a file named on the command line for reading. It must be a regular file that this
// user may read: a directory, a device, a FIFO (which would block) or a socket is refused
// before anything is read. Returns "" with `file` open, or why not in German ("gibt es nicht",
// "ist ein Verzeichnis", ...), to follow the file's name in a message.
std::string OpenInputFile(const std::string& path, std::ifstream& file);

// Standard input as a stream whose read errors are errors: reading a directory or a failing
// device sets badbit, where std::cin would end quietly as if the input were shorter.
std::istream& StandardInput();

// The German text of a system error number, for messages ("gibt es nicht", "Zugriff
// verweigert", ...; "Systemfehler N" for the rare ones).
std::string SystemErrorText(int error_number);

}  // namespace razazo
