// Input reports from the pipe to a program's overlapped reads, and the device pulled out while
// reads are pending.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/thread.h"
#include "platform/kernel/kernel_services.h"
#include "support/device_rig.h"

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

class ReadsTest : public ::testing::Test {
  protected:
    // device is bound after f is constructed, because members initialize in declaration order and
    // f is declared first.
    ReadsTest() : f(OptionsFor(10, 0)), device(f.Attach(sim::ControllerFamily::PointFrame)) {
        HANDLE h = f.Open(f.VendorPath(), FILE_READ_ATTRIBUTES);
        // Switching the work mode needs only an attributes handle. That handle is closed before
        // the read handle is opened with default access.
        std::uint8_t debug[64] = {0x55, 1, 0xF5, 0};  // raw frames in report 0x36
        EXPECT_TRUE(HidD_SetFeature(h, debug, sizeof debug));
        CloseHandle(h);
        vendor = f.Open(f.VendorPath());
        // The event is manual-reset and created unsignaled, so once a read completes it stays
        // signaled for the checks that follow.
        event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        overlapped.hEvent = event;
    }
    ~ReadsTest() override {
        CloseHandle(vendor);
        CloseHandle(event);
    }

    // Fills length bytes with 0x11 and sets the first byte; a length of 0 sends an empty transfer.
    // Returns whether the device accepted the transfer.
    bool SendFrame(std::uint8_t first, std::size_t length) {
        std::vector<std::uint8_t> frame(length, 0x11);
        if (length > 0)
            frame[0] = first;
        return device.SendRawTransfer(frame);
    }

    DeviceRig f;
    sim::SimUsbDevice& device;
    HANDLE vendor = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
};

TEST_F(ReadsTest, RawFrameReachesAPendingOverlappedRead) {
    std::vector<std::uint8_t> buffer(2048);
    DWORD read = 0;
    // With nothing queued, an overlapped read returns FALSE with ERROR_IO_PENDING, and the event
    // stays unsignaled until a frame arrives.
    ASSERT_FALSE(ReadFile(vendor, buffer.data(), 2048, &read, &overlapped));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    ASSERT_TRUE(SendFrame(0xFE, 300));
    ASSERT_EQ(WaitForSingleObject(event, 1000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetOverlappedResult(vendor, &overlapped, &read, FALSE));
    // The count is the whole 2048-byte report, not the 300-byte frame.
    EXPECT_EQ(read, 2048u);
    // The report is the id 0x36, the frame at bytes 1 to 300, then zeros, then the length in the
    // last two bytes: 300 is 0x012C, giving 1 and 0x2C.
    EXPECT_EQ(buffer[0], 0x36);
    EXPECT_EQ(buffer[1], 0xFE);
    EXPECT_EQ(buffer[300], 0x11);
    EXPECT_EQ(buffer[301], 0);
    EXPECT_EQ(buffer[2046], 300 >> 8);  // the transfer length, high byte first
    EXPECT_EQ(buffer[2047], 300 & 0xFF);
}

TEST_F(ReadsTest, QueuedReportsComeSeveralAtOnceAndTheOldestGoFirstWhenFull) {
    // Only two reports are queued, so the third frame pushes out the first.
    HidD_SetNumInputBuffers(vendor, 2);
    for (std::uint8_t i = 1; i <= 3; ++i)
        ASSERT_TRUE(SendFrame(i, 10));
    std::vector<std::uint8_t> buffer(3 * 2048);
    DWORD read = 0;
    ASSERT_TRUE(
        ReadFile(vendor, buffer.data(), static_cast<DWORD>(buffer.size()), &read, &overlapped));
    ASSERT_EQ(read, 2 * 2048u);
    EXPECT_EQ(buffer[1], 2);  // report 1 was dropped to make room
    EXPECT_EQ(buffer[2048 + 1], 3);
    // 100 bytes is less than one report, so the read is refused.
    EXPECT_FALSE(ReadFile(vendor, buffer.data(), 100, &read, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
}

TEST_F(ReadsTest, TimedWaitRunsOnVirtualTime) {
    std::vector<std::uint8_t> buffer(2048);
    ASSERT_FALSE(ReadFile(vendor, buffer.data(), 2048, nullptr, &overlapped));
    const std::uint64_t start = f.Machine().Clock().Now();
    // The 60000 ms wait passes on the virtual clock, which moves exactly that far, and the read is
    // still incomplete afterwards.
    EXPECT_EQ(WaitForSingleObject(event, 60000), WAIT_TIMEOUT);
    EXPECT_EQ(f.Machine().Clock().Now() - start, 60000u);
    DWORD read = 0;
    EXPECT_FALSE(GetOverlappedResult(vendor, &overlapped, &read, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
}

TEST_F(ReadsTest, PlainReadWaitsForTheNextReport) {
    // Flags 0 give a non-overlapped handle, so ReadFile blocks until a report arrives.
    HANDLE plain = CreateFileA(f.VendorPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    const std::uint64_t start = f.Machine().Clock().Now();
    // The sender sleeps 300 ms of virtual time before sending, so the blocked read sees exactly
    // 300 elapse.
    platform::Thread sender("sender", [this] {
        f.Machine().Clock().Sleep(300);
        SendFrame(0x44, 20);
    });
    std::vector<std::uint8_t> buffer(2048);
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(plain, buffer.data(), 2048, &read, nullptr));
    EXPECT_EQ(read, 2048u);
    EXPECT_EQ(buffer[1], 0x44);
    EXPECT_EQ(f.Machine().Clock().Now() - start, 300u);
    CloseHandle(plain);
}

TEST_F(ReadsTest, EmptyAndOversizedTransfersProduceNothingAndTheDeviceGoesOn) {
    const std::uint64_t presence = platform::kernel::UserPresenceCount();
    // An empty transfer is accepted but makes no report, as the single report read below shows.
    EXPECT_TRUE(SendFrame(0, 0));
    EXPECT_EQ(platform::kernel::UserPresenceCount(), presence);  // not even a user's presence
    EXPECT_FALSE(SendFrame(0x22, 2049));                         // longer than the reader's buffer
    EXPECT_TRUE(SendFrame(0x33, 2048));
    std::vector<std::uint8_t> buffer(2 * 2048);
    DWORD read = 0;
    // Only the 0x33 report comes back even though the buffer has room for two, so neither the
    // empty nor the oversized transfer queued one.
    ASSERT_TRUE(ReadFile(vendor, buffer.data(), 4096, &read, &overlapped));
    ASSERT_EQ(read, 2048u);
    EXPECT_EQ(buffer[1], 0x33);
    EXPECT_EQ(buffer[2046], 0x08);  // 2048, though only 2045 bytes of it fit before the length
    EXPECT_EQ(buffer[2047], 0x00);
}

TEST_F(ReadsTest, AttributesOnlyHandleServesFeaturesButNotReads) {
    HANDLE h = f.Open(f.VendorPath(), FILE_READ_ATTRIBUTES);
    std::vector<std::uint8_t> buffer(2048);
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(h, buffer.data(), 2048, &read, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    std::uint8_t report[64] = {0x55, 1};
    EXPECT_TRUE(HidD_GetFeature(h, report, sizeof report));
    // 0xF5 is the mode the fixture set.
    EXPECT_EQ(report[2], 0xF5);
    CloseHandle(h);
}

TEST_F(ReadsTest, ClosingAHandleEndsItsPendingRead) {
    HANDLE second = f.Open(f.VendorPath());
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::uint8_t> buffer(2048);
    // A pending overlapped read on a second handle, with its own event.
    ASSERT_FALSE(ReadFile(second, buffer.data(), 2048, nullptr, &ov));
    ASSERT_TRUE(CloseHandle(second));
    EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
    // Internal holds the read's NTSTATUS.
    EXPECT_EQ(static_cast<std::uint32_t>(ov.Internal), 0xC0000120u);  // cancelled
    CloseHandle(ov.hEvent);
}

TEST_F(ReadsTest, RemovalWhileFramesArriveWaitsForTheFrameInFlight) {
    int delivered = 0;
    // The sender tries 200 frames, one virtual millisecond apart. Frames sent after the unplug are
    // refused and not counted.
    platform::Thread sender("sender", [this, &delivered] {
        for (int i = 0; i < 200; ++i) {
            if (SendFrame(static_cast<std::uint8_t>(i), 64))
                ++delivered;
            f.Machine().Clock().Sleep(1);
        }
    });
    // Unplugging after 50 ms lands in the middle of the frame stream, so some frames are delivered
    // and some are not.
    f.Machine().Clock().Sleep(50);
    device.Unplug();
    sender = platform::Thread();  // joins
    EXPECT_GT(delivered, 0);
    EXPECT_LT(delivered, 200);
    EXPECT_FALSE(f.Pnp().IsDriverLoaded("YolUSB"));
}

TEST_F(ReadsTest, RemovalCompletesPendingReadsAndUnloadsTheDriver) {
    std::vector<std::uint8_t> buffer(2048);
    ASSERT_FALSE(ReadFile(vendor, buffer.data(), 2048, nullptr, &overlapped));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

    device.Unplug();
    // Removal completes the pending read before Unplug returns, so the event is already signaled.
    ASSERT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    DWORD read = 0;
    EXPECT_FALSE(GetOverlappedResult(vendor, &overlapped, &read, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(f.Pnp().IsDriverLoaded("YolUSB"));
    EXPECT_TRUE(f.InterfacePaths().empty());

    // The handle outlives the device: calls fail cleanly until it is closed.
    std::uint8_t report[64] = {0x55, 1};
    EXPECT_FALSE(HidD_GetFeature(vendor, report, sizeof report));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(ReadFile(vendor, buffer.data(), 2048, nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    // The unplugged device accepts no transfer.
    EXPECT_FALSE(device.SendRawTransfer(buffer));
}

}  // namespace
}  // namespace yolusb::testing
