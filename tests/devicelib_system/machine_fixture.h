#pragma once
// A fresh machine bound to the test thread.

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/machine.h"

namespace yol::testing {

class MachineTest : public ::testing::Test {
  protected:
    explicit MachineTest(platform::MachineOptions options = {})
        : machine_(std::move(options)), scope_(machine_) {}

    platform::Machine& machine() { return machine_; }
    platform::DebugOutput& debug() { return machine_.DebugOutput(); }

  private:
    platform::Machine machine_;
    platform::MachineScope scope_;
};

}  // namespace yol::testing
