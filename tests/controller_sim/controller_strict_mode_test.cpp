// A strict controller serves parameter access only inside the configuration-mode bracket and
// logs every command that arrived outside it.
#include <gtest/gtest.h>

#include <vector>

#include "controller/usb_controller.h"
#include "controller_test_support.h"

namespace sim {
namespace {

using test::ReadReply;
using test::Send;

class StrictMode : public ::testing::Test {
  protected:
    StrictMode() { controller.SetStrictConfigurationMode(true); }

    void EnterMode(std::uint8_t mode) {
        const std::uint8_t payload[] = {mode};
        Send(controller, yol::kCommandTypeSet, 0x71, 0x84, payload);
        ASSERT_EQ(ReadReply(controller).status, ControlInStatus::Reply);
    }

    ManualClock clock;
    UsbController controller{ControllerFamily::Model84, clock};
};

struct AccessCase {
    const char* what;
    std::uint8_t type;
    std::uint8_t code;
    std::uint8_t selector;
    std::vector<std::uint8_t> payload;
    bool bracketed;
};

const std::vector<AccessCase>& AccessCases() {
    constexpr auto get = yol::kCommandTypeGet;
    constexpr auto set = yol::kCommandTypeSet;
    static const std::vector<AccessCase> cases{
        {"ScreenProperty", get, 0x30, 0, {}, true},
        {"DeviceConfigWrite", set, 0x31, 1, {7, 7}, true},
        {"FirmwareVersion", get, 0x32, 0x84, {}, true},
        {"CalibX", get, 0x2D, 0x84, {}, true},
        {"WorkModeWrite", set, 0x93, 0x84, {0xF4}, true},
        {"CpuId", get, 0xB2, 0x84, {}, true},
        {"ScanModeRead", get, 0x38, 0x80, {}, true},
        // A block code whose selector names no block is still parameter access.
        {"KeyBlockUnknownSelector", get, 0x14, 5, {}, true},
        {"ModeRead", get, 0x70, 0x84, {}, false},
        {"ModeWrite", set, 0x71, 0x84, {0}, false},
        // The driver switches the scan data type while frames flow.
        {"ScanModeWrite", set, 0x39, 0x84, std::vector<std::uint8_t>(28), false},
        {"OpenBootArea", set, 0x4E, 0x84, {0}, false},
        {"ImageSize", get, 0x52, 0x84, {}, false},
    };
    return cases;
}

class StrictAccess : public StrictMode, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(StrictAccess, ParameterAccessOutsideConfigurationModeIsRefusedAndLogged) {
    const AccessCase& test = GetParam();
    Send(controller, test.type, test.code, test.selector, test.payload);
    const auto reply = ReadReply(controller);
    if (!test.bracketed) {
        EXPECT_EQ(reply.status, ControlInStatus::Reply);
        EXPECT_TRUE(controller.BracketViolations().empty());
        return;
    }
    EXPECT_EQ(reply.status, ControlInStatus::Empty) << "no reply, as for a code it does not serve";
    const auto log = controller.Log();
    EXPECT_EQ(log.at(log.size() - 2).outcome, TransferOutcome::BracketViolation);
    const auto violations = controller.BracketViolations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].type, test.type);
    EXPECT_EQ(violations[0].code, test.code);
    EXPECT_EQ(violations[0].selector, test.selector);
    EXPECT_EQ(violations[0].payload, test.payload);

    // The same command inside the bracket is served.
    EnterMode(kModeConfiguration);
    Send(controller, test.type, test.code, test.selector, test.payload);
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Reply);
    EXPECT_EQ(controller.BracketViolations().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(CodeTable, StrictAccess, ::testing::ValuesIn(AccessCases()),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(StrictMode, RefusedWriteLeavesTheBlockAlone) {
    const std::vector<std::uint8_t> config(58, 0x21);
    Send(controller, yol::kCommandTypeSet, 0x31, 1, config);
    EXPECT_EQ(controller.BlockBytes(BlockId::DeviceConfig)[0], 0);
    EnterMode(kModeConfiguration);
    Send(controller, yol::kCommandTypeSet, 0x31, 1, config);
    EXPECT_EQ(controller.BlockBytes(BlockId::DeviceConfig)[0], 0x21);
}

TEST_F(StrictMode, OnlyConfigurationModeOpensTheBracket) {
    EnterMode(kModeUpgrade);
    Send(controller, yol::kCommandTypeGet, 0x30, 0);
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Empty);
    EnterMode(kModeConfiguration);
    EnterMode(kModeCoordinate);
    Send(controller, yol::kCommandTypeGet, 0x30, 0);
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Empty);
    EXPECT_EQ(controller.BracketViolations().size(), 2u);
    controller.ClearLog();
    EXPECT_TRUE(controller.BracketViolations().empty());
}

TEST_F(StrictMode, TheBootloaderIsNotHeldToTheBracket) {
    const std::uint8_t zero[] = {0};
    Send(controller, yol::kCommandTypeSet, 0x4E, 0, zero);
    ASSERT_TRUE(controller.InBootloader());
    Send(controller, yol::kCommandTypeGet, 0xB2, 0x84);
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Reply);
    EXPECT_TRUE(controller.BracketViolations().empty());
}

TEST(StrictModeDefault, IsOffSoEveryCommandIsServed) {
    ManualClock clock;
    UsbController controller{ControllerFamily::Model86, clock};
    EXPECT_FALSE(controller.StrictConfigurationMode());
    Send(controller, yol::kCommandTypeGet, 0x30, 0);
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Reply);
    EXPECT_TRUE(controller.BracketViolations().empty());
}

}  // namespace
}  // namespace sim
