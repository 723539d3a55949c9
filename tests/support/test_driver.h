#pragma once
// The headless UI driver for GoogleTest: a message box that is still waiting for an answer
// when the test's driver goes away fails the test with the message's title and text, so a
// forgotten or unexpected question is reported instead of hanging or passing unseen.
#include <string>

#include "platform/headless.h"

namespace razazo {

class TestDriver : public HeadlessDriver {
 public:
  TestDriver() = default;
  ~TestDriver() override;
};

}  // namespace razazo
