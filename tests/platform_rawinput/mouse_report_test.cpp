#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/hid/report_descriptor.h"
#include "platform/rawinput/mouse_report.h"
#include "platform/rawinput/raw_input_types.h"

namespace platform::rawinput {
namespace {

// Report 0x10: three buttons, five pad bits, absolute X and Y of 0..32767.
constexpr std::uint8_t kAbsoluteMouse[] = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x10, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00,
    0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x95, 0x05, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30,
    0x09, 0x31, 0x16, 0x00, 0x00, 0x26, 0xFF, 0x7F, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02, 0xC0};

hid::TopLevelCollection Parse() {
    const auto result = hid::ParseReportDescriptor(kAbsoluteMouse);
    EXPECT_TRUE(result.ok) << result.error;
    return result.descriptor.collections.at(0);
}

TEST(MouseReport, ReadsButtonsAndScalesAbsolutePositions) {
    const auto mouse = Parse();
    const std::uint8_t report[] = {0x10, 0x05, 0xFF, 0x7F, 0x00, 0x00};
    const MouseState state = ReadMouseReport(mouse, true, report);
    EXPECT_EQ(state.buttons, 0x5u);  // left and middle
    EXPECT_TRUE(state.absolute);
    EXPECT_EQ(state.x, 65535);
    EXPECT_EQ(state.y, 0);
}

TEST(MouseReport, ShortOrForeignReportsGiveWhatTheyHold) {
    const auto mouse = Parse();
    const std::uint8_t cut[] = {0x10, 0x01, 0xFF};  // X and Y run past the bytes
    const MouseState state = ReadMouseReport(mouse, true, cut);
    EXPECT_EQ(state.buttons, 1u);
    EXPECT_EQ(state.x, 0);
    const std::uint8_t other[] = {0x11, 0x01, 0, 0, 0, 0};
    EXPECT_EQ(ReadMouseReport(mouse, true, other).buttons, 0u);
    EXPECT_EQ(ReadMouseReport(mouse, true, {}).buttons, 0u);
}

TEST(MouseReport, TransitionsNameEachButtonThatChanged) {
    using namespace win32;
    EXPECT_EQ(ButtonTransitions(0, 1), RI_MOUSE_LEFT_BUTTON_DOWN);
    EXPECT_EQ(ButtonTransitions(1, 0), RI_MOUSE_LEFT_BUTTON_UP);
    EXPECT_EQ(ButtonTransitions(1, 1), 0);
    EXPECT_EQ(ButtonTransitions(1, 2), RI_MOUSE_LEFT_BUTTON_UP | RI_MOUSE_RIGHT_BUTTON_DOWN);
    EXPECT_EQ(ButtonTransitions(4, 0), RI_MOUSE_MIDDLE_BUTTON_UP);
}

}  // namespace
}  // namespace platform::rawinput
