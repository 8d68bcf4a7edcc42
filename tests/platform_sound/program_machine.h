// A fresh machine with the test thread bound to a program's process: its module folder and
// current folder are the machine's program folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/machine.h"

namespace platform::testing {

class ProgramMachineTest : public ::testing::Test {
  protected:
    Machine& machine() { return machine_; }

  private:
    Machine machine_;
    std::shared_ptr<Process> process_ = machine_.CreateProcessRecord({"Test.exe", {}});
    MachineScope scope_{machine_, process_.get()};
};

}  // namespace platform::testing
