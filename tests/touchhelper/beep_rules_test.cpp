// The beep rules on their own: sequences of inputs and the beeps they make, by BeepMode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "touchhelper/beep_rules.h"
#include "touchhelper/touchscreen_list.h"

namespace touchhelper {
namespace {

constexpr std::uint16_t kDown = 1;
constexpr std::uint16_t kUp = 2;

struct MouseCase {
    std::uint8_t beepMode;
    std::vector<std::uint16_t> flags;
    std::vector<bool> beeps;
};

class MouseRules : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseRules, BeepWhereTheModeSays) {
    const MouseCase c = GetParam();
    HelperState state;
    state.settings.BeepMode = c.beepMode;
    std::vector<bool> beeps;
    for (std::uint16_t f : c.flags) {
        beeps.push_back(BeepOnMouseInput(state, f));
    }
    EXPECT_EQ(beeps, c.beeps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MouseRules,
    ::testing::Values(
        // On touch: one beep per press; a press reported twice beeps once; moves (0) reset.
        MouseCase{0, {kDown, 0, kUp}, {true, false, false}},
        MouseCase{0, {kDown, kDown, kUp, kDown}, {true, false, false, true}},
        // On release.
        MouseCase{1, {kDown, 0, kUp, kUp}, {false, false, true, true}},
        // Both: a press beeps unless the last was a press, every release beeps.
        MouseCase{2, {kDown, kDown, kUp, kDown}, {true, false, true, true}},
        MouseCase{2, {kUp}, {true}},
        // Other modes never beep; a combined flag is not a press.
        MouseCase{3, {kDown, kUp}, {false, false}}, MouseCase{0, {kDown | 4}, {false}}));

// A TouchRecord report of the drivers: status at 1, contact id at 2.
std::vector<std::uint8_t> Record(std::uint8_t status, std::uint8_t contact = 0) {
    return {0x30, status, contact, 0, 0, 0, 0, 0, 0, 0, 0, 1};
}
// The 47-byte report of product 0x81: the first contact's status at 17.
std::vector<std::uint8_t> Standard(std::uint8_t status) {
    std::vector<std::uint8_t> report(47, 0);
    report[0] = 0x30;
    report[17] = status;
    return report;
}

struct HidStep {
    std::vector<std::uint8_t> report;
    bool beep;
};

struct HidCase {
    std::string name;
    std::uint16_t productId;
    std::uint8_t beepMode;
    std::vector<HidStep> steps;
};

class HidRules : public ::testing::TestWithParam<HidCase> {
  protected:
    platform::Machine machine_;  // for the debug line of BeepMode 0
    platform::MachineScope scope_{machine_};
};

TEST_P(HidRules, BeepWhereTheModeSays) {
    const HidCase c = GetParam();
    HelperState state;
    state.settings.BeepMode = c.beepMode;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        EXPECT_EQ(BeepOnHidReport(state, c.productId, c.steps[i].report), c.steps[i].beep)
            << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HidRules,
    ::testing::Values(
        HidCase{"TouchOnceForTheWholeTouch",
                0x84,
                0,
                {{Record(7), true}, {Record(7), false}, {Record(6), false}, {Record(7), true}}},
        HidCase{
            "SecondFingerIsSilent",
            0x80,
            0,
            {{Record(7), true}, {Record(7, 1), false}, {Record(6, 1), false}, {Record(7), false}}},
        HidCase{"ReleaseAfterTouch",
                0x87,
                1,
                {{Record(7), false}, {Record(6), true}, {Record(6), false}}},
        HidCase{"ReleaseFirstIsSilent",
                0x84,
                1,
                {{Record(6), false}, {Record(7), false}, {Record(6), true}}},
        HidCase{"BothEnds",
                0x01,
                2,
                {{Record(7), true}, {Record(7), false}, {Record(6), true}, {Record(6), false}}},
        HidCase{"BothReleaseFirstStaysSilent",
                0x86,
                2,
                {{Record(6), false}, {Record(6), false}, {Record(7), true}, {Record(6), true}}},
        HidCase{"StandardReport", 0x81, 2, {{Standard(7), true}, {Standard(6), true}}},
        HidCase{"StandardShortReportIsStatusZero",
                0x81,
                0,
                {{std::vector<std::uint8_t>(17, 7), false}, {Standard(7), true}}},
        HidCase{
            "ShortRecordIsStatusZero", 0x84, 0, {{{0x30}, false}, {{}, false}, {Record(7), true}}},
        HidCase{"OtherProductsHaveNoStatus", 0x88, 2, {{Record(7), false}, {Record(6), false}}},
        HidCase{"OtherModesNeverBeep", 0x84, 9, {{Record(7), false}, {Record(6), false}}}),
    [](const auto& info) { return info.param.name; });

TEST(HidRulesDebug, OnTouchModeNamesEachContact) {
    platform::Machine machine;
    platform::MachineScope scope(machine);
    HelperState state;
    BeepOnHidReport(state, 0x84, Record(7, 3));
    EXPECT_EQ(machine.DebugOutput().CountExact("id = 3\n"), 1u);
}

TEST(RightClickBlock, BlankInEitherErasedForm) {
    yol::DriverConfig settings = yol::DefaultDriverConfig();
    EXPECT_FALSE(IsBlankRightClick(settings));
    settings.EnableRightClick = 0;
    settings.RightClickTime = 0;
    settings.RightClickArea = 0;
    EXPECT_TRUE(IsBlankRightClick(settings));
    settings.EnableRightClick = 0xFF;
    settings.RightClickTime = 0xFFFFFFFF;
    settings.RightClickArea = 0xFFFFFFFF;
    EXPECT_TRUE(IsBlankRightClick(settings));
    settings.RightClickArea = 0xFFFF;
    EXPECT_FALSE(IsBlankRightClick(settings));
}

}  // namespace
}  // namespace touchhelper
