#pragma once
// A fresh machine bound to the test thread: what the code under test reads and writes (registry,
// debug output, displays, clock) is this machine's.

#include <gtest/gtest.h>

#include <utility>

#include "platform/core/machine.h"

namespace yol::testing {

class OnMachine {
  protected:
    explicit OnMachine(platform::MachineOptions options = {})
        : machine_(std::move(options)), scope_(machine_) {}

    platform::Machine& machine() { return machine_; }
    platform::DebugOutput& debug() { return machine_.DebugOutput(); }

  private:
    platform::Machine machine_;
    platform::MachineScope scope_;
};

class MachineTest : public ::testing::Test, protected OnMachine {
  protected:
    explicit MachineTest(platform::MachineOptions options = {}) : OnMachine(std::move(options)) {}
};

template <class Param>
class MachineParamTest : public ::testing::TestWithParam<Param>, protected OnMachine {};

}  // namespace yol::testing
