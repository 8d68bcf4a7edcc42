#include <gtest/gtest.h>

#include <cstring>

#include "controller/usb_controller.h"
#include "controller_test_support.h"
#include "yol/point_frame.h"
#include "yol/screen_property.h"

namespace sim {
namespace {

using test::Get;

struct FamilyCase {
    ControllerFamily family;
    std::uint16_t productId;
    char model;
    const char* firmware;
    const char* barcodeEngine;
};

constexpr FamilyCase kFamilies[] = {
    {ControllerFamily::PointFrame, 0x80, 'P', "31", "00"},
    {ControllerFamily::Model84, 0x84, 'E', "21", "00"},
    {ControllerFamily::Model84L, 0x84, 'L', "46", "00"},
    {ControllerFamily::Model85, 0x85, 'S', "31", "20"},
    {ControllerFamily::Model85Alt, 0x85, 'E', "33", "01"},
    {ControllerFamily::Model86, 0x86, 'E', "52", "00"},
    {ControllerFamily::Model87, 0x87, 'E', "19", "00"},
};

TEST(ControllerFamilies, IdentityAndGeometryAsTheBringUpReadsThem) {
    ManualClock clock;
    for (const auto& c : kFamilies) {
        UsbController controller(c.family, clock);
        SCOPED_TRACE(std::string(controller.Preset().name));
        EXPECT_EQ(controller.ProductId(), c.productId);
        EXPECT_EQ(FamilyFromName(controller.Preset().name), c.family);

        const auto serial = Get(controller, 0x34, 0x84).payload;
        ASSERT_EQ(serial.size(), 16u);
        EXPECT_EQ(serial[1], c.model);
        EXPECT_EQ(serial[8], c.firmware[0]);
        EXPECT_EQ(serial[9], c.firmware[1]);
        const auto barcode = Get(controller, 0x17, 0x84).payload;
        ASSERT_EQ(barcode.size(), 32u);
        EXPECT_EQ(barcode[9], c.barcodeEngine[0]);
        EXPECT_EQ(barcode[10], c.barcodeEngine[1]);

        yol::ScreenProperty property;
        const auto bytes = Get(controller, 0x30, 0).payload;
        ASSERT_EQ(bytes.size(), sizeof property);
        std::memcpy(&property, bytes.data(), sizeof property);
        EXPECT_GT(+property.Width, +property.Height);
        EXPECT_GT(+property.HorizontalLight, +property.VerticalLight);
        EXPECT_GE(property.MaxPoints, 1);
        EXPECT_LE(property.MaxPoints, 10);
        // Lights at their pitch cover the active area to within one pitch.
        const double pitch = property.HorizontalLightInterval.Signed();
        EXPECT_NEAR(+property.HorizontalLight * pitch, +property.Width, pitch);
        EXPECT_NEAR(+property.VerticalLight * property.VerticalLightInterval.Signed(),
                    property.Height, pitch);
    }
}

TEST(ControllerFamilies, UnknownNameNamesNoFamily) {
    EXPECT_FALSE(FamilyFromName("88"));
    EXPECT_FALSE(FamilyFromName(""));
    EXPECT_EQ(FamilyFromName("legacy"), ControllerFamily::Legacy);
}

TEST(ControllerFamilies, LegacyControllerSpeaksNoCommandsAndSendsSinglePoints) {
    ManualClock clock;
    UsbController controller(ControllerFamily::Legacy, clock);
    EXPECT_EQ(controller.ProductId(), 1);
    EXPECT_EQ(controller.OnControlOut(test::CommandBytes(2, 0x30, 0)), ControlOutStatus::Stall);
    EXPECT_EQ(controller.OnControlIn(64).status, ControlInStatus::Stall);
    EXPECT_TRUE(controller.ReceivedCommands().empty());

    controller.PushLegacyTouch(0x81, 4095, 17);
    const auto packet = controller.TakeDataTransfer();
    ASSERT_TRUE(packet);
    EXPECT_EQ(*packet, (std::vector<std::uint8_t>{'T', 0x81, 0xFF, 0x0F, 17, 0}));
}

TEST(ControllerFamilies, PointFrameCarriesMaxPointsRecordsAndTheCount) {
    ManualClock clock;
    UsbController controller(ControllerFamily::PointFrame, clock);
    int notified = 0;
    controller.SetDataListener([&] { ++notified; });
    const PointContact contacts[] = {{0, 1000, 2000, 30, true}, {1, 32767, 0, 5, false}};
    controller.PushPointFrame(contacts);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(controller.PendingDataTransfers(), 1u);

    const auto frame = *controller.TakeDataTransfer();
    const std::size_t records = controller.ScreenProperty().MaxPoints;
    ASSERT_EQ(records, 4u);
    ASSERT_GE(frame.size(), 5 + records * 13 + 2);
    yol::PointFrameHead head;
    std::memcpy(&head, frame.data(), sizeof head);
    EXPECT_TRUE(head.IsPointFrame());
    EXPECT_EQ(head.length, records * 13 + 2);
    yol::ContactRecord record[4];
    std::memcpy(record, frame.data() + 5, sizeof record);
    EXPECT_EQ(record[0].id, 0);
    EXPECT_EQ(+record[0].x, 1000);
    EXPECT_EQ(+record[0].y, 2000);
    EXPECT_EQ(+record[0].size, 30);
    EXPECT_EQ(record[0].status, yol::ContactRecord::kTouching);
    EXPECT_EQ(+record[1].x, 32767);
    EXPECT_NE(record[1].status, yol::ContactRecord::kTouching);
    EXPECT_TRUE(record[2].IsEmpty());
    EXPECT_TRUE(record[3].IsEmpty());
    EXPECT_EQ(frame[5 + records * 13], 2);  // contacts in the frame
    EXPECT_TRUE(yol::ParseCommandPacket(frame).ok());
}

}  // namespace
}  // namespace sim
