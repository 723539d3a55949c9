// The program started where no screen can be reached says so in one line and ends non-zero.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace razazo {
namespace {

struct Outcome {
  int exit_code = -1;
  std::string output;
};

// Runs the program through a shell with DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed and
// the given assignments added, and collects stdout and stderr together. exit_code stays -1 if
// popen fails or the program does not exit normally.
Outcome RunProgram(const std::string& env) {
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + env + " '" +
                    RAZAZO_PROGRAM + "' 2>&1";
  Outcome out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p)) out.output += buf.data();
  int status = pclose(p);
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(NoDisplay, SaysSoInOneLineAndHowToRunWithoutAScreen) {
  // No screen settings at all, and two settings that point at a screen, must all fail the same
  // way.
  const char* envs[] = {"", "DISPLAY=:4711", "QT_QPA_PLATFORM=xcb"};
  for (const char* env : envs) {
    SCOPED_TRACE(env);
    Outcome o = RunProgram(env);
    EXPECT_NE(o.exit_code, 0);
    ASSERT_FALSE(o.output.empty());
    // The only newline is the last character, so the output is exactly one line.
    EXPECT_EQ(o.output.find('\n'), o.output.size() - 1) << o.output;
    EXPECT_NE(o.output.find("xvfb-run"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << o.output;
  }
}

}  // namespace
}  // namespace razazo
