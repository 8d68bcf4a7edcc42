// A fresh machine bound to the test's thread: the library's debug lines and registry reads go to
// it.
#pragma once

#include <gtest/gtest.h>

#include "platform/core/machine.h"

namespace devicelib_test {

class OnMachine {
  protected:
    platform::Machine machine;
    platform::MachineScope scope{machine};
};

class MachineTest : public testing::Test, protected OnMachine {};

template <class Param>
class MachineParamTest : public testing::TestWithParam<Param>, protected OnMachine {};

}  // namespace devicelib_test
