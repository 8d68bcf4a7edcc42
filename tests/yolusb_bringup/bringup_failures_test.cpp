// Bring-up when the controller fails or its blocks hold values that do not fit: the device stays
// not ready (or the value is clamped), a debug line says why, and nothing is touched out of bounds.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "bringup_rig.h"
#include "yolusb/bringup/controller_info.h"

namespace yolusb::testing {
namespace {

using platform::kernel::STATUS_SUCCESS;
using platform::kernel::STATUS_UNSUCCESSFUL;
using sim::ControllerFamily;
using sim::Fault;
using sim::FaultKind;

// Drives bring-up of simulated controllers into failure and out-of-range cases. Each test builds a
// BringupRig for one family, injects a fault into the controller or edits its screen-property
// block, calls Bring, then checks the status, the ready flag, the values left in the blocks,
// engine head and buffers, and the debug output. BlockGeometry runs one body over a table of
// GeometryCase rows. The frame-buffer test works on a bare DeviceHolder without bring-up.
// MemoryKey stands in for the registry keys so legacy bring-up can take its blocks from saved
// values.
TEST(BringupFailures, UnreadableScreenPropertyFallsBackTo1024By768) {
    BringupRig rig(ControllerFamily::Model84);
    // Every read with code 0x30 goes unanswered, starting with the screen property.
    rig.controller.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x30));
    // Bring-up fails, yet the fallback screen, head and mappings below are still filled.
    EXPECT_EQ(rig.Bring(), STATUS_UNSUCCESSFUL);

    EXPECT_EQ(rig.device.family.ready, 0);
    EXPECT_EQ(Value(rig.device.blocks.screen.Width), 1024u);
    EXPECT_EQ(Value(rig.device.blocks.screen.Height), 768u);
    // The head takes the screen's width and height as they are, here 1024 and 768.
    EXPECT_EQ(Value(rig.device.engine->head.widthMm), 1024);
    EXPECT_EQ(Value(rig.device.engine->head.heightMm), 768);
    // Mappings are still built: uncalibrated, the whole range, the device copy cleared.
    EXPECT_EQ(Value(rig.device.mappings.records[0].Xmax), 0x8000);
    EXPECT_EQ(Value(rig.device.blocks.deviceConfig.DefaultTouchArea.MaxX), 593);
    EXPECT_TRUE(rig.DebugSays("ReadControllerInfo...screen property failed"));
    // The bracket was not closed: the controller stays where bring-up stopped.
    EXPECT_EQ(rig.controller.ControllerMode(), 1);
}

TEST(BringupFailures, ScreenWithoutSizeGets1024By768AndStaysReady) {
    BringupRig rig(ControllerFamily::Model84);
    // Only the height is zero, yet both dimensions get the fallback.
    rig.EditScreen([](yol::ScreenProperty& s) { s.Height = 0; });
    ASSERT_EQ(rig.Bring(), STATUS_SUCCESS);
    EXPECT_EQ(Value(rig.device.blocks.screen.Width), 1024u);
    EXPECT_EQ(Value(rig.device.blocks.screen.Height), 768u);
    EXPECT_EQ(rig.device.family.ready, 1);
}

TEST(BringupFailures, DeviceConfigIdsAbove0x40) {
    // Three implausible answers fail bring-up, after two 10 ms pauses.
    BringupRig refused(ControllerFamily::Model84);
    // With no count given, every device configuration read answers 0x41.
    refused.controller.InjectFault(Fault::Of(FaultKind::DeviceConfigIds).WithValue(0x41));
    EXPECT_EQ(refused.Bring(), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(refused.device.family.ready, 0);
    EXPECT_TRUE(refused.DebugSays("device configuration ids 0x41 0x41 refused"));
    // Mode, work mode, screen property, three device configuration reads: 50 ms each, +2 x 10.
    EXPECT_EQ(refused.NowMs(), 6u * 50 + 20);

    // Two bad answers, then a good one: bring-up goes on.
    BringupRig recovered(ControllerFamily::Model84);
    // The count 2 limits the fault to the first two reads, so the third answer is plausible.
    recovered.controller.InjectFault(Fault::Of(FaultKind::DeviceConfigIds, 2).WithValue(0x41));
    EXPECT_EQ(recovered.Bring(), STATUS_SUCCESS);
    EXPECT_EQ(recovered.device.family.ready, 1);

    // 0xFF is a plausible identifier.
    BringupRig unassigned(ControllerFamily::Model84);
    // 0xFF is above 0x40 yet accepted, so the refusal is not a plain upper bound.
    unassigned.controller.InjectFault(Fault::Of(FaultKind::DeviceConfigIds).WithValue(0xFF));
    EXPECT_EQ(unassigned.Bring(), STATUS_SUCCESS);
}

TEST(BringupFailures, AFailedDeviceConfigReadCountsEvenWhenALaterOneSucceeds) {
    BringupRig rig(ControllerFamily::Model84);
    // The first read fails all six attempts, the second is plausible.
    rig.controller.InjectFault(Fault::Of(FaultKind::NoReply, 6).ForCode(0x30));
    // One implausible answer alone does not refuse, so the failed read above must be counted with
    // it.
    rig.controller.InjectFault(Fault::Of(FaultKind::DeviceConfigIds, 1).WithValue(0x41));
    EXPECT_EQ(rig.Bring(), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(rig.device.family.ready, 0);
}

TEST(BringupFailures, EveryReadStepFailsBringup) {
    for (const std::uint8_t code : {0x71, 0x93, 0x14, 0x2D, 0x2B, 0x17, 0x34}) {
        BringupRig rig(ControllerFamily::Model86);
        // Each step is failed in turn by a reply with the wrong code, one rig per step.
        rig.controller.InjectFault(Fault::Of(FaultKind::WrongCode).ForCode(code));
        EXPECT_EQ(rig.Bring(), STATUS_UNSUCCESSFUL) << std::hex << int{code};
        EXPECT_EQ(rig.device.family.ready, 0) << std::hex << int{code};
        // 0x86 asks for scan data only after the blocks are read.
        EXPECT_EQ(rig.port.asyncSends, 0);
    }
}

struct GeometryCase {
    const char* name;
    ControllerFamily family;
    // Applied to the screen-property block before Bring.
    std::function<void(yol::ScreenProperty&)> edit;
    bool ready;
    // MaxPoints is clamped or kept depending on the family.
    int maxPoints;    // after bring-up
    // Unused when ready is false.
    int frameLength;  // expected frame length when ready
};

class BlockGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(BlockGeometry, FailsOrClampsWithoutLeavingTheBuffers) {
    const GeometryCase& c = GetParam();
    BringupRig rig(c.family);
    rig.EditScreen(c.edit);
    // The status is not checked; the ready flag and debug line decide.
    rig.Bring();

    EXPECT_EQ(rig.device.family.ready, c.ready ? 1 : 0);
    EXPECT_EQ(Value(rig.device.blocks.screen.MaxPoints), c.maxPoints);
    if (c.ready) {
        EXPECT_EQ(rig.device.family.expectedFrameLength, c.frameLength);
        // The expected frame must fit the buffer, which grows when needed.
        EXPECT_LE(static_cast<std::size_t>(c.frameLength), rig.device.buffers.frameBufferSize);
        // The head's byte count follows the context's buffer size.
        EXPECT_EQ(Value(rig.device.engine->head.bufferBytes), rig.device.buffers.frameBufferSize);
    } else {
        EXPECT_TRUE(rig.DebugSays("do not fit the engine"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockGeometry,
    ::testing::Values(
        // 0x84: a model other than 'E' and 'L', or 'E' without lights, runs the fallback panel.
        GeometryCase{"Model84EWithoutLights", ControllerFamily::Model84,
                     [](auto& s) {
                         // With no lights the 0x84 frame is 234 bytes instead of 456, the length
                         // of the fallback panel.
                         s.HorizontalLight = 0;
                         s.VerticalLight = 0;
                         // A MaxPoints of 3 becomes 10 on this row.
                         s.MaxPoints = 3;
                     },
                     true, 10, 234},
        GeometryCase{"Model84MaxPoints255Stays", ControllerFamily::Model84,
                     [](auto& s) { s.MaxPoints = 255; }, true, 255, 456},
        GeometryCase{"Model84MaxPoints0", ControllerFamily::Model84,
                     [](auto& s) { s.MaxPoints = 0; }, true, 10, 456},
        GeometryCase{"Model84NegativeLights", ControllerFamily::Model84,
                     [](auto& s) { s.HorizontalLight = -40; }, false, 10, 0},
        // 2 x (225 + 127 + 736) bytes do not fit a 2048-byte frame.
        GeometryCase{"Model84LTooLarge", ControllerFamily::Model84L,
                     [](auto& s) {
                         s.HorizontalLight = 225;
                         s.VerticalLight = 127;
                     },
                     false, 10, 0},
        GeometryCase{"Model85NegativeLights", ControllerFamily::Model85,
                     [](auto& s) { s.VerticalLight = -3; }, false, 2, 0},
        GeometryCase{"Model85MaxPoints11", ControllerFamily::Model85,
                     [](auto& s) { s.MaxPoints = 11; }, true, 10, 363},
        // 1024 + 1024 + 2 x 124 + 2 x 124 + 4 bytes: the frame buffers grow.
        GeometryCase{"Model85LargestPanel", ControllerFamily::Model85,
                     [](auto& s) {
                         // With group 24 each diagonal term is 2 x ((1024 - 24 - 1) / 8) = 2 x 124
                         // = 248, so the frame is 1024 + 1024 + 248 + 248 + 4 = 2548.
                         s.HorizontalLight = 1024;
                         s.VerticalLight = 1024;
                         s.ScanInterval = 24;
                     },
                     true, 2, 2548},
        GeometryCase{"Model86ZeroLights", ControllerFamily::Model86,
                     [](auto& s) { s.HorizontalLight = 0; }, false, 10, 0},
        GeometryCase{"Model86MaxPointsAlways10", ControllerFamily::Model86,
                     [](auto& s) { s.MaxPoints = 4; }, true, 10, 291},
        GeometryCase{"Model87TooManyLights", ControllerFamily::Model87,
                     [](auto& s) { s.HorizontalLight = 5000; }, false, 10, 0},
        GeometryCase{"Model87MaxPoints0", ControllerFamily::Model87,
                     [](auto& s) { s.MaxPoints = 0; }, true, 10, 932}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Engines85, AGroupThatLeavesNoDiagonalBeamIsRefused) {
    // 107 vertical lights: diagonal beams need a group of at most 105.
    for (const ControllerFamily family :
         {ControllerFamily::Model85, ControllerFamily::Model85Alt}) {
        // 105 is the last accepted group and 106 the first refused.
        for (const int group : {105, 106}) {
            BringupRig rig(family);
            rig.EditScreen([group](auto& s) {
                s.VerticalLight = 107;
                // The scan interval sets the group size.
                s.ScanInterval = static_cast<std::uint8_t>(group);
            });
            rig.Bring();
            EXPECT_EQ(rig.device.family.ready, group == 105 ? 1 : 0) << group;
            // Only the refused group writes the refusal line.
            EXPECT_EQ(rig.DebugSays("engine refused the geometry"), group == 106) << group;
        }
    }
}

TEST(FrameBuffers, ResizeRefusesNoSizeAndAbsurdSizesAndKeepsTheBuffers) {
    platform::Machine machine;
    platform::MachineScope scope{machine};
    // A holder with no bring-up: only the buffers and engine head are used.
    DeviceHolder device(0x86);
    // Dirty flags show that allocation clears them.
    device.buffers.busy = 3;
    device.buffers.baselineCaptured = 1;
    ASSERT_EQ(bringup::AllocateContextBuffers(device.buffers, device.engine->head), STATUS_SUCCESS);
    EXPECT_EQ(device.buffers.busy, 0);
    EXPECT_EQ(device.buffers.baselineCaptured, 0);
    EXPECT_EQ(device.buffers.frameBufferSize, 2048u);
    // Kept to prove a refused resize leaves the buffer in place.
    std::uint8_t* const frame = device.buffers.frameBuffer;

    // Zero and one byte over kMaxFrameBufferBytes are both refused with the buffers untouched.
    for (const std::size_t size : {std::size_t{0}, bringup::kMaxFrameBufferBytes + 1}) {
        EXPECT_EQ(bringup::ResizeFrameBuffers(device.buffers, device.engine->head, size),
                  platform::kernel::STATUS_INVALID_PARAMETER);
        EXPECT_EQ(device.buffers.frameBuffer, frame);
        EXPECT_EQ(device.buffers.frameBufferSize, 2048u);
    }
    // 16385 in the line is kMaxFrameBufferBytes + 1 from the second attempt.
    EXPECT_TRUE(machine.DebugOutput().Contains("ResizeFrameBuffers...16385 bytes refused"));

    // An accepted size replaces the buffers and repoints the head at them.
    ASSERT_EQ(bringup::ResizeFrameBuffers(device.buffers, device.engine->head, 3000),
              STATUS_SUCCESS);
    EXPECT_EQ(device.buffers.frameBufferSize, 3000u);
    EXPECT_EQ(Value(device.engine->head.frame), device.buffers.frameBuffer);
    EXPECT_EQ(Value(device.engine->head.bufferBytes), 3000u);
    // Index 2999 is the last byte of a 3000-byte baseline.
    EXPECT_EQ(device.buffers.baselineBuffer[2999], 0);  // zeroed, and as large as said
}

// The legacy controller's keys, kept in memory.
class MemoryKey final : public yoldrv::DwordKey {
  public:
    // A name never written returns a value-initialised DwordRead, with no Ok status.
    yoldrv::DwordRead Read(std::string_view name) override {
        const auto it = values.find(std::string(name));
        if (it == values.end()) {
            return {};
        }
        return {yoldrv::DwordReadStatus::Ok, it->second};
    }
    // Writing a name again overwrites it.
    void Write(std::string_view name, std::uint32_t value) override {
        values[std::string(name)] = value;
    }
    // Public so a test can inspect what the save functions wrote.
    std::map<std::string, std::uint32_t> values;
};

TEST(LegacyBringup, TakesItsBlocksFromTheRegistryAndNeverAsksTheController) {
    MemoryKey deviceKey;
    MemoryKey defaultCalib;
    yol::DeviceConfig config{};
    config.DeviceID = 2;
    config.CalibrateStatus = 1;
    config.DefaultTouchArea = {0, 0, 1024, 768};
    // The configuration is written into the device key and the default-calibration key.
    yoldrv::SaveDeviceConfig(config, deviceKey, defaultCalib);
    yol::CalibAxisBlock x{};
    x.SetFloat(yol::A10, 0.5f);
    x.SetFloat(yol::A00, 100.0f);
    // The X block is saved under calibration status 1, the status the configuration carries.
    yoldrv::SaveCalibBlock(x, config.CalibrateStatus, yoldrv::ValueAxis::X, deviceKey,
                           defaultCalib);

    BringupRig rig(ControllerFamily::Legacy);
    const bringup::LegacyRegistry registry{deviceKey, defaultCalib};
    // Passing the registry makes the legacy family read its blocks from it.
    ASSERT_EQ(rig.Bring(&registry), STATUS_SUCCESS);

    EXPECT_EQ(rig.device.family.ready, 1);
    // An empty log proves no command reached the controller.
    EXPECT_TRUE(rig.controller.Log().empty());
    EXPECT_EQ(Value(rig.device.blocks.deviceConfig.DeviceID), 2);
    EXPECT_EQ(Value(rig.device.blocks.calibX.Float(yol::A10)), 0.5f);
    EXPECT_EQ(Value(rig.device.blocks.calibX.Float(yol::A00)), 100.0f);
    // Whole-screen calibration: the first mapping takes the X block.
    EXPECT_EQ(Value(rig.device.mappings.records[0].x.Float(yol::A00)), 100.0f);
    EXPECT_EQ(Value(rig.device.mappings.records[0].Xmax), 0x8000);
}

}  // namespace
}  // namespace yolusb::testing
