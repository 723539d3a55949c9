/*
 * Passes the command line to RunCommandLine; its result is the exit code.
 */
#include "app/cli.h"

int main(int argc, char** argv) { return razazo::RunCommandLine(argc, argv); }
