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
  std::string line =
      command + " > '" + out_file.string() + "' 2> '" + err_file.string() + "'";
  int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(out_file),
          ReadFileBytes(err_file)};
}

ScratchWorkDir::ScratchWorkDir(const std::string& prefix) {
  old_cwd_ = fs::current_path();
  dir_ = fs::temp_directory_path() /
         (prefix + std::to_string(::getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  fs::current_path(dir_);
}

ScratchWorkDir::~ScratchWorkDir() {
  std::error_code ec;
  fs::current_path(old_cwd_, ec);
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir_, ec);
}

}  // namespace razazo
