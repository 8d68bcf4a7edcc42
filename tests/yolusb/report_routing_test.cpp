// Input reports the driver completes are routed by report id to the collection that declares
// them, copied to every open handle, and read by the system's own touch and mouse reader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/hid/hid_class.h"
#include "support/device_rig.h"
#include "yolusb/driver_context.h"
#include "yolusb/pipeline/pending_reads.h"

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

// Exercises the path from the driver's report completion to user-mode readers on a simulated
// machine. The fixture subscribes to interface arrivals and removals, attaches one PointFrame
// controller and keeps its driver context. Complete does what a report writer does: holding the
// frame lock, it takes the next pending read, copies the report in and completes it. Each test
// opens handles, completes reports, then reads every handle and checks the HID class's
// dropped-report count and its system-input list.
class ReportRoutingTest : public ::testing::Test {
  protected:
    ReportRoutingTest() : f(OptionsFor(10, 0)) {
        // Subscribing before Attach is what lets the four interface arrivals of the attach be
        // counted.
        listener =
            f.Pnp().SubscribeInterfaces([this](const platform::pnp::InterfaceInfo&, bool arrived) {
                // The arrived flag picks which counter grows.
                ++(arrived ? arrivals : removals);
            });
        device = &f.Attach(sim::ControllerFamily::PointFrame);
        ctx = &f.DriverRecord();
    }
    // The lambda captures this, so it is unsubscribed before the fixture is gone.
    ~ReportRoutingTest() override { f.Pnp().UnsubscribeInterfaces(listener); }

    // What a report writer does: the next pending read gets the report.
    bool Complete(std::vector<std::uint8_t> report) {
        // Taking and completing the read happen as one step under the frame lock.
        wdf::WdfSpinLockAcquire(ctx->frame.lock);
        std::size_t size = 0;
        // Null means no read is waiting; Complete then returns false and the report goes nowhere.
        std::uint8_t* out = TakePendingRead(ctx->frame.reports, report.size(), &size, nullptr);
        if (out != nullptr) {
            std::memcpy(out, report.data(), report.size());
            // The read completes with the report's own length, whatever the collection declares.
            CompleteTakenRead(ctx->frame.reports, report.size());
        }
        wdf::WdfSpinLockRelease(ctx->frame.lock);
        return out != nullptr;
    }

    platform::hid::HidClass& Hid() { return f.Machine().Component<platform::hid::HidClass>(); }

    DeviceRig f;
    // Id returned by SubscribeInterfaces, needed to unsubscribe.
    int listener = 0;
    int arrivals = 0, removals = 0;
    sim::SimUsbDevice* device = nullptr;
    DEVICE_CONTEXT* ctx = nullptr;
};

TEST_F(ReportRoutingTest, EachReportReachesItsCollectionsHandlesAndTheSystemReader) {
    // One arrival per interface the attached controller exposes.
    EXPECT_EQ(arrivals, 4);
    HANDLE touchA = f.Open(f.TouchPath());
    HANDLE touchB = f.Open(f.TouchPath());
    HANDLE mouse = f.Open(f.PathOf(0x01, 0x02));
    HANDLE vendor = f.Open(f.VendorPath());

    ASSERT_TRUE(Complete({0x30, 7, 1, 0x10, 0x20, 0x30, 0x40, 0, 0, 0, 0, 1}));
    // The mouse collection's report is 6 bytes, so the reader gets 6 of these 8 (see the checks
    // after the reads).
    ASSERT_TRUE(Complete({0x10, 1, 0xFF, 0x7F, 0, 0x40, 0, 0}));  // 8 bytes for a 6-byte report
    // The driver's read is still taken, so this returns true; the HID class drops it instead.
    ASSERT_TRUE(Complete({0x77, 1, 2, 3}));                       // no collection declares 0x77

    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::uint8_t buffer[2048];
    DWORD read = 0;
    // Each touch handle gets its own copy of the same report.
    for (HANDLE h : {touchA, touchB}) {
        ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, &ov));
        ASSERT_EQ(read, 12u);
        EXPECT_EQ(buffer[0], 0x30);
        EXPECT_EQ(buffer[3], 0x10);
        EXPECT_EQ(buffer[11], 1);
    }
    ASSERT_TRUE(ReadFile(mouse, buffer, sizeof buffer, &read, &ov));
    ASSERT_EQ(read, 6u);
    EXPECT_EQ(buffer[0], 0x10);
    // Bytes 2 and 3 are little-endian: 0xFF | 0x7F << 8 gives 0x7FFF.
    EXPECT_EQ(buffer[2] | buffer[3] << 8, 0x7FFF);
    // No report was routed to the vendor collection, so the overlapped read stays pending.
    EXPECT_FALSE(ReadFile(vendor, buffer, sizeof buffer, &read, &ov));  // nothing for it
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    // The one drop is the 0x77 report; the oversized mouse report was cut, not dropped.
    EXPECT_EQ(Hid().Devices().at(0)->DroppedReports(), 1u);

    // The system reader sees the touch and mouse reports in completion order, not the vendor one.
    const auto system = Hid().SystemInput();
    ASSERT_EQ(system.size(), 2u);
    EXPECT_EQ(system[0].usagePage, 0x0D);
    EXPECT_EQ(system[0].Bytes().size(), 12u);
    EXPECT_EQ(system[0].collection->Path(), f.TouchPath());
    EXPECT_EQ(system[1].usage, 0x02);
    EXPECT_EQ(system[1].Bytes().size(), 6u);

    for (HANDLE h : {touchA, touchB, mouse, vendor})
        CloseHandle(h);
    CloseHandle(ov.hEvent);
    device->Unplug();
    // Unplugging removes the same four interfaces that arrived.
    EXPECT_EQ(removals, 4);
}

TEST_F(ReportRoutingTest, ReportShorterThanItsIdClaimsIsDropped) {
    HANDLE touch = f.Open(f.TouchPath());
    // The touch report id 0x30 takes 12 bytes; 3 are too few, so the report is dropped.
    ASSERT_TRUE(Complete({0x30, 7, 1}));
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::uint8_t buffer[12];
    // No byte count is asked for; the read stays pending because nothing was delivered.
    EXPECT_FALSE(ReadFile(touch, buffer, sizeof buffer, nullptr, &ov));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(Hid().Devices().at(0)->DroppedReports(), 1u);
    CloseHandle(touch);
    CloseHandle(ov.hEvent);
}

}  // namespace
}  // namespace yolusb::testing
