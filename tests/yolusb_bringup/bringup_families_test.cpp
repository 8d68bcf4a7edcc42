// Bring-up of every controller family against its simulated controller: the commands it sends,
// the engine-state head and frame geometry it leaves, and the ready flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "bringup_rig.h"
#include "yolusb/engines/engine_e.h"

namespace yolusb::testing {
namespace {

using sim::ControllerFamily;

// Checks bring-up of each controller family against its simulated controller. FamilyBringup runs
// one body over a table of FamilyCase rows, comparing the commands the controller received with
// the expected sequence and then the ready flag, MaxPoints, frame length, engine choice and
// engine-state head. Command is the comparable form of a received command, and
// ReadControllerInfoSequence and WithScanMode build the expected lists. The other tests edit one
// family's blocks before Bring and check the blocks kept, the mappings, timing, engine E's edge
// values and the engine memory areas; some bring up one rig twice.
struct Command {
    std::uint8_t type;
    std::uint8_t code;
    std::uint8_t selector;
    std::vector<std::uint8_t> payload;  // compared only for set commands

    // Get commands match on type, code and selector alone, since their payload is the reply.
    friend bool operator==(const Command& a, const Command& b) {
        return a.type == b.type && a.code == b.code && a.selector == b.selector &&
               (a.type != yol::kCommandTypeSet || a.payload == b.payload);
    }
    // gtest uses this to print a mismatching command, with code and selector in hex.
    friend std::ostream& operator<<(std::ostream& out, const Command& c) {
        return out << "{type " << int{c.type} << " code 0x" << std::hex << int{c.code}
                   << " selector 0x" << int{c.selector} << std::dec << "}";
    }
};

// Each entry is {type, code, selector, payload}; the two 0x71 set commands enter configuration
// mode before the reads and return to coordinate mode after them.
std::vector<Command> ReadControllerInfoSequence() {
    return {
        {1, 0x71, 0x84, {1}},     // configuration mode
        {1, 0x93, 0x84, {0xF4}},  // controller work mode
        {2, 0x30, 0, {}},         // screen property
        {2, 0x30, 1, {}},         // device configuration
        {2, 0x14, 1, {}},         // key layout
        {2, 0x2D, 0x84, {}},      // X calibration
        {2, 0x2B, 0x84, {}},      // Y calibration
        {2, 0x17, 0x84, {}},      // barcode
        {2, 0x34, 0x84, {}},      // product serial
        {1, 0x71, 0x84, {0}},     // coordinate mode
    };
}

std::vector<Command> WithScanMode(std::vector<Command> sequence, std::uint8_t productId) {
    // The scan-mode command carries 28 zero bytes.
    std::vector<std::uint8_t> scanMode(28, 0);
    // Appended after the return to coordinate mode, with the product id as selector.
    sequence.push_back({1, 0x39, productId, scanMode});
    return sequence;
}

std::vector<Command> Received(const sim::UsbController& controller) {
    std::vector<Command> commands;
    for (const auto& c : controller.ReceivedCommands()) {
        commands.push_back({c.type, c.code, c.selector, c.payload});
    }
    return commands;
}

struct FamilyCase {
    ControllerFamily family;
    std::vector<Command> commands;
    // Head and geometry after bring-up.
    int nX, nY, group;
    double pitchX, pitchY, invalidLeft, invalidTop;
    int layout, modelL, maxPoints, frameLength, engineF;
    double win8Margin, win8Offset;
};

// Hyphens are replaced because gtest parameter names allow only letters, digits and underscores.
std::string NameOf(ControllerFamily family) {
    std::string name(sim::PresetOf(family).name);
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return "Family_" + name;
}

class FamilyBringup : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyBringup, SendsItsSequenceAndFillsTheHead) {
    const FamilyCase& c = GetParam();
    BringupRig rig(c.family);
    ASSERT_EQ(rig.Bring(), platform::kernel::STATUS_SUCCESS);

    EXPECT_EQ(Received(rig.controller), c.commands);
    EXPECT_EQ(rig.device.family.ready, 1);
    // The controller is left in coordinate mode and in work mode 0xF4.
    if (!c.commands.empty()) {
        EXPECT_EQ(rig.controller.ControllerMode(), 0);
        EXPECT_EQ(rig.controller.WorkMode(), 0xF4);
    }

    const engines::EngineStateHead& head = rig.device.engine->head;
    const yol::ScreenProperty& screen = rig.device.blocks.screen;
    EXPECT_EQ(Value(screen.MaxPoints), c.maxPoints);
    EXPECT_EQ(rig.device.family.expectedFrameLength, c.frameLength);
    EXPECT_EQ(rig.device.family.engineFSelected, c.engineF);
    EXPECT_EQ(Value(head.widthMm), static_cast<std::int32_t>(screen.Width));
    EXPECT_EQ(Value(head.heightMm), static_cast<std::int32_t>(screen.Height));
    // 12 / 3 + 1 = 5 for every family.
    EXPECT_EQ(Value(head.smoothWindow), 12 / 3 + 1);
    if (c.frameLength == 0) {
        return;  // point controllers have no engine geometry
    }
    EXPECT_EQ(Value(head.nX), c.nX);
    EXPECT_EQ(Value(head.nY), c.nY);
    EXPECT_EQ(Value(head.group), c.group);
    EXPECT_DOUBLE_EQ(Value(head.pitchX), c.pitchX);
    EXPECT_DOUBLE_EQ(Value(head.pitchY), c.pitchY);
    EXPECT_DOUBLE_EQ(Value(head.invalidLeft), c.invalidLeft);
    EXPECT_DOUBLE_EQ(Value(head.invalidTop), c.invalidTop);
    EXPECT_EQ(Value(head.layout), c.layout);
    EXPECT_EQ(Value(head.modelL), c.modelL);
    EXPECT_EQ(Value(head.reserved), 0);
    EXPECT_DOUBLE_EQ(rig.device.family.win8Margin, c.win8Margin);
    EXPECT_DOUBLE_EQ(rig.device.family.win8Offset, c.win8Offset);
    EXPECT_EQ(Value(head.frame), rig.device.buffers.frameBuffer);
    EXPECT_EQ(Value(head.baseline), rig.device.buffers.baselineBuffer);
    // The buffer may exceed the frame but never be smaller.
    EXPECT_GE(rig.device.buffers.frameBufferSize, static_cast<std::size_t>(c.frameLength));
}

// Shared by the rows below. Tracing the 0x85 row's formula with nX 190, nY 107 and group 20: 190 +
// 107 + 2 x (169 / 8) + 2 x (86 / 8) + 4 = 297 + 42 + 20 + 4 = 363.
const auto kInfo = ReadControllerInfoSequence();

// Factory geometry of each simulated family (see the controller presets). Frame lengths:
// 0x84 2(nX + nY); 'L' 2(nX + nY + 736); 0x85 nX + nY + 2((nX - g - 1) / 8) + 2((nY - g - 1) / 8)
// + 4; 0x86 nX + nY + (2nY - 2) / 8 + (2nX - 2) / 8; 0x87 2(nX + nY).
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyBringup,
    ::testing::Values(
        FamilyCase{ControllerFamily::Legacy, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
        FamilyCase{ControllerFamily::PointFrame, kInfo, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0},
        FamilyCase{ControllerFamily::Model84, kInfo, 146, 82, 0, 6.35, 6.35, 30.0, 26.0, 2, 0, 10,
                   456, 0, 2.0, 1.0},
        FamilyCase{ControllerFamily::Model84L, kInfo, 180, 100, 0, 6.35, 6.35, 30.0, 26.0, 2, 1, 10,
                   2032, 0, 2.0, 1.0},
        // Model 'S' without a scan interval takes groups of 20; MaxPoints 2 stays.
        FamilyCase{ControllerFamily::Model85, WithScanMode(kInfo, 0x85), 190, 107, 20, 6.35, 6.35,
                   30.0, 26.0, 2, 0, 2, 363, 0, 2.0, 1.0},
        // Barcode '0','1': engine F.
        FamilyCase{ControllerFamily::Model85Alt, WithScanMode(kInfo, 0x85), 174, 98, 16, 6.35, 6.35,
                   30.0, 26.0, 2, 0, 1, 334, 1, 2.0, 1.0},
        FamilyCase{ControllerFamily::Model86, WithScanMode(kInfo, 0x86), 150, 84, 8, 6.35, 6.35,
                   30.0, 26.0, 2, 0, 10, 291, 0, 2.0, 1.0},
        // Firmware "19" without invalid intervals: edge preset 9.7 / 9.7 / 10.4; invalidLeft is
        // not filled for 0x87.
        FamilyCase{ControllerFamily::Model87, kInfo, 298, 168, 0, 6.35, 6.35, 0.0, 10.4, 2, 0, 10,
                   932, 0, 2.0, 1.0}),
    [](const auto& info) { return NameOf(info.param.family); });

TEST(FamilyBringup, KeepsTheControllersBlocksAndMapsThroughTheirCalibration) {
    BringupRig rig(ControllerFamily::Model84);
    yol::CalibAxisBlock x{};
    x.SetFloat(yol::A10, 0.25f);
    yol::CalibAxisBlock y{};
    y.SetFloat(yol::A01, 0.75f);
    rig.controller.SetBlock(sim::BlockId::CalibX, x);
    rig.controller.SetBlock(sim::BlockId::CalibY, y);
    yol::DeviceConfig config{};
    config.DeviceID = 1;
    config.CalibrateStatus = 1;  // one whole-screen calibration
    config.DefaultTouchArea = {0, 0, 930, 523};
    rig.controller.SetBlock(sim::BlockId::DeviceConfig, config);
    yol::KeyLayout keys{};
    // A layout index differing from the default shows the controller's block is kept.
    keys.nLayoutIndex = 3;
    rig.controller.SetBlock(sim::BlockId::KeyLayout, keys);

    ASSERT_EQ(rig.Bring(), platform::kernel::STATUS_SUCCESS);
    EXPECT_EQ(rig.device.blocks.calibX.Float(yol::A10), 0.25f);
    EXPECT_EQ(rig.device.blocks.calibY.Float(yol::A01), 0.75f);
    EXPECT_EQ(Value(rig.device.blocks.deviceConfig.DeviceID), 1);
    EXPECT_EQ(Value(rig.device.blocks.keyLayout.nLayoutIndex), 3);
    const yoldrv::ScreenMapping& first = rig.device.mappings.records[0];
    // A whole-screen calibration leaves the screen count at 0.
    EXPECT_EQ(rig.device.mappings.screenCount, 0);
    EXPECT_EQ(first.x.Float(yol::A10), 0.25f);
    EXPECT_EQ(first.y.Float(yol::A01), 0.75f);
    // The whole range 0x8000, as in the legacy test.
    EXPECT_EQ(Value(first.Xmax), 0x8000);
}

TEST(FamilyBringup, Model85WaitsThreeSecondsBeforeTheFirstCommand) {
    BringupRig rig(ControllerFamily::Model85);
    ASSERT_EQ(rig.Bring(), platform::kernel::STATUS_SUCCESS);
    const auto commands = rig.controller.ReceivedCommands();
    ASSERT_FALSE(commands.empty());
    // The time is in microseconds: 3020 ms after the start.
    EXPECT_EQ(commands.front().timeUs, (3000 + 20) * 1000);
}

TEST(FamilyBringup, Model87TakesEdgeOptionsFromCustomizedWhenIntervalsAreSet) {
    BringupRig rig(ControllerFamily::Model87);
    rig.EditScreen([](yol::ScreenProperty& s) {
        s.HorizontalLeftInvalidInterval = yol::CentiFixed::FromParts(3, 0);
        s.HorizontalRightInvalidInterval = yol::CentiFixed::FromParts(4, 0);
        s.VerticalTopInvalidInterval = yol::CentiFixed::FromParts(5, 0);
        s.VerticalBottomInvalidInterval = yol::CentiFixed::FromParts(6, 0);
        s.Customized = 0b011'101'0'1;  // second option 3, edge kind 5, intervals in force
    });
    ASSERT_EQ(rig.Bring(), platform::kernel::STATUS_SUCCESS);
    const bringup::EngineEValues& e = rig.device.engineValues.e;
    EXPECT_EQ(e.intervalsInForce, 1);
    EXPECT_EQ(e.edgeKind, 5);
    EXPECT_EQ(e.secondOption, 3);
    EXPECT_DOUBLE_EQ(e.invalidLeft, 3.0);
    EXPECT_DOUBLE_EQ(e.invalidBottom, 6.0);
    // 297 x 6.35 = 1885.95, so each edge gets (1895 - 1885.95) / 2 = 4.525.
    EXPECT_DOUBLE_EQ(e.edgeLeft, (1895 - 297 * 6.35) / 2);
    EXPECT_DOUBLE_EQ(e.edgeRight, e.edgeLeft);
    EXPECT_DOUBLE_EQ(e.edgeTop, 17.76);  // edge kind 5
    // The head's invalidTop follows edge kind 5.
    EXPECT_DOUBLE_EQ(Value(rig.device.engine->head.invalidTop), 17.76);
    EXPECT_EQ(e.maxContacts, 10);

    // Bit 0 clear: the intervals are the edge distances and none is in force.
    BringupRig plain(ControllerFamily::Model87);
    plain.EditScreen([](yol::ScreenProperty& s) {
        s.HorizontalLeftInvalidInterval = yol::CentiFixed::FromParts(3, 0);
        s.HorizontalRightInvalidInterval = yol::CentiFixed::FromParts(4, 0);
        s.VerticalTopInvalidInterval = yol::CentiFixed::FromParts(5, 50);
        // Bit 0 clear, so none of the intervals is in force.
        s.Customized = 0;
    });
    ASSERT_EQ(plain.Bring(), platform::kernel::STATUS_SUCCESS);
    const bringup::EngineEValues& p = plain.device.engineValues.e;
    EXPECT_DOUBLE_EQ(p.edgeLeft, 3.0);
    EXPECT_DOUBLE_EQ(p.edgeRight, 4.0);
    // FromParts(5, 50) is 5.5.
    EXPECT_DOUBLE_EQ(p.edgeTop, 5.5);
    // With no interval in force, invalidLeft stays 0.
    EXPECT_DOUBLE_EQ(p.invalidLeft, 0.0);
}

TEST(FamilyBringup, Model87FirmwarePresets) {
    struct Preset {
        char firmware[2];
        int edgeKind, secondOption;
        double left, right, top;
    };
    for (const Preset& preset :
         {Preset{{'1', '9'}, 2, 0, 9.7, 9.7, 10.4}, Preset{{'2', '4'}, 0, 1, 8.74, 9.54, 10.77},
          Preset{{'3', '0'}, 1, 0, 7.0, 7.0, 8.45}}) {
        BringupRig rig(ControllerFamily::Model87);
        auto serial = rig.controller.BlockBytes(sim::BlockId::ProductSerial);
        // Bytes 8 and 9 of the serial carry the firmware's two characters.
        serial[8] = static_cast<std::uint8_t>(preset.firmware[0]);
        serial[9] = static_cast<std::uint8_t>(preset.firmware[1]);
        std::array<std::uint8_t, 20> block{};
        // Only the first 20 bytes go back as the block.
        std::copy_n(serial.begin(), block.size(), block.begin());
        rig.controller.SetBlock(sim::BlockId::ProductSerial, block);
        // The banked build of "24" is made for 82 x 46 lights; engine E refuses any other panel.
        if (preset.secondOption == 1)
            rig.EditScreen([](auto& s) {
                s.HorizontalLight = 82;
                s.VerticalLight = 46;
            });
        ASSERT_EQ(rig.Bring(), platform::kernel::STATUS_SUCCESS);
        const bringup::EngineEValues& e = rig.device.engineValues.e;
        SCOPED_TRACE(std::string(preset.firmware, 2));
        EXPECT_EQ(e.edgeKind, preset.edgeKind);
        EXPECT_EQ(e.secondOption, preset.secondOption);
        EXPECT_DOUBLE_EQ(e.edgeLeft, preset.left);
        EXPECT_DOUBLE_EQ(e.edgeRight, preset.right);
        EXPECT_DOUBLE_EQ(e.edgeTop, preset.top);
    }
}

TEST(FamilyBringup, Model87BankedBuildOfOtherLightCountsLeavesTheDeviceNotReady) {
    BringupRig rig(ControllerFamily::Model87);
    rig.EditScreen([](auto& s) {
        s.HorizontalLeftInvalidInterval = yol::CentiFixed::FromParts(9, 70);
        s.HorizontalRightInvalidInterval = yol::CentiFixed::FromParts(9, 70);
        s.VerticalTopInvalidInterval = yol::CentiFixed::FromParts(10, 40);
        // 2 << 2 | 1 << 5 is 40, with bit 0 clear.
        s.Customized = 2 << 2 | 1 << 5;  // layout 2 in banks, made for 63 x 51 lights
    });
    EXPECT_NE(rig.Bring(), platform::kernel::STATUS_SUCCESS);
    EXPECT_EQ(rig.device.family.ready, 0);
    // The refusal comes from the engine, not from the block reads.
    EXPECT_TRUE(rig.DebugSays("engine refused the geometry"));
}

// Engine E's images are as large as its layout's image, not the largest layout's; a second
// bring-up with another layout sizes them again and keeps what the engine learned.
TEST(FamilyBringup, Model87SizesItsImagesForItsLayout) {
    BringupRig rig(ControllerFamily::Model87);
    // Edge kind is put from bit 2 up, with bit 0 clear.
    const auto layout = [&rig](int edgeKind) {
        rig.EditScreen([edgeKind](yol::ScreenProperty& s) {
            s.HorizontalLeftInvalidInterval = yol::CentiFixed::FromParts(9, 70);
            s.HorizontalRightInvalidInterval = yol::CentiFixed::FromParts(9, 70);
            s.VerticalTopInvalidInterval = yol::CentiFixed::FromParts(10, 40);
            s.Customized = static_cast<std::uint8_t>(edgeKind << 2);
        });
    };
    layout(2);
    ASSERT_EQ(rig.Bring(), platform::kernel::STATUS_SUCCESS);
    engines::EngineEArea* area = rig.device.engine->family.e;
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->W, 539);
    EXPECT_EQ(area->stride, 539);
    // Sized for layout 2 with 298 x 168 lights.
    EXPECT_EQ(area->memoryBytes, engines::EngineEMemoryBytes(2, 298, 168));
    EXPECT_LT(area->memoryBytes, std::size_t{1} << 20);
    EXPECT_LT(sizeof *area, std::size_t{512} << 10);
    // A mark that survives only if the second bring-up keeps the area.
    area->deadBeamCounter[3][4] = 77;

    layout(4);
    ASSERT_EQ(rig.Bring(), platform::kernel::STATUS_SUCCESS);
    // The same area is reused, not allocated anew.
    ASSERT_EQ(rig.device.engine->family.e, area);
    EXPECT_EQ(area->ready, 1);
    EXPECT_EQ(area->W, 1617);
    EXPECT_EQ(area->memoryBytes, engines::EngineEMemoryBytes(4, 298, 168));
    // At least three images of 1617 x 1101 bytes for layout 4.
    EXPECT_GE(area->memoryBytes, std::size_t{3} * 1617 * 1101);
    EXPECT_EQ(area->deadBeamCounter[3][4], 77);
}

// Engine A's grids of each layout (the second's about a megabyte, the standard's a quarter of
// one) go only to the devices that run that layout.
TEST(FamilyBringup, Model84GivesEachLayoutsGridsOnlyToItsDevices) {
    BringupRig standard(ControllerFamily::Model84);
    ASSERT_EQ(standard.Bring(), platform::kernel::STATUS_SUCCESS);
    ASSERT_NE(standard.device.engine->family.a, nullptr);
    EXPECT_EQ(standard.device.family.ready, 1);
    EXPECT_NE(standard.device.engine->family.a->standard, nullptr);
    // A standard device gets no layout-L grids.
    EXPECT_EQ(standard.device.engine->family.a->layoutL, nullptr);
    EXPECT_LT(sizeof(engines::EngineAArea), std::size_t{100} << 10);

    BringupRig layoutL(ControllerFamily::Model84L);
    ASSERT_EQ(layoutL.Bring(), platform::kernel::STATUS_SUCCESS);
    EXPECT_EQ(layoutL.device.family.ready, 1);
    EXPECT_NE(layoutL.device.engine->family.a->layoutL, nullptr);
    // And the layout-L device gets no standard grids.
    EXPECT_EQ(layoutL.device.engine->family.a->standard, nullptr);
}

TEST(FamilyBringup, ProductWithoutAFamilyIsReadyUnasked) {
    BringupRig rig(ControllerFamily::PointFrame);
    // 0x0081 is a product id with no family, so nothing is asked and the device is ready.
    rig.device.record.productId = 0x0081;
    ASSERT_EQ(rig.Bring(), platform::kernel::STATUS_SUCCESS);
    EXPECT_EQ(rig.device.family.ready, 1);
    EXPECT_TRUE(rig.controller.ReceivedCommands().empty());
}

}  // namespace
}  // namespace yolusb::testing
