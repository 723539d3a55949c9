/*
 * Fails the running test when its driver ends with a message box still unanswered.
 */
#include "tests/support/test_driver.h"

#include <gtest/gtest.h>

namespace razazo {

TestDriver::~TestDriver() {
  std::string open = Unanswered();
  if (!open.empty()) ADD_FAILURE() << "Meldung ohne Antwort: " << open;
}

}  // namespace razazo
