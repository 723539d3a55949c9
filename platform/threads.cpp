#include "platform/threads.h"

#include <algorithm>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>

namespace razazo {
namespace ctx = boost::context;

namespace {

// Thrown out of Suspend into a thread that is being ended; caught only at the fiber boundary.
struct ThreadEnding {};

struct Fiber {
  int number = 0;
  std::string name;
  ThreadProc proc;
  ctx::fiber fiber;            // the thread's own context while it is suspended or not started
  ctx::fiber* back = nullptr;  // the main context to switch back to, while running
  bool ready = false;
  bool done = false;
  bool ending = false;
};

}  // namespace

struct Scheduler::Impl {
  std::map<int, std::unique_ptr<Fiber>> fibers;
  std::deque<int> ready;
  int last = 0;
  Fiber* running = nullptr;
  int outside_thread = 1;  // CurrentThread() of the main context
  std::function<void()> ready_hook;
  std::vector<std::function<void(int)>> end_hooks;
  std::vector<std::string> escaped;
  bool in_run = false;

  void MakeReady(Fiber& f) {
    if (f.ready || f.done) return;
    f.ready = true;
    bool was_empty = ready.empty();
    ready.push_back(f.number);
    if (was_empty && ready_hook && !in_run) ready_hook();
  }

  // Switches from the main context into f until it suspends or ends.
  void Resume(Fiber& f) {
    running = &f;
    outside_thread = CurrentThread();
    SetCurrentThread(f.number);
    f.fiber = std::move(f.fiber).resume();
    SetCurrentThread(outside_thread);
    running = nullptr;
    if (f.done) fibers.erase(f.number);
  }

  void RunHooks(Fiber& f) {
    for (auto& hook : end_hooks) {
      try {
        hook(f.number);
      } catch (const ThreadEnding&) {
        // already ending: nothing more to unwind
      } catch (const std::exception& e) {
        escaped.push_back(e.what());
      }
    }
  }

  ctx::fiber Body(Fiber& f, ctx::fiber&& main) {
    f.back = &main;
    try {
      if (!f.ending) f.proc();
    } catch (const ctx::detail::forced_unwind&) {
      throw;  // Boost's own unwinding must pass
    } catch (const ThreadEnding&) {
    } catch (const std::exception& e) {
      escaped.push_back(f.name + ": " + e.what());
    } catch (...) {
      escaped.push_back(f.name + ": unbekannte Ausnahme");
    }
    f.proc = nullptr;
    RunHooks(f);
    f.done = true;
    return std::move(main);
  }
};

Scheduler::Scheduler() : impl_(new Impl) {}

Scheduler::~Scheduler() {
  // Threads still alive at program exit are left as they are: unwinding them now would run
  // their destructors against globals that may already be gone.
  if (impl_->fibers.empty()) delete impl_;
}

Scheduler& Scheduler::Get() {
  static Scheduler s;
  return s;
}

int Scheduler::Start(ThreadProc proc, std::size_t stack_size, std::string name) {
  auto f = std::make_unique<Fiber>();
  f->number = ++impl_->last;
  f->name = name.empty() ? "Thread " + std::to_string(f->number) : std::move(name);
  f->proc = std::move(proc);
  Fiber* raw = f.get();
  std::size_t size = std::max(stack_size, kMinThreadStack);
  Impl* impl = impl_;
  f->fiber =
      ctx::fiber(std::allocator_arg, ctx::protected_fixedsize_stack(size),
                 [impl, raw](ctx::fiber&& main) { return impl->Body(*raw, std::move(main)); });
  impl_->fibers[raw->number] = std::move(f);
  impl_->MakeReady(*raw);
  return raw->number;
}

void Scheduler::RunReady() {
  if (impl_->running || impl_->in_run) return;
  impl_->in_run = true;
  while (!impl_->ready.empty()) {
    int n = impl_->ready.front();
    impl_->ready.pop_front();
    auto it = impl_->fibers.find(n);
    if (it == impl_->fibers.end()) continue;
    Fiber& f = *it->second;
    f.ready = false;
    impl_->Resume(f);
  }
  impl_->in_run = false;
}

bool Scheduler::OnThread() const { return impl_->running != nullptr; }
int Scheduler::Running() const { return impl_->running ? impl_->running->number : 0; }

void Scheduler::Suspend() {
  Fiber* f = impl_->running;
  if (!f) return;
  // A destructor that waits while the thread unwinds must not throw a second time.
  if (f->ending) {
    if (std::uncaught_exceptions() > 0) return;
    throw ThreadEnding{};
  }
  ctx::fiber* back = f->back;
  *back = std::move(*back).resume();
  // Back on this thread: the scheduler (or EndThread) resumed it.
  f->back = back;
  if (f->ending) throw ThreadEnding{};
}

void Scheduler::Wake(int thread) {
  auto it = impl_->fibers.find(thread);
  if (it == impl_->fibers.end()) return;
  if (impl_->running == it->second.get()) return;
  impl_->MakeReady(*it->second);
}

bool Scheduler::Ending() const { return impl_->running && impl_->running->ending; }

bool Scheduler::Alive(int thread) const { return impl_->fibers.count(thread) > 0; }
bool Scheduler::AnyReady() const { return !impl_->ready.empty(); }

std::vector<int> Scheduler::LiveThreads() const {
  std::vector<int> out;
  for (auto& [n, f] : impl_->fibers) out.push_back(n);
  return out;
}

std::string Scheduler::ThreadName(int thread) const {
  auto it = impl_->fibers.find(thread);
  return it == impl_->fibers.end() ? std::string() : it->second->name;
}

void Scheduler::EndThread(int thread) {
  auto it = impl_->fibers.find(thread);
  if (it == impl_->fibers.end()) return;
  Fiber& f = *it->second;
  if (impl_->running) {
    // From another runtime thread: mark it, and let the scheduler unwind it next.
    if (impl_->running == &f) return;
    f.ending = true;
    impl_->MakeReady(f);
    return;
  }
  f.ending = true;
  impl_->ready.erase(std::remove(impl_->ready.begin(), impl_->ready.end(), thread),
                     impl_->ready.end());
  f.ready = false;
  impl_->Resume(f);  // unwinds from its Suspend (or never starts its procedure)
}

void Scheduler::EndAll() {
  if (impl_->running) return;
  while (!impl_->fibers.empty()) EndThread(impl_->fibers.rbegin()->first);
  impl_->ready.clear();
}

void Scheduler::SetReadyHook(std::function<void()> hook) { impl_->ready_hook = std::move(hook); }

void Scheduler::AddThreadEndHook(std::function<void(int)> hook) {
  impl_->end_hooks.push_back(std::move(hook));
}

const std::vector<std::string>& Scheduler::Escaped() const { return impl_->escaped; }

// ---- procedures by name ----

namespace {
std::map<std::string, ThreadProc, std::less<>>& Procedures() {
  static std::map<std::string, ThreadProc, std::less<>> m;
  return m;
}
}  // namespace

void RegisterProcedure(std::string name, ThreadProc proc) {
  Procedures()[std::move(name)] = std::move(proc);
}

ThreadProc FindProcedure(std::string_view name) {
  auto it = Procedures().find(name);
  return it == Procedures().end() ? ThreadProc() : it->second;
}

std::vector<std::string> ProcedureNames() {
  std::vector<std::string> out;
  for (auto& [n, p] : Procedures()) out.push_back(n);
  return out;
}

}  // namespace razazo
