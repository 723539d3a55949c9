#pragma once
// Files on disk for tests: an empty working directory of the running test's own, reading a file
// back byte for byte to show what was (or was not) written, and running the program as a user
// does from a shell.
#include <filesystem>
#include <string>

namespace razazo {

// Reads a whole file as bytes; empty where it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// What a run of the program left: its exit code (-1 when it did not exit normally) and what it
// wrote on standard output and standard error.
struct CommandOutcome {
  int exit_code;
  std::string out;
  std::string err;
};

// Runs `command` in the shell with standard output and standard error sent to the two files,
// and reads them back.
CommandOutcome RunCommand(const std::string& command, const std::filesystem::path& out_file,
                          const std::filesystem::path& err_file);

// Makes <temp>/<prefix><pid>-<test name> empty and the working directory while it lives, so
// tests running side by side never share files. On the way out the old working directory comes
// back and the directory is removed, also where a test left it without write permission.
class ScratchWorkDir {
 public:
  explicit ScratchWorkDir(const std::string& prefix);
  ~ScratchWorkDir();
  ScratchWorkDir(const ScratchWorkDir&) = delete;
  ScratchWorkDir& operator=(const ScratchWorkDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path old_cwd_;
  std::filesystem::path dir_;
};

}  // namespace razazo
