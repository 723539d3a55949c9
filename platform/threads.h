#pragma once
// Cooperative runtime threads. Every window procedure runs on a runtime thread of its own, but
// exactly one runtime thread runs at a time and it gives up control only while it waits (for
// its next event, for the answer to a message box, popup or dialog). So the shared record
// buffers, the global managers and the order totals are never raced, and every run is
// deterministic: ready threads run in the order they became ready.
//
// The threads are fibers on the program's main thread (the GUI thread once windows are drawn).
// The main context itself is no runtime thread: it only calls Scheduler::RunReady, from the
// headless driver's loop or from the GUI's event loop. A waiting thread costs no CPU.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime_thread.h"  // CurrentThread (THREAD)

namespace razazo {

using ThreadProc = std::function<void()>;

// Every fiber gets at least this much stack, below a guard page: a dialog drawn from a runtime
// thread needs up to about 84 KiB, and the runtime's own stack sizes (25000, 50000) are too small.
inline constexpr std::size_t kMinThreadStack = 768 * 1024;

class Scheduler {
 public:
  static Scheduler& Get();

  // START: makes a runtime thread that runs `proc` and returns its number (1, 2, ... in order
  // of creation; never reused) at once. The new thread first runs at the next RunReady, after
  // the threads that were ready before it. `stack_size` is the runtime's parameter; a fiber
  // never gets less than kMinThreadStack. The thread ends when `proc` returns; its windows are
  // then closed (see AddThreadEndHook). Callable from the main context or from a thread.
  int Start(ThreadProc proc, std::size_t stack_size = 0, std::string name = {});

  // Runs ready threads one at a time until none is ready; returns at once when called from a
  // runtime thread (a nested call would break the one-at-a-time rule). Keeps CurrentThread()
  // right: the running thread's number inside, the main context's value (1) outside.
  void RunReady();

  // True while a runtime thread (a fiber) is running, false in the main context.
  bool OnThread() const;
  int Running() const;  // the running thread's number, 0 in the main context

  // Suspends the running thread until Wake(its number) is called; the main context goes on.
  // REQUIRES: OnThread(). When the thread is being ended (EndThread, ~Scheduler), Suspend does
  // not return: the thread unwinds (destructors run) through an exception that only the
  // scheduler catches. Code on a runtime thread must therefore never swallow all exceptions
  // with catch (...) without rethrowing.
  void Suspend();

  // Makes a suspended thread ready (FIFO). Harmless for a thread that is ready, running or gone.
  void Wake(int thread);

  // True on a runtime thread that is being ended (unwinding): waiting is over for it, so code
  // that waits in a loop must give up (message boxes return their default, loops end).
  bool Ending() const;

  bool Alive(int thread) const;
  bool AnyReady() const;
  std::vector<int> LiveThreads() const;      // in order of creation
  std::string ThreadName(int thread) const;  // as given to Start, "" when unknown

  // Ends a thread that is not running: it unwinds from its Suspend (destructors and end hooks
  // run). Used at program end and by the headless driver. No effect on the running thread.
  void EndThread(int thread);
  // Ends every live thread, newest first. REQUIRES: called from the main context.
  void EndAll();

  // Called whenever a thread becomes ready while none was ready, so that a GUI can schedule a
  // RunReady from its own event loop (never run it nested). Empty by default.
  void SetReadyHook(std::function<void()> hook);
  // Called on the ending thread (still current) when its procedure has returned or unwound;
  // the window model closes the thread's windows here. Hooks run in the order added.
  void AddThreadEndHook(std::function<void(int thread)> hook);

  // An exception that escaped a thread's procedure (a programmer error) is caught at the fiber
  // boundary; its text is kept here, and the thread ends.
  const std::vector<std::string>& Escaped() const;

  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler();

 private:
  Scheduler();
  struct Impl;
  Impl* impl_;
};

// START and THREAD as the procedures write them.
inline int Start(ThreadProc proc, std::size_t stack_size = 0, std::string name = {}) {
  return Scheduler::Get().Start(std::move(proc), stack_size, std::move(name));
}

// Procedures by name, so that menus, scripts and tests can start them ("Main", "Browselohn").
// The application registers its procedures at start; later registrations of a name win.
void RegisterProcedure(std::string name, ThreadProc proc);
// The procedure of that name, or an empty function.
ThreadProc FindProcedure(std::string_view name);
std::vector<std::string> ProcedureNames();  // sorted

}  // namespace razazo
