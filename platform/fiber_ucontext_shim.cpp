// The sanitizer build switches fibers with ucontext (so AddressSanitizer can follow the stacks),
// but the system's Boost.Context library is built for the other backend only and lacks the
// ucontext backend's one out-of-line piece: the per-thread current activation record.
#if defined(BOOST_USE_UCONTEXT)
#include <boost/context/fiber.hpp>

namespace boost {
namespace context {
namespace detail {

namespace {
thread_local fiber_activation_record* g_current_record = nullptr;
thread_local std::size_t g_initializers = 0;
}  // namespace

fiber_activation_record_initializer::fiber_activation_record_initializer() noexcept {
  if (g_initializers++ == 0) g_current_record = new fiber_activation_record();
}

fiber_activation_record_initializer::~fiber_activation_record_initializer() {
  if (--g_initializers == 0) {
    delete g_current_record;
    g_current_record = nullptr;
  }
}

fiber_activation_record*& fiber_activation_record::current() noexcept {
  thread_local static fiber_activation_record_initializer initializer;
  return g_current_record;
}

}  // namespace detail
}  // namespace context
}  // namespace boost
#endif
