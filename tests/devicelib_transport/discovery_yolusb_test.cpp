// Discovery, the command-collection probe and command exchanges end to end: the library over the
// HID class, the USB driver's command tunnel and the simulated USB controllers.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "controller/usb_controller.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/transport/hid_command_channel.h"
#include "hid_machine_fixture.h"
#include "platform/core/thread.h"
#include "platform/hid/win32_hid.h"
#include "usb/sim_usb_device.h"
#include "yolusb/driver_package.h"

namespace devicelib {
namespace {

using testing::HidMachine;
using testing::PathBuffers;

class YolUsbHost : public HidMachine {
  public:
    explicit YolUsbHost(platform::WindowsVersion version = testing::kWindows10)
        : HidMachine(version) {
        yolusb::InstallDriver(Machine());
    }
    // A plugged device and its port keep each other: pull every device out before the machine
    // goes.
    ~YolUsbHost() {
        for (auto& device : devices_) {
            device->Unplug();
        }
    }
    YolUsbHost(const YolUsbHost&) = delete;
    YolUsbHost& operator=(const YolUsbHost&) = delete;

    sim::SimUsbDevice& Attach(sim::ControllerFamily family, std::uint16_t productId = 0) {
        sim::SimUsbDeviceOptions options;
        options.family = family;
        options.productId = productId;
        devices_.push_back(sim::SimUsbDevice::Attach(Machine(), options));
        devices_.back()->Controller().ClearLog();  // what bring-up said is not the test's
        ClearDebug();
        return *devices_.back();
    }

    // The path of collection `index` (0-based) of the only device.
    std::string CollectionPath(std::size_t index) { return HidPaths().at(index); }

  private:
    std::vector<std::shared_ptr<sim::SimUsbDevice>> devices_;
};

std::vector<sim::ReceivedCommand> ControlWrites(sim::UsbController& controller) {
    return controller.ReceivedCommands();
}

std::size_t ControlTransfers(sim::UsbController& controller) {
    return controller.Log().size();
}

TEST(ProbeOverYolUsb, AnsweringCommandCollectionIsListedAndSetToCoordinateMode) {
    YolUsbHost host;
    auto& device = host.Attach(sim::ControllerFamily::Model84);
    PathBuffers paths;
    std::uint32_t count = 0;
    ASSERT_EQ(Yol_EnumTouchScreen(paths.data(), &count), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(paths[0], host.CollectionPath(3)) << "the vendor collection carries 0xAA";
    EXPECT_EQ(host.Count("GetReportIDWithDes...Use 0xAA open and SetMode success,use 0xAA\n"), 1u);
    const auto commands = ControlWrites(device.Controller());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].type, 1);
    EXPECT_EQ(commands[0].code, 0x71);
    EXPECT_EQ(commands[0].selector, 0x84);
    EXPECT_EQ(commands[0].payload, std::vector<std::uint8_t>{0});
    EXPECT_EQ(device.Controller().ControllerMode(), 0);

    // The calibration-data search goes to the 0x36 collection of the same device.
    host.ClearDebug();
    std::uint32_t inputLength = 0;
    void* handle = OpenHidDeviceByDevicePath(host.CollectionPath(0).c_str(), &inputLength);
    ASSERT_NE(handle, platform::win32::INVALID_HANDLE_VALUE);
    EXPECT_EQ(inputLength, 2048u);
    EXPECT_EQ(host.Count("GetReportIDWithDes...Use 0xAA open and SetMode success,use 0x36\n"), 1u);
    EXPECT_EQ(host.Count("OpenHidDeviceByDevicePath...Find it.\n"), 1u);
    CloseDevice_HID(handle);
}

TEST(ProbeOverYolUsb, ProductId0x81BeforeWindows81SendsNothingAndListsTouchCollections) {
    struct Case {
        platform::WindowsVersion version;
        bool probed;
    };
    for (const Case c : {Case{testing::kWindows7, false}, Case{testing::kWindows8, false},
                         Case{testing::kWindows81, true}}) {
        SCOPED_TRACE(::testing::Message() << c.version.major << "." << c.version.minor);
        YolUsbHost host(c.version);
        auto& device = host.Attach(sim::ControllerFamily::PointFrame, 0x81);
        PathBuffers paths;
        std::uint32_t count = 0;
        ASSERT_EQ(Yol_EnumTouchScreen(paths.data(), &count), 1);
        ASSERT_EQ(count, 1u);
        if (c.probed) {
            EXPECT_EQ(paths[0], host.CollectionPath(3));
            EXPECT_EQ(ControlWrites(device.Controller()).size(), 1u);
        } else {
            EXPECT_EQ(paths[0], host.CollectionPath(0)) << "the touch collection, report 0x30";
            EXPECT_EQ(host.Count("PID==0x81 and is't 8.1\n"), 1u);
            EXPECT_EQ(host.Count("GetReportIDWithDes...Use 0xAA open and SetMode error,use 0x30\n"),
                      1u);
            EXPECT_EQ(ControlTransfers(device.Controller()), 0u) << "no feature traffic at all";
        }
    }
}

TEST(ProbeOverYolUsb, SilentCommandCollectionFallsBackToTouchCollections) {
    YolUsbHost host;
    auto& device = host.Attach(sim::ControllerFamily::Model85);
    sim::Fault silent;
    silent.kind = sim::FaultKind::NoReply;
    device.Controller().InjectFault(silent);
    const auto start = host.Machine().Clock().Now();
    PathBuffers paths;
    std::uint32_t count = 0;
    ASSERT_EQ(Yol_EnumTouchScreen(paths.data(), &count), 1);
    EXPECT_EQ(host.Machine().Clock().Now() - start, 55u) << "one set: 40 ms, three 5 ms polls";
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(paths[0], host.CollectionPath(0));
    for (const char* line :
         {"DataTransfer_SendCommand_HID...GetFeature error!\n",
          "ProtocolProcesser_SetCommand...DataTransfer_SendCommand error.\n",
          "Set_Mode...ProtocolProcesser_SetCommand error.\n", "SetMode...Set_Mode error.\n",
          "GetReportIDWithDes...Use 0xAA open and SetMode error,use 0x30\n"}) {
        EXPECT_EQ(host.Count(line), 1u) << line;
    }
    EXPECT_EQ(Yol_GetTouchScreenCount(), 1u);
}

class ExchangeOverYolUsb : public ::testing::Test {
  protected:
    YolUsbHost host_;
    sim::SimUsbDevice* device_ = nullptr;
    void* handle_ = nullptr;

    void Open(sim::ControllerFamily family, std::uint16_t productId = 0) {
        device_ = &host_.Attach(family, productId);
        std::uint32_t inputLength = 0;
        handle_ = GetDesHandle(&inputLength, 0xAA, 0);
        ASSERT_NE(handle_, platform::win32::INVALID_HANDLE_VALUE);
        device_->Controller().ClearLog();
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            CloseDevice_HID(handle_);
        }
    }
    std::uint64_t Now() { return host_.Machine().Clock().Now(); }
    sim::UsbController& Controller() { return device_->Controller(); }
};

TEST_F(ExchangeOverYolUsb, GoldenGetTravelsToTheControllerAndBack) {
    Open(sim::ControllerFamily::Model84);
    std::uint8_t out[58] = {};
    std::uint8_t length = 0;
    const auto start = Now();
    ASSERT_TRUE(ProtocolProcesser_GetCommand(handle_, 0x84, 0x32, nullptr, 0, out, sizeof out,
                                             &length, 0, 1));
    EXPECT_EQ(Now() - start, 45u);
    const auto log = Controller().Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].kind, sim::TransferKind::ControlOut);
    const std::uint8_t checksum =
        static_cast<std::uint8_t>(0x55 + 0xAA + 0x02 + 0x32 + 0x01 + 0x84);
    EXPECT_EQ(log[0].bytes, (std::vector<std::uint8_t>{0xAA, 0x02, 0x32, 0x01, 0x84, checksum}));
    const auto version = Controller().BlockBytes(sim::BlockId::FirmwareVersion);
    EXPECT_EQ(length, version.size());
    EXPECT_TRUE(std::equal(version.begin(), version.end(), out));
}

TEST_F(ExchangeOverYolUsb, MultiPacketReplyArrivesInOrder) {
    Open(sim::ControllerFamily::Model84);
    std::vector<std::uint8_t> threshold(78);
    std::iota(threshold.begin(), threshold.end(), std::uint8_t{1});
    Controller().SetSpindleThreshold(threshold);
    std::uint8_t out[2 * 59] = {};
    std::uint8_t length = 0;
    const auto start = Now();
    ASSERT_TRUE(ProtocolProcesser_GetCommand(handle_, 0x80, 0x63, nullptr, 0, out, sizeof out,
                                             &length, 1, 2));
    EXPECT_EQ(Now() - start, 2u) << "fast form: 1 ms before each of the two polls";
    EXPECT_EQ(length, 78);
    EXPECT_TRUE(std::equal(threshold.begin(), threshold.end(), out));
}

TEST_F(ExchangeOverYolUsb, ChecksumFaultOnEveryPollFailsWithTheLine) {
    Open(sim::ControllerFamily::Model86);
    sim::Fault fault;
    fault.kind = sim::FaultKind::BadChecksum;
    Controller().InjectFault(fault);
    std::uint8_t out[58];
    std::uint8_t length = 0;
    const auto start = Now();
    EXPECT_FALSE(ProtocolProcesser_GetCommand(handle_, 0x86, 0x32, nullptr, 0, out, sizeof out,
                                              &length, 0, 1));
    EXPECT_EQ(Now() - start, 55u);
    EXPECT_EQ(host_.Count("DataTransfer_SendCommand_HID...GetFeature error!\n"), 1u);
    EXPECT_EQ(host_.Count("ProtocolProcesser_GetCommand...DataTransfer_SendCommand error.\n"), 1u);
}

TEST_F(ExchangeOverYolUsb, LegacyProductIdIsAnsweredByTheDriverInOneStep) {
    Open(sim::ControllerFamily::Legacy);
    std::vector<std::uint8_t> block(58);
    std::iota(block.begin(), block.end(), std::uint8_t{0x20});

    auto start = Now();
    ASSERT_TRUE(ProtocolProcesser_SetCommand(handle_, 1, 0x2E, block.data(), 58, 0));
    EXPECT_EQ(Now() - start, 40u) << "an emulated set waits 40 ms and polls nothing";

    std::uint8_t out[58] = {};
    std::uint8_t length = 0;
    start = Now();
    ASSERT_TRUE(
        ProtocolProcesser_GetCommand(handle_, 1, 0x2D, nullptr, 0, out, sizeof out, &length, 0, 1));
    EXPECT_EQ(Now() - start, 0u) << "an emulated get is one feature read";
    EXPECT_EQ(length, 58);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out));
    EXPECT_EQ(ControlTransfers(Controller()), 0u) << "the legacy controller is never asked";

    // With another selector the same device gets the full two-step exchange: the driver takes
    // the write and answers each poll with an empty reply to no command (the poll's code 0), which
    // answers nothing: the get fails after its three polls.
    start = Now();
    length = 0xEE;
    EXPECT_FALSE(ProtocolProcesser_GetCommand(handle_, 0x84, 0x2D, nullptr, 0, out, sizeof out,
                                              &length, 0, 1));
    EXPECT_EQ(Now() - start, 55u);
    EXPECT_EQ(length, 0xEE);
}

TEST_F(ExchangeOverYolUsb, TwoThreadsOnOneHandleEachGetTheirOwnReplies) {
    Open(sim::ControllerFamily::Model84);
    std::vector<std::uint8_t> threshold(78);
    std::iota(threshold.begin(), threshold.end(), std::uint8_t{1});
    Controller().SetSpindleThreshold(threshold);
    const auto version = Controller().BlockBytes(sim::BlockId::FirmwareVersion);
    constexpr int kRounds = 40;
    // One thread asks for the version (write, 40 ms, polls), the other for the threshold in the
    // fast two-packet form: without serialisation their polls take each other's packets.
    int versionsRight = 0;
    int thresholdsRight = 0;
    {
        platform::Thread versions("versions", [&] {
            for (int i = 0; i < kRounds; ++i) {
                std::uint8_t out[58] = {};
                std::uint8_t length = 0;
                versionsRight += ProtocolProcesser_GetCommand(handle_, 0x84, 0x32, nullptr, 0, out,
                                                              sizeof out, &length, 0, 1) &&
                                 std::equal(version.begin(), version.end(), out, out + length);
            }
        });
        platform::Thread thresholds("thresholds", [&] {
            for (int i = 0; i < kRounds; ++i) {
                std::uint8_t out[2 * 59] = {};
                std::uint8_t length = 0;
                thresholdsRight +=
                    ProtocolProcesser_GetCommand(handle_, 0x80, 0x63, nullptr, 0, out, sizeof out,
                                                 &length, 1, 2) &&
                    std::equal(threshold.begin(), threshold.end(), out, out + length);
            }
        });
    }
    EXPECT_EQ(versionsRight, kRounds);
    EXPECT_EQ(thresholdsRight, kRounds);
}

}  // namespace
}  // namespace devicelib
