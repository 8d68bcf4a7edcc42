// Control transfers on the USB bus under the machine's virtual clock: a device's late answer
// against the host's time-out, and a device pulled out in the middle of a transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/thread.h"
#include "platform/kernel/kernel_services.h"
#include "platform/kernel/wdf_request.h"
#include "platform/pnp/pnp_manager.h"
#include "platform/usb/wdf_usb.h"
#include "usb/sim_usb_device.h"
#include "yol/command_packet_codec.h"

namespace platform::usb {
namespace {

namespace k = platform::kernel;

class UsbBusTest : public ::testing::Test {
  protected:
    UsbBusTest() {
        // No driver is installed: the device sits on the bus and we are its host.
        device = sim::SimUsbDevice::Attach(machine, {});
        device->Controller().InjectFault(
            sim::Fault::Of(sim::FaultKind::LateReply).ForCode(0x30).WithDelayUs(5'000'000));
        yol::CommandPacket packet;
        const std::size_t length = yol::BuildCommandPacket(2, 0x30, 0, {}, packet);
        SetupPacket out{0x40, 0, 0, 0, static_cast<std::uint16_t>(length)};
        auto* bytes = reinterpret_cast<std::uint8_t*>(&packet);
        EXPECT_EQ(device->Port()->ControlTransfer(out, {bytes, length}, 2000, nullptr),
                  k::STATUS_SUCCESS);
    }

    k::NTSTATUS ReadReply(std::uint32_t timeoutMs, std::uint32_t* transferred) {
        SetupPacket in{0xC0, 0, 0, 0, 64};
        return device->Port()->ControlTransfer(in, reply, timeoutMs, transferred);
    }

    Machine machine;
    MachineScope scope{machine};
    std::shared_ptr<sim::SimUsbDevice> device;
    std::uint8_t reply[64] = {};
};

TEST_F(UsbBusTest, LateReplyTimesOutAtTheHostsTimeOut) {
    const std::uint64_t start = machine.Clock().Now();
    EXPECT_EQ(ReadReply(2000, nullptr), k::STATUS_IO_TIMEOUT);
    EXPECT_EQ(machine.Clock().Now() - start, 2000u);
}

TEST_F(UsbBusTest, WithoutTimeOutTheHostWaitsForTheLateReply) {
    const std::uint64_t start = machine.Clock().Now();
    std::uint32_t transferred = 0;
    EXPECT_EQ(ReadReply(0, &transferred), k::STATUS_SUCCESS);
    EXPECT_EQ(machine.Clock().Now() - start, 5000u);
    EXPECT_EQ(transferred, 64u);
    EXPECT_EQ(reply[0], 0xAA);
    EXPECT_EQ(reply[2], 0x30);
}

TEST_F(UsbBusTest, RemovalEndsATransferInFlight) {
    const std::uint64_t start = machine.Clock().Now();
    Thread remover("remover", [this] {
        machine.Clock().Sleep(1000);
        device->Unplug();
    });
    EXPECT_EQ(ReadReply(0, nullptr), k::STATUS_NO_SUCH_DEVICE);
    EXPECT_EQ(machine.Clock().Now() - start, 1000u);
}

TEST(RequestTest, CompletesOnceAndCancelsOnlyWhileQueued) {
    Machine machine;
    MachineScope scope(machine);
    int completions = 0;
    auto request = k::WdfRequest::InternalIoctl(k::IOCTL_HID_READ_REPORT, nullptr, 0, 0, nullptr,
                                                [&completions](k::WdfRequest&) { ++completions; });
    EXPECT_FALSE(request->Cancel());  // not held by a queue
    EXPECT_TRUE(request->Complete(k::STATUS_SUCCESS));
    EXPECT_FALSE(request->Complete(k::STATUS_CANCELLED));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(request->Status(), k::STATUS_SUCCESS);
    EXPECT_TRUE(machine.DebugOutput().Contains("completed twice"));
}

// A request the driver makes once and reuses for each send: formatted with an offset, only that
// part of its memory goes out; it cannot be reused while the bus still has it.
TEST(RequestTest, AReusedControlRequestSendsThePartItsOffsetNames) {
    Machine machine;
    MachineScope scope(machine);
    auto device = sim::SimUsbDevice::Attach(machine, {});
    device->Controller().InjectFault(
        sim::Fault::Of(sim::FaultKind::SlowCommand).ForCode(0x39).WithDelayUs(1'000'000));
    auto port = device->Port();
    k::WdfUsbTargetDevice target(*port);
    k::WDFREQUEST request = nullptr;
    ASSERT_EQ(k::WdfRequestCreate(nullptr, &target, &request), k::STATUS_SUCCESS);
    // The command sits 8 bytes into the memory, behind bytes the controller would refuse.
    std::vector<std::uint8_t> buffer(64, 0xEE);
    yol::CommandPacket packet;
    const std::size_t length = yol::BuildCommandPacket(2, 0x39, 0, {}, packet);
    std::memcpy(buffer.data() + 8, &packet, length);
    k::WDFMEMORY memory = nullptr;
    ASSERT_EQ(k::WdfMemoryCreatePreallocated(nullptr, buffer.data(), buffer.size(), &memory),
              k::STATUS_SUCCESS);
    k::WDF_USB_CONTROL_SETUP_PACKET setup;
    k::WDF_USB_CONTROL_SETUP_PACKET_INIT_VENDOR(&setup, k::BmRequestHostToDevice,
                                                k::BmRequestToDevice, 0, 0, 0);
    k::WDFMEMORY_OFFSET beyond{60, 8};
    EXPECT_EQ(k::WdfUsbTargetDeviceFormatRequestForControlTransfer(&target, request, &setup, memory,
                                                                   &beyond),
              k::STATUS_INVALID_PARAMETER);
    k::WDFMEMORY_OFFSET range{8, length};
    k::WDF_REQUEST_REUSE_PARAMS reuse;
    k::WDF_REQUEST_REUSE_PARAMS_INIT(&reuse, k::WDF_REQUEST_REUSE_NO_FLAGS, k::STATUS_SUCCESS);
    for (int send = 0; send < 2; ++send) {
        ASSERT_EQ(k::WdfRequestReuse(request, &reuse), k::STATUS_SUCCESS);
        ASSERT_EQ(k::WdfUsbTargetDeviceFormatRequestForControlTransfer(&target, request, &setup,
                                                                       memory, &range),
                  k::STATUS_SUCCESS);
        ASSERT_TRUE(k::WdfRequestSend(request, &target, nullptr));
        // The controller takes a second to accept the command: the request is still out.
        EXPECT_EQ(k::WdfRequestReuse(request, &reuse), k::STATUS_INVALID_DEVICE_STATE);
        machine.Clock().Sleep(1000);
        port->WaitForAsync();
        EXPECT_EQ(k::WdfRequestGetStatus(request), k::STATUS_SUCCESS);
        EXPECT_EQ(k::WdfRequestGetInformation(request), length);
        device->Controller().InjectFault(
            sim::Fault::Of(sim::FaultKind::SlowCommand).ForCode(0x39).WithDelayUs(1'000'000));
    }
    const auto commands = device->Controller().ReceivedCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].code, 0x39);
    k::WdfObjectDelete(request);
}

}  // namespace
}  // namespace platform::usb
