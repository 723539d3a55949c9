/*
 * ScratchDirectory gives each test a fresh directory under the system temp path, named by process
 * id and test name. It switches the current directory into it and points XDG_CONFIG_HOME at its
 * config subfolder. The destructor restores both and deletes the directory. Both changes are
 * process-wide, so one instance at a time should exist.
 */
#pragma once
// A scratch working directory and settings folder per test, so the program's data files and
// its settings file are the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace razazo {

class ScratchDirectory {
 public:
  ScratchDirectory() {
    old_ = std::filesystem::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("razazo-app-" + std::to_string(getpid()) + "-" + info->name());
    // This clears whatever an earlier run with the same process id and test name left behind.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "config");
    std::filesystem::current_path(dir_);
    const char* xdg = getenv("XDG_CONFIG_HOME");
    had_xdg_ = xdg != nullptr;
    // Whether the variable existed decides, in the destructor, between restoring it and unsetting
    // it.
    if (had_xdg_) old_xdg_ = xdg;
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(old_);
    if (had_xdg_) {
      setenv("XDG_CONFIG_HOME", old_xdg_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    // The error_code overload keeps the destructor from throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& path() const { return dir_; }
  std::filesystem::path settings_file() const { return dir_ / "config" / "razazo" / "brimsel_qor.INI"; }

 private:
  std::filesystem::path old_;
  std::filesystem::path dir_;
  bool had_xdg_ = false;
  std::string old_xdg_;
};

}  // namespace razazo
