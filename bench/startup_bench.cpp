// Start-up benchmark: how long the program takes from start to its frame shown and back to exit,
// beside a bare Qt main-window program built in the same tree and run in the same way; and how
// much CPU the program uses while it sits idle.
//
//   startup_bench [runs] [program] [bare program]
//
// Both programs run offscreen with RAZAZO_BENCH_QUIT=1 (close as soon as the frame is shown),
// alternately, in a scratch data directory. Prints the medians, their ratio (the target is at most
// 1.5) and the idle CPU share over ten seconds (the target is under 1 %).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Environment(bool quit) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string s = *e;
    if (s.rfind("QT_QPA_PLATFORM=", 0) == 0 || s.rfind("RAZAZO_BENCH_QUIT=", 0) == 0) continue;
    env.push_back(s);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  if (quit) env.push_back("RAZAZO_BENCH_QUIT=1");
  return env;
}

pid_t Spawn(const std::string& program, bool quit) {
  std::vector<std::string> env = Environment(quit);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1 /*O_WRONLY*/, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Milliseconds from start to exit, or -1 when the program failed.
double TimeOnce(const std::string& program) {
  auto t0 = Clock::now();
  pid_t pid = Spawn(program, true);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// utime + stime of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  std::string program = argc > 2 ? argv[2] : RAZAZO_PROGRAM;
  std::string bare = argc > 3 ? argv[3] : RAZAZO_BARE_PROGRAM;
  program = std::filesystem::absolute(program).string();
  bare = std::filesystem::absolute(bare).string();

  // The program creates its data and settings files where it runs; keep them out of the tree.
  std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("razazo-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);

  // One unmeasured run each, so that both start from a warm disk cache.
  if (TimeOnce(program) < 0 || TimeOnce(bare) < 0) {
    std::fprintf(stderr, "startup_bench: %s or %s did not start and end cleanly\n", program.c_str(),
                 bare.c_str());
    return 1;
  }
  std::vector<double> ours, theirs;
  for (int i = 0; i < runs; ++i) {
    double a = TimeOnce(program);
    double b = TimeOnce(bare);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "startup_bench: a run failed\n");
      return 1;
    }
    ours.push_back(a);
    theirs.push_back(b);
  }
  double m_ours = Median(ours), m_bare = Median(theirs);
  std::printf("start to frame shown to exit, median of %d runs (offscreen):\n", runs);
  std::printf("  razazo          %8.1f ms\n", m_ours);
  std::printf("  bare Qt window  %8.1f ms\n", m_bare);
  std::printf("  ratio           %8.2f (target <= 1.50)\n", m_ours / m_bare);

  // Idle: start without the quit switch, let the splash time out (5 s), then watch for 10 s.
  pid_t pid = Spawn(program, false);
  if (pid < 0) return 1;
  std::this_thread::sleep_for(std::chrono::seconds(7));
  long before = CpuTicks(pid);
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  long after = CpuTicks(pid);
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(scratch);
  if (before < 0 || after < 0) {
    std::fprintf(stderr, "startup_bench: the program ended before the idle measurement\n");
    return 1;
  }
  double share = 100.0 * static_cast<double>(after - before) /
                 static_cast<double>(sysconf(_SC_CLK_TCK)) / secs;
  std::printf("idle CPU over %.1f s: %.2f %% (target < 1 %%)\n", secs, share);
  return 0;
}
