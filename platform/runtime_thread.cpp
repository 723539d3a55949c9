/*
 * Keeps the current runtime thread number in one global, starting at 1.
 */
#include "platform/runtime_thread.h"

namespace razazo {
namespace {
int g_current = 1;
}

int CurrentThread() { return g_current; }
void SetCurrentThread(int number) { g_current = number; }

}  // namespace razazo
