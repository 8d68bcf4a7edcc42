// Control transfers on the USB bus under the machine's virtual clock: a device's late answer
// against the host's time-out, and a device pulled out in the middle of a transfer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/machine.h"
#include "platform/core/thread.h"
#include "platform/kernel/kernel_services.h"
#include "platform/kernel/wdf_request.h"
#include "platform/pnp/pnp_manager.h"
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

}  // namespace
}  // namespace platform::usb
