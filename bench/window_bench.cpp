// Costs of the cooperative runtime threads and the window model, headless: an event from the
// user to the procedure's loop and back, an entry typed and read with its picture, and a
// runtime thread started with a window and ended again.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {

using Clock = std::chrono::steady_clock;
using razazo::Control;
using razazo::HeadlessDriver;
using razazo::Window;
using razazo::WindowLayout;

const WindowLayout& Layout() {
  static const WindowLayout layout = [] {
    WindowLayout l;
    l.name = "bench$form";
    l.title = "Bench";
    l.controls = {Control(razazo::kControlEntry).Picture("n10.`2"),
                  Control(razazo::kControlButton, "OK")};
    return l;
  }();
  return layout;
}

double MicrosPer(Clock::duration d, int n) {
  return std::chrono::duration<double, std::micro>(d).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 20000;
  // Zero, negative or non-numeric counts fall back to 20000, so MicrosPer below never divides by
  // zero.
  if (n <= 0) n = 20000;
  HeadlessDriver driver;
  double amount = 0;
  long presses = 0;
  // The procedure's loop runs as a runtime thread: entry 1 writes into amount, each accepted
  // control 2 counts a press, and the loop ends when WaitEvent returns false.
  driver.Start([&] {
    Window& w = Window::Open(Layout());
    w.Bind(1, razazo::UseReal(amount));
    while (w.WaitEvent())
      if (w.Accepted() == 2) ++presses;
  });
  Window* w = driver.Target();

  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    w->UserPress(2);
    // Settling after every press lets the loop take the event before the next one, so each timed
    // step is a full round trip.
    driver.Settle();
  }
  auto press = Clock::now() - t0;

  t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    w->UserType(1, std::to_string(i) + ",25");
    // Leaving the entry is what makes its typed text be taken in; the printed last amount shows
    // what was stored.
    w->UserLeave(1);
    driver.Settle();
  }
  auto type = Clock::now() - t0;

  // A tenth of n threads, at least one: 20000 gives 2000.
  int threads = n / 10 > 0 ? n / 10 : 1;
  t0 = Clock::now();
  for (int i = 0; i < threads; ++i) {
    int t = driver.Start([] {
      Window& x = Window::Open(Layout());
      while (x.WaitEvent()) {
      }
    });
    // Ending each thread right after starting it makes the timing cover both start with window and
    // end.
    razazo::Scheduler::Get().EndThread(t);
  }
  auto start = Clock::now() - t0;

  std::printf("button press to the loop and back: %.2f us (%ld presses)\n", MicrosPer(press, n),
              presses);
  std::printf("entry typed, read by picture, stored: %.2f us (last amount %.2f)\n",
              MicrosPer(type, n), amount);
  std::printf("thread with a window started and ended: %.2f us (%d threads)\n",
              MicrosPer(start, threads), threads);
  return 0;
}
