// The driver's answers to HID minidriver requests as the HID class would send them, including
// requests the HID class itself never lets through: bad input gets a clean status.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/hid/hid_class.h"
#include "platform/hid/report_descriptor.h"
#include "platform/kernel/wdf.h"
#include "support/device_rig.h"
#include "yolusb/driver.h"
#include "yolusb/pipeline/pending_reads.h"
#include "yolusb/report_descriptor.h"

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

namespace k = platform::kernel;

// Requests go straight to the driver's WdfDevice as internal IOCTLs, so buffers the HID class
// would reject still reach the driver.
class DriverRequestsTest : public ::testing::Test {
  protected:
    // Vista: the system does not ask for the contact count, so the work mode stays 0xF1.
    DriverRequestsTest() : f(OptionsFor(6, 0)) {
        f.Attach(sim::ControllerFamily::PointFrame);
        // This is the WDF device of the first device the rig knows, the one attached just above.
        device = f.Pnp().Devices().at(0)->Device();
    }

    struct Outcome {
        k::NTSTATUS status;
        std::uintptr_t information;
    };

    // The completion callback copies status and information into outcome, and Send returns right
    // after device->Send. A request the driver leaves uncompleted therefore returns STATUS_PENDING
    // with information 0. type3 is passed as a pointer value.
    Outcome Send(std::uint32_t code, void* userBuffer, std::uint32_t inputLength,
                 std::uint32_t outputLength, std::uintptr_t type3 = 0) {
        Outcome outcome{k::STATUS_PENDING, 0};
        auto request = k::WdfRequest::InternalIoctl(code, userBuffer, inputLength, outputLength,
                                                    reinterpret_cast<void*>(type3),
                                                    [&outcome](k::WdfRequest& r) {
                                                        outcome = {r.Status(), r.Information()};
                                                    });
        device->Send(request);
        return outcome;
    }

    Outcome Feature(std::uint32_t code, std::vector<std::uint8_t>& report,
                    std::uint32_t packetLength = sizeof(k::HID_XFER_PACKET)) {
        // The report id is taken from byte 0, or is 0 for an empty report. packetLength is given
        // as both the input and output length, so a case can claim a different packet size than
        // HID_XFER_PACKET.
        k::HID_XFER_PACKET packet{report.data(), static_cast<std::uint32_t>(report.size()),
                                  report.empty() ? std::uint8_t{0} : report[0]};
        return Send(code, &packet, packetLength, packetLength);
    }

    // Command 1 answers with the work mode in byte 2. The status is not checked; the buffer starts
    // zeroed.
    std::uint8_t WorkMode() {
        std::vector<std::uint8_t> r(64, 0);
        r[0] = 0x55;
        r[1] = 1;
        Feature(k::IOCTL_HID_GET_FEATURE, r);
        return r[2];
    }

    DeviceRig f;
    k::WdfDevice* device = nullptr;
};

TEST_F(DriverRequestsTest, FeatureRequestsWithBadBuffersFailCleanly) {
    struct Case {
        const char* name;
        std::uint32_t code;
        std::vector<std::uint8_t> report;
        std::uint32_t packetLength;
        k::NTSTATUS status;
    };
    std::vector<std::uint8_t> longLength(64, 0);
    longLength[0] = 0xAA;
    longLength[1] = 1;
    longLength[2] = 0x71;
    longLength[3] = 0xFF;  // would send 260 bytes of a 64-byte report
    // Each case pairs a report with a claimed packet length and the status the driver must return.
    // Only the first case claims 8 bytes; the rest claim 16.
    const Case cases[] = {
        {"SetPacketTooShort",
         k::IOCTL_HID_SET_FEATURE,
         {0x55, 1, 0xF4, 0},
         8,
         k::STATUS_BUFFER_TOO_SMALL},
        {"SetLengthPastReport", k::IOCTL_HID_SET_FEATURE, longLength, 16,
         k::STATUS_INVALID_PARAMETER},
        {"SetConfigShort",
         k::IOCTL_HID_SET_FEATURE,
         {0x55, 19, 1, 1, 1, 1, 1, 1, 1, 1},
         16,
         k::STATUS_BUFFER_TOO_SMALL},
        {"SetCalibShort",
         k::IOCTL_HID_SET_FEATURE,
         {0x55, 46, 1, 1},
         16,
         k::STATUS_BUFFER_TOO_SMALL},
        {"SetCommandHeadShort",
         k::IOCTL_HID_SET_FEATURE,
         {0xAA, 1, 0x2E},
         16,
         k::STATUS_BUFFER_TOO_SMALL},
        {"SetBlockPastReport",
         k::IOCTL_HID_SET_FEATURE,
         {0xAA, 1, 0x2E, 2, 0x84, 0, 0},
         16,
         k::STATUS_BUFFER_TOO_SMALL},
        {"GetConfigShort", k::IOCTL_HID_GET_FEATURE, std::vector<std::uint8_t>(20, 0x55), 16,
         k::STATUS_SUCCESS},  // byte 1 is 0x55: not a code the driver answers
        {"GetWorkModeShort",
         k::IOCTL_HID_GET_FEATURE,
         {0x55, 1, 0},
         16,
         k::STATUS_BUFFER_TOO_SMALL},
        {"GetCommandShort",
         k::IOCTL_HID_GET_FEATURE,
         {0xAA, 2, 0x30, 1},
         16,
         k::STATUS_BUFFER_TOO_SMALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a copy, so the check after the call can compare the report with its
        // state before.
        std::vector<std::uint8_t> report = c.report;
        const std::vector<std::uint8_t> before = report;
        EXPECT_EQ(Feature(c.code, report, c.packetLength).status, c.status);
        // A refused request must leave the caller's report untouched. The one success case is not
        // checked, since the driver may write into it.
        if (c.status != k::STATUS_SUCCESS) {
            EXPECT_EQ(report, before);
        }
    }
    EXPECT_EQ(WorkMode(), 0xF1);  // nothing above changed the driver
}

TEST_F(DriverRequestsTest, ShortConfigReadIsRefusedAndTheSettingsStay) {
    std::vector<std::uint8_t> report(20, 0);
    report[0] = 0x55;
    report[1] = 18;
    // Twenty bytes cannot hold the settings that command 18 returns from byte 0, so the request is
    // refused.
    EXPECT_EQ(Feature(k::IOCTL_HID_GET_FEATURE, report).status, k::STATUS_BUFFER_TOO_SMALL);
    std::vector<std::uint8_t> full(64, 0);
    full[0] = 0x55;
    full[1] = 18;
    // The same read with 64 bytes then succeeds, and Mode is still the default 2, so the refused
    // read changed nothing.
    ASSERT_EQ(Feature(k::IOCTL_HID_GET_FEATURE, full).status, k::STATUS_SUCCESS);
    EXPECT_EQ(full[0], 2);  // Mode, at byte 0
}

TEST_F(DriverRequestsTest, ContactCountWithAOneByteBufferChangesNothing) {
    // A one-byte buffer holds only the report id 0x03. The driver completes it with success but
    // writes nothing, and the work mode stays 0xF1.
    std::vector<std::uint8_t> report = {0x03};
    EXPECT_EQ(Feature(k::IOCTL_HID_GET_FEATURE, report).status, k::STATUS_SUCCESS);
    EXPECT_EQ(report, std::vector<std::uint8_t>{0x03});
    EXPECT_EQ(WorkMode(), 0xF1);
    // With one byte of room after the id, the same read moves the work mode to 0xF2.
    std::vector<std::uint8_t> two = {0x03, 0};
    EXPECT_EQ(Feature(k::IOCTL_HID_GET_FEATURE, two).status, k::STATUS_SUCCESS);
    EXPECT_EQ(WorkMode(), 0xF2);
}

TEST_F(DriverRequestsTest, RequestsWithoutWhatTheyNeedGetTheirStatus) {
    std::uint8_t out[64] = {};
    // 0xB0FFF is not a request code the driver handles.
    EXPECT_EQ(Send(0xB0FFF, out, 0, 64).status, k::STATUS_NOT_SUPPORTED);
    // A null buffer is refused in both feature directions with STATUS_INVALID_DEVICE_REQUEST.
    EXPECT_EQ(Send(k::IOCTL_HID_SET_FEATURE, nullptr, 16, 16).status,
              k::STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(Send(k::IOCTL_HID_GET_FEATURE, nullptr, 16, 16).status,
              k::STATUS_INVALID_DEVICE_REQUEST);
    // For IOCTL_HID_GET_STRING, the low 16 bits of type3 select the string and the high 16 bits
    // the language. Here 17 is refused, while 15 is served below.
    EXPECT_EQ(Send(k::IOCTL_HID_GET_STRING, out, 0, 64, 17).status, k::STATUS_INVALID_PARAMETER);
    // Ten bytes cannot hold the 42-byte product string.
    EXPECT_EQ(Send(k::IOCTL_HID_GET_STRING, out, 0, 10, 15).status, k::STATUS_BUFFER_TOO_SMALL);
    const Outcome product = Send(k::IOCTL_HID_GET_STRING, out, 0, 64, 15 | (0x0409 << 16));
    EXPECT_EQ(product.status, k::STATUS_SUCCESS);
    EXPECT_EQ(product.information, 42u);  // 20 characters and the terminator, UTF-16
    EXPECT_EQ(Send(k::IOCTL_HID_GET_DEVICE_ATTRIBUTES, out, 0, 31).status,
              k::STATUS_BUFFER_TOO_SMALL);
    // The report descriptor is 259 bytes long, as the HID descriptor read next reports, so 64
    // bytes is too small.
    EXPECT_EQ(Send(k::IOCTL_HID_GET_REPORT_DESCRIPTOR, out, 0, 64).status,
              k::STATUS_BUFFER_TOO_SMALL);
    const Outcome hid = Send(k::IOCTL_HID_GET_DEVICE_DESCRIPTOR, out, 0, 64);
    EXPECT_EQ(hid.status, k::STATUS_SUCCESS);
    EXPECT_EQ(hid.information, 9u);
    // Bytes 7 and 8 of the 9-byte HID descriptor hold the report descriptor's length, low byte
    // first.
    EXPECT_EQ(out[7] | out[8] << 8, 259);
    // An output report is accepted and completed with success.
    EXPECT_EQ(Send(k::IOCTL_HID_SET_OUTPUT_REPORT, out, 16, 16).status, k::STATUS_SUCCESS);
}

TEST(ReportDescriptorTest, ServedDescriptorParsesIntoFourCollectionsWithTheScreenSize) {
    // Below version 6.1 the physical maxima are 0, and from 6.1 they follow width and height. The
    // 10.0 case shows that only the low 16 bits are used: 0x10250 becomes 0x0250 and 0x1FFFF
    // becomes 0xFFFF.
    struct Case {
        std::uint32_t major, minor, width, height;
        std::int32_t x, y;
    } cases[] = {{5, 1, 700, 400, 0, 0},
                 {6, 0, 700, 400, 0, 0},
                 {6, 1, 700, 400, 700, 400},
                 {10, 0, 0x10250, 0x1FFFF, 0x0250, 0xFFFF}};
    for (const Case& c : cases) {
        const ReportDescriptorBytes bytes =
            BuildReportDescriptor(c.major, c.minor, c.width, c.height);
        platform::hid::ParseResult parsed = platform::hid::ParseReportDescriptor(bytes);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        // There are four collections, the same count as the interface paths an attached device
        // shows.
        ASSERT_EQ(parsed.descriptor.collections.size(), 4u);
        // Collection 0 is the touch collection. x and y stay -1 if no field carries their usage.
        const auto& touch = parsed.descriptor.collections[0];
        std::int32_t x = -1, y = -1;
        for (const auto& field : touch.fields) {
            for (std::uint32_t usage : field.usages) {
                // Each usage holds its page in the high 16 bits and its usage in the low 16; page
                // 1 usages 0x30 and 0x31 are the ones read here as x and y.
                if (usage == 0x00010030)
                    x = field.physicalMax;
                if (usage == 0x00010031)
                    y = field.physicalMax;
            }
        }
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(LogDriverErrorTest, WritesOneEntryWithItsCodesAndText) {
    platform::Machine machine;
    platform::MachineScope scope(machine);
    k::DRIVER_OBJECT driver;
    driver.ServiceName = "YolUSB";
    // The entry is filed under the driver object's ServiceName, which is why the log is read for
    // "YolUSB".
    LogDriverError(&driver);
    const auto entries = machine.KernelEventLog().EntriesFrom("YolUSB");
    // There must be exactly one entry, and its event id, status and message text are each checked.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].eventId, 0xC0040004u);
    EXPECT_EQ(entries[0].status, 0xC0000001u);
    EXPECT_EQ(entries[0].strings, std::vector<std::string>{"STATUS_INVALID_DEVICE_REQUEST\n"});
}

}  // namespace
}  // namespace yolusb::testing
