#pragma once
// The program's command line: with no command it starts the GUI; commands work on the data
// files of the working directory (or of --data DIR).
namespace razazo {

// Runs the command line and returns the process exit code.
int RunCommandLine(int argc, char** argv);

}  // namespace razazo
