// Discovery and exchanges through the HID class with memory-access devices (report 0x52):
// the probe when only a 0x52 collection exists, the sibling search by device path, the vendor and
// product filters, the 64-path limit, access masks by version, and the 0x89 frames on the wire.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numeric>
#include <vector>

#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/transport/hid_command_channel.h"
#include "hid_machine_fixture.h"
#include "memory_controller/memory_hid_device.h"
#include "platform/hid/win32_hid.h"

namespace devicelib {
namespace {

using testing::HidMachine;
using testing::PathBuffers;

sim::MemoryControllerIdentity Identity(std::uint16_t productId, std::uint16_t vendorId = 0x7C19) {
    sim::MemoryControllerIdentity identity;
    identity.vendorId = vendorId;
    identity.productId = productId;
    return identity;
}

TEST(DiscoveryMemoryDevice, OnlyA0x52CollectionIsListedAndProbedAs82) {
    HidMachine host;
    auto device = sim::MemoryHidDevice::Attach(host.Machine(), Identity(0x84));
    const auto all = host.HidPaths();
    ASSERT_EQ(all.size(), 2u) << "touch collection and vendor collection";

    PathBuffers paths;
    std::uint32_t count = 0;
    ASSERT_EQ(Yol_EnumTouchScreen(paths.data(), &count), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(paths[0], all[1]) << "the 0x52 collection";
    EXPECT_EQ(host.Count("GetReportIDWithDes...Use 0x52 open and SetMode success,use 0x52\n"), 1u);
    // No 0xAA collection: nothing is written to the device by the probe.
    EXPECT_TRUE(device->Controller().Log().empty());

    host.ClearDebug();
    std::uint32_t inputLength = 0;
    void* sibling = OpenHidDeviceByDevicePath(all[0].c_str(), &inputLength);
    ASSERT_NE(sibling, platform::win32::INVALID_HANDLE_VALUE);
    EXPECT_EQ(inputLength, 64u);
    EXPECT_EQ(host.Count("OpenHidDeviceByDevicePath...Find it.\n"), 1u);
    EXPECT_EQ(Yol_CloseTouchScreen(sibling), 1);
}

TEST(DiscoveryMemoryDevice, DevPathWithoutCollectionOrInstanceFindsNothing) {
    HidMachine host;
    auto device = sim::MemoryHidDevice::Attach(host.Machine(), Identity(0x84));
    const std::string overlong = host.HidPaths()[0] + std::string(300, 'z');
    for (const std::string& devPath :
         {std::string("\\\\?\\hid#vid_7c19&pid_0084"),
          std::string("\\\\?\\hid#vid_7c19&pid_0084&col01"), std::string(""), overlong}) {
        SCOPED_TRACE(devPath.substr(0, 40));
        std::uint32_t inputLength = 7;
        void* handle = OpenHidDeviceByDevicePath(devPath.c_str(), &inputLength);
        if (devPath == overlong) {
            // Only the first 259 characters count: the recorded path still names the device.
            EXPECT_NE(handle, platform::win32::INVALID_HANDLE_VALUE);
            CloseDevice_HID(handle);
            continue;
        }
        EXPECT_EQ(handle, platform::win32::INVALID_HANDLE_VALUE);
        EXPECT_EQ(inputLength, 7u);
    }
}

TEST(DiscoveryMemoryDevice, TouchScreenInformationOpensEachListedCollectionAndLeaksNone) {
    HidMachine host;
    auto first = sim::MemoryHidDevice::Attach(host.Machine(), Identity(0x84));
    auto second = sim::MemoryHidDevice::Attach(host.Machine(), Identity(0x85));
    const std::size_t baseline = host.Machine().Handles().Count();

    std::array<void*, 64> handles{};
    std::uint8_t count = 0;
    ASSERT_EQ(Yol_GetTouchScreenInformation(handles.data(), &count), 1);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < count; ++i) {
        platform::win32::HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof attributes;
        ASSERT_TRUE(platform::win32::HidD_GetAttributes(handles[i], &attributes));
        EXPECT_EQ(attributes.ProductID, i == 0 ? 0x84 : 0x85);
    }
    EXPECT_EQ(host.Machine().Handles().Count(), baseline + 2);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(Yol_Device_CloseDevice(handles[i]), 1);
    }
    EXPECT_EQ(Yol_GetTouchScreenCount(), 2u);
    EXPECT_EQ(host.Machine().Handles().Count(), baseline) << "every walk closes what it opened";
}

TEST(DiscoveryMemoryDevice, OtherVendorsAndUnsupportedProductIdsAreNeverListed) {
    HidMachine host;
    auto memory = sim::MemoryHidDevice::Attach(host.Machine(), Identity(0x89));
    auto win8Only = sim::MemoryHidDevice::Attach(host.Machine(), Identity(0x8C));
    auto otherVendor = sim::MemoryHidDevice::Attach(host.Machine(), Identity(0x84, 0x1234));
    ASSERT_EQ(host.HidPaths().size(), 6u);

    PathBuffers paths;
    std::uint32_t count = 99;
    EXPECT_EQ(EnumDevice_HID_Update(paths.data(), &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Yol_EnumTouchScreen(paths.data(), &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Yol_GetTouchScreenCount(), 0u);

    // The second listed vendor id is as good as the first.
    auto secondVendor = sim::MemoryHidDevice::Attach(host.Machine(), Identity(0x84, 0x5D8E));
    EXPECT_EQ(Yol_EnumTouchScreen(paths.data(), &count), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(paths[0], host.HidPaths()[7]);
}

TEST(DiscoveryMemoryDevice, SixtyFiveMatchingCollectionsGiveSixtyFour) {
    HidMachine host;
    std::vector<std::unique_ptr<sim::MemoryHidDevice>> devices;
    for (int i = 0; i < 33; ++i) {  // two collections each: 66
        devices.push_back(sim::MemoryHidDevice::Attach(host.Machine(), Identity(0x84)));
    }
    PathBuffers paths;
    std::uint32_t count = 0;
    ASSERT_EQ(EnumDevice_HID_Update(paths.data(), &count), 1);
    EXPECT_EQ(count, 64u);
    const auto all = host.HidPaths();
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(paths[i], all[i]);
    }
    // The report-id pass keeps the 0x52 collections, 33 of them.
    ASSERT_EQ(EnumDevice_HID(paths.data(), &count, 0x52), 1);
    EXPECT_EQ(count, 32u) << "the first 64 collections hold 32 vendor collections";
}

TEST(DiscoveryMemoryDevice, AccessMaskFollowsTheWindowsVersion) {
    struct Case {
        platform::WindowsVersion version;
        std::uint8_t readWrite;
        const char* mask;
    };
    const Case cases[] = {
        {testing::kWindows7, 0, "0XC0000000"},  {testing::kWindows8, 0, "0XC0000000"},
        {testing::kWindows81, 0, "0X00000080"}, {testing::kWindows10, 0, "0X00000080"},
        {testing::kWindows10, 1, "0XC0000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.version.major << "." << c.version.minor << " rw " << int{c.readWrite});
        HidMachine host(c.version);
        void* handle = nullptr;
        EXPECT_EQ(
            OpenDevice_HID("\\\\?\\hid#vid_7c19&pid_0084&col01#missing#x", &handle, c.readWrite),
            0);
        EXPECT_EQ(handle, platform::win32::INVALID_HANDLE_VALUE);
        EXPECT_TRUE(host.Wrote(std::string("dwDesiredAccess = ") + c.mask));
    }
}

TEST(DiscoveryMemoryDevice, AttributesOnlyHandleStillCarriesFeatureReports) {
    HidMachine host(testing::kWindows10);
    auto device = sim::MemoryHidDevice::Attach(host.Machine(), Identity(0x89));
    const std::string vendorPath = host.HidPaths()[1];
    void* handle = nullptr;
    ASSERT_EQ(Yol_OpenTouchScreen(vendorPath.c_str(), &handle), 1);
    std::uint8_t out[4] = {};
    std::uint8_t length = 0;
    EXPECT_TRUE(ProtocolProcesser_GetCommand(handle, 0x89, 0x32, nullptr, 0, out, sizeof out,
                                             &length, 0, 1));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(out[0], 0x05);
    // Reading input needs read access, which this handle lacks.
    std::uint8_t report[64];
    platform::win32::OVERLAPPED overlapped{};
    platform::win32::DWORD read = 0;
    EXPECT_FALSE(platform::win32::ReadFile(handle, report, sizeof report, &read, &overlapped));
    EXPECT_NE(platform::win32::GetLastError(), platform::win32::ERROR_IO_PENDING);
    EXPECT_EQ(CloseDevice_HID(handle), 1);
}

class MemoryFramesOverHid : public ::testing::Test {
  protected:
    HidMachine host_;
    std::unique_ptr<sim::MemoryHidDevice> device_ =
        sim::MemoryHidDevice::Attach(host_.Machine(), Identity(0x89));
    void* handle_ = nullptr;

    void SetUp() override {
        ASSERT_EQ(OpenDevice_HID(host_.HidPaths()[1].c_str(), &handle_, 1), 1);
        device_->Controller().ClearLog();
    }
    void TearDown() override { CloseDevice_HID(handle_); }
    std::uint64_t Now() { return host_.Machine().Clock().Now(); }
};

TEST_F(MemoryFramesOverHid, ReadFrameIsAnsweredInPlace) {
    std::uint8_t out[58] = {};
    std::uint8_t length = 0;
    const auto start = Now();
    ASSERT_TRUE(
        ProtocolProcesser_GetCommand(handle_, 0, 0x30, nullptr, 0, out, sizeof out, &length, 0, 1));
    EXPECT_EQ(Now() - start, 0u);
    EXPECT_EQ(length, 52);
    const auto page = device_->Controller().Read(0, 0, 52);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), out));
    const auto log = device_->Controller().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, sim::MemoryTransferKind::GetFeature);
    EXPECT_EQ((std::vector<std::uint8_t>(log[0].request.begin(), log[0].request.begin() + 11)),
              (std::vector<std::uint8_t>{0x52, 'B', '7', '3', '0', '0', 0xC0, 52, 0, 0, 53}));
}

TEST_F(MemoryFramesOverHid, WriteFrameIsAcknowledged) {
    std::vector<std::uint8_t> settings(58);
    std::iota(settings.begin(), settings.end(), std::uint8_t{0x10});
    const auto start = Now();
    ASSERT_TRUE(ProtocolProcesser_SetCommand(handle_, 0x80, 0x4D, settings.data(), 58, 0));
    EXPECT_EQ(Now() - start, 45u);
    EXPECT_EQ(device_->Controller().Read(5, 0, 52),
              std::vector<std::uint8_t>(settings.begin(), settings.begin() + 52));
    const auto log = device_->Controller().Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ((std::vector<std::uint8_t>(log[0].request.begin() + 6, log[0].request.begin() + 11)),
              (std::vector<std::uint8_t>{0xC1, 52, 0, 5, 53}));
    EXPECT_EQ(log[1].reply[7], 0x11);
}

TEST_F(MemoryFramesOverHid, ChecksumFaultOnEveryReadFailsWithTheLines) {
    device_->Controller().InjectFault(sim::MemoryFault::BadChecksum);
    std::uint8_t out[58];
    std::uint8_t length = 0;
    EXPECT_FALSE(
        ProtocolProcesser_GetCommand(handle_, 0, 0x30, nullptr, 0, out, sizeof out, &length, 0, 1));
    EXPECT_EQ(host_.Count("get para crc error\n"), 2u);
    EXPECT_EQ(host_.Count("ProtocolProcesser_GetCommand...DataTransfer_SendCommand error.\n"), 1u);
}

}  // namespace
}  // namespace devicelib
