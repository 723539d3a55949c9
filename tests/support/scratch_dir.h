#pragma once
// Files on disk for tests: an empty working directory and settings folder of the running test's
// own, reading a file back byte for byte to show what was (or was not) written, and running the
// program as a user does from a shell.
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

// Makes <temp>/<prefix><pid>-<test name>/ with two empty folders: "work", the working directory
// while it lives, and "config" beside it, the settings folder (XDG_CONFIG_HOME) while it lives.
// So tests running side by side never share files, the program's data files and settings file
// are the test's own, and the working directory holds only what the test or program put there.
// On the way out the old working directory and XDG_CONFIG_HOME come back and everything is
// removed, also where a test left it without write permission.
// REQUIRES: constructed inside a running test (its name is part of the path).
class ScratchWorkDir {
 public:
  explicit ScratchWorkDir(const std::string& prefix = "razazo-");
  ~ScratchWorkDir();
  ScratchWorkDir(const ScratchWorkDir&) = delete;
  ScratchWorkDir& operator=(const ScratchWorkDir&) = delete;

  // The working directory.
  const std::filesystem::path& path() const { return work_; }
  // The settings folder (XDG_CONFIG_HOME).
  const std::filesystem::path& config_home() const { return config_; }

 private:
  std::filesystem::path old_cwd_;
  bool had_xdg_ = false;
  std::string old_xdg_;
  std::filesystem::path root_;
  std::filesystem::path work_;
  std::filesystem::path config_;
};

}  // namespace razazo
