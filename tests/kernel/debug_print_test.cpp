// DbgPrint into the machine's debug output: formatted lines, and lines a caller made ready.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/machine.h"
#include "platform/kernel/kernel_services.h"

namespace platform::kernel {
namespace {

TEST(DbgPrintTest, ALineMadeReadyIsCutWhereAFormattedOneIs) {
    Machine machine;
    MachineScope scope(machine);
    const std::string longLine(600, 'x');
    DbgPrint("%s", longLine.c_str());
    DbgPrint("%s%s", longLine.c_str(), "");
    DbgPrint("%s", "ready\n");
    DbgPrint("pointID:%d %s\n", 7, "up");
    const auto messages = machine.DebugOutput().Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].text, std::string(511, 'x'));
    EXPECT_EQ(messages[1].text, messages[0].text);
    EXPECT_EQ(messages[2].text, "ready\n");
    EXPECT_EQ(messages[3].text, "pointID:7 up\n");
}

}  // namespace
}  // namespace platform::kernel
