/*
 * Gives each test its own scratch tree under the temp directory, moves the working directory and
 * XDG_CONFIG_HOME into it, restores both on destruction, and runs shell commands that capture
 * their output in files.
 */
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace razazo {

namespace fs = std::filesystem;

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

CommandOutcome RunCommand(const std::string& command, const fs::path& out_file,
                          const fs::path& err_file) {
  // The paths are put in single quotes so that spaces in them survive the shell.
  std::string line = command + " > '" + out_file.string() + "' 2> '" + err_file.string() + "'";
  int status = std::system(line.c_str());
  // A run that ends abnormally, such as one killed by a signal, gives -1 instead of a decoded
  // status.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(out_file),
          ReadFileBytes(err_file)};
}

ScratchWorkDir::ScratchWorkDir(const std::string& prefix) {
  old_cwd_ = fs::current_path();
  root_ =
      fs::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  work_ = root_ / "work";
  config_ = root_ / "config";
  std::error_code ec;
  // Owner rights are added first so that remove_all can clear a tree already at this path; errors
  // from both calls are ignored.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
  fs::create_directories(work_);
  fs::create_directories(config_);
  fs::current_path(work_);
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  had_xdg_ = xdg != nullptr;
  if (had_xdg_) old_xdg_ = xdg;
  ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
}

ScratchWorkDir::~ScratchWorkDir() {
  std::error_code ec;
  fs::current_path(old_cwd_, ec);
  if (had_xdg_) {
    ::setenv("XDG_CONFIG_HOME", old_xdg_.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // Gives the owner back full rights on work, so a test that took them away cannot block
  // remove_all.
  fs::permissions(work_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

}  // namespace razazo
