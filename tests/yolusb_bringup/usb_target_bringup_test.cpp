// Bring-up through the framework's USB target and the machine's USB bus, with the simulated
// controller plugged in as a device: the same port the driver uses.
#include <gtest/gtest.h>

#include <memory>

#include "bringup_rig.h"
#include "platform/usb/usb_bus.h"
#include "platform/usb/wdf_usb.h"
#include "usb/sim_usb_device.h"
#include "yolusb/bringup/device_record_binding.h"
#include "yolusb/channel/block_queries.h"
#include "yolusb/channel/command_channel.h"
#include "yolusb/channel/usb_target_port.h"
#include "yolusb/driver_context.h"

namespace yolusb::testing {
namespace {

using platform::kernel::STATUS_SUCCESS;

struct BusRig {
    explicit BusRig(sim::ControllerFamily family)
        : device(sim::SimUsbDevice::Attach(machine, {.family = family})),
          usbPort(device->Port()),
          target(std::make_unique<platform::kernel::WdfUsbTargetDevice>(*usbPort)),
          port(target.get()),
          record(device->Controller().ProductId()) {}

    platform::Machine machine;
    platform::MachineScope scope{machine};
    std::shared_ptr<sim::SimUsbDevice> device;
    // Held as the device's stack holds it: removal marks it, and it outlives the target.
    std::shared_ptr<platform::usb::UsbPort> usbPort;
    std::unique_ptr<platform::kernel::WdfUsbTargetDevice> target;
    channel::UsbTargetPort port;
    DeviceHolder record;
    yol::DriverConfig settings = yol::DefaultDriverConfig();
};

TEST(UsbTargetBringup, Model86ComesUpOverTheBus) {
    BusRig rig(sim::ControllerFamily::Model86);
    const bringup::BringupRequest request{rig.port, rig.settings, nullptr,
                                          BehaviourOf(rig.record.record.productId).bringup};
    ASSERT_EQ(bringup::InitializeDevice(request, rig.record.record), STATUS_SUCCESS);
    rig.machine.Clock().RunUntilIdle();  // the scan mode completes on the bus's thread

    EXPECT_EQ(rig.record.family.ready, 1);
    EXPECT_EQ(rig.record.family.expectedFrameLength, 291);
    sim::UsbController& controller = rig.device->Controller();
    // Ten commands with replies, then the scan mode sent without waiting.
    const auto commands = controller.ReceivedCommands();
    ASSERT_EQ(commands.size(), 11u);
    EXPECT_EQ(commands.back().code, 0x39);
    EXPECT_EQ(controller.ScanDataType(), 0);
    EXPECT_EQ(controller.ControllerMode(), 0);
    // 50 ms per command, nothing for the asynchronous one.
    EXPECT_EQ(rig.machine.Clock().Now(), 10u * 50);
}

TEST(UsbTargetBringup, ACommandWithoutReplyCostsSixAttemptsOverTheBus) {
    BusRig rig(sim::ControllerFamily::Model84);
    rig.device->Controller().InjectFault(sim::Fault::Of(sim::FaultKind::NoReply));
    yol::ScreenProperty screen{};
    EXPECT_FALSE(channel::QueryScreenProperty(rig.port, screen));
    EXPECT_EQ(rig.machine.Clock().Now(), 6u * 50);
    EXPECT_EQ(rig.device->Controller().ReceivedCommands().size(), 6u);
}

TEST(UsbTargetBringup, AReplyWithinTwoSecondsIsWaitedForByTheRead) {
    BusRig rig(sim::ControllerFamily::Model84);
    rig.device->Controller().InjectFault(
        sim::Fault::Of(sim::FaultKind::LateReply, 1).WithDelayUs(1'500'000));
    yol::ScreenProperty screen{};
    EXPECT_TRUE(channel::QueryScreenProperty(rig.port, screen));
    EXPECT_EQ(Value(screen.HorizontalLight), 146);
    EXPECT_EQ(rig.machine.Clock().Now(), 20u + 1500);
}

TEST(UsbTargetBringup, AReplyLaterThanTwoSecondsIsGivenUpAndAskedForAgain) {
    BusRig rig(sim::ControllerFamily::Model84);
    rig.device->Controller().InjectFault(
        sim::Fault::Of(sim::FaultKind::LateReply, 1).WithDelayUs(3'000'000));
    yol::ScreenProperty screen{};
    EXPECT_TRUE(channel::QueryScreenProperty(rig.port, screen));
    EXPECT_EQ(Value(screen.HorizontalLight), 146);
    // 20 + 30 ms, the read's 2 s, then 20 + 30 ms for the second attempt that is answered.
    EXPECT_EQ(rig.machine.Clock().Now(), 50u + 2000 + 50);
    EXPECT_EQ(rig.device->Controller().ReceivedCommands().size(), 2u);
    EXPECT_TRUE(rig.machine.DebugOutput().Contains("ReceiveVendorReply...no reply within 2000 ms"));
}

TEST(UsbTargetBringup, AnUnpluggedDeviceFailsAtOnce) {
    BusRig rig(sim::ControllerFamily::Model84);
    rig.device->Unplug();
    yol::ScreenProperty screen{};
    EXPECT_FALSE(channel::QueryScreenProperty(rig.port, screen));
    // The asynchronous send is taken; its failure ends in the completion, which frees it.
    std::array<std::uint8_t, yol::kCommandPacketSize> last{};
    EXPECT_EQ(channel::SetScanMode(rig.port, 0x84, 0, last), STATUS_SUCCESS);
    EXPECT_EQ(last[2], 0x39);
}

TEST(UsbTargetBringup, FillsTheDriversOwnDeviceRecord) {
    BusRig rig(sim::ControllerFamily::Model85Alt);
    auto ctx = std::make_unique<DEVICE_CONTEXT>();
    ctx->deviceDescriptor = rig.device->DeviceDescriptor();
    ctx->frame.productId = ctx->deviceDescriptor.idProduct;
    bringup::DeviceRecord record = bringup::DeviceRecordOf(ctx->frame);
    const bringup::BringupRequest request{rig.port, rig.settings, nullptr,
                                          BehaviourOf(record.productId).bringup};
    ASSERT_EQ(bringup::InitializeDevice(request, record), STATUS_SUCCESS);
    // The scan mode is sent from the record's buffer: it completes before the record goes.
    rig.machine.Clock().RunUntilIdle();

    EXPECT_EQ(ctx->frame.family.ready, 1);
    EXPECT_EQ(ctx->frame.family.engineFSelected, 1);
    EXPECT_EQ(ctx->frame.family.expectedFrameLength, 334);
    EXPECT_EQ(Value(ctx->frame.blocks.screen.HorizontalLight), 174);
    EXPECT_EQ(Value(ctx->frame.engineState.head.frame), ctx->frame.buffers.frameBuffer);
    EXPECT_EQ(ctx->frame.buffers.frameBufferSize, 2048u);
    // The driver keeps 11 bytes of the product serial: the firmware characters are among them.
    EXPECT_EQ(ctx->frame.blocks.productSerial[1], 'E');
    EXPECT_EQ(ctx->frame.blocks.barcode[9], '0');
    EXPECT_EQ(ctx->frame.blocks.barcode[10], '1');
    EXPECT_EQ(ctx->frame.lastAsyncCommand[2], 0x39);
    bringup::FreeContextBuffers(ctx->frame.buffers, ctx->frame.engineState.head);
    EXPECT_EQ(ctx->frame.buffers.frameBuffer, nullptr);
    EXPECT_EQ(Value(ctx->frame.engineState.head.frame), nullptr);
    // Only the selected engine's area was allocated; it stays until the device goes away.
    EXPECT_NE(ctx->frame.engineState.family.f, nullptr);
    EXPECT_EQ(ctx->frame.engineState.family.b, nullptr);
    EXPECT_EQ(ctx->frame.engineState.family.e, nullptr);
    bringup::FreeEngineAreas(ctx->frame.engineState.family);
    EXPECT_EQ(ctx->frame.engineState.family.f, nullptr);
}

}  // namespace
}  // namespace yolusb::testing
