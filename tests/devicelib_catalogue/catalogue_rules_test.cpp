// The catalogue's special rules: bounded copies, exact sizes, the image reads' second attempt,
// the sensor mask in several requests, the screen status word, padding, unacknowledged writes,
// the waits of the boot-area and image-row commands, the screen reset and the paired blocks.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "catalogue_fixture.h"
#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/catalogue/catalogue_special.h"

namespace devicelib::catalogue::testing {
namespace {

using sim::Fault;
using sim::FaultKind;

class CatalogueRules : public CatalogueTest {};

TEST_F(CatalogueRules, ReplyIsBoundedByTheCallersBufferAndTheRowSize) {
    FillBlock(sim::BlockId::ScreenProperty, 0x30);
    // The caller holds 10 bytes of a 58-byte row: nothing is written past them.
    std::array<std::uint8_t, 16> guarded{};
    guarded.fill(0xEE);
    ASSERT_TRUE(RunGet(tunnel_, Entry::GetScreenProperty, 0, {}, std::span(guarded).first(10)));
    const auto block = controller_.BlockBytes(sim::BlockId::ScreenProperty);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 10, guarded.begin()));
    EXPECT_TRUE(std::all_of(guarded.begin() + 10, guarded.end(), [](auto b) { return b == 0xEE; }));

    // A 58-byte reply to a 43-byte row gives 43 bytes.
    FillBlock(sim::BlockId::KeyLayout, 0x50);
    std::array<std::uint8_t, 58> layout{};
    layout.fill(0xEE);
    ASSERT_TRUE(RunGet(tunnel_, Entry::GetKeyLayout, 0, {}, layout));
    EXPECT_EQ(layout[42], controller_.BlockBytes(sim::BlockId::KeyLayout)[42]);
    EXPECT_EQ(layout[43], 0xEE);
}

TEST_F(CatalogueRules, EmptyReplySucceedsAndLeavesTheBufferAlone) {
    controller_.SetSpindleThreshold({});
    std::array<std::uint8_t, 58> out{};
    out.fill(0xEE);
    const std::vector<std::uint8_t> request(58);
    std::uint8_t length = 0xFF;
    ASSERT_TRUE(RunGet(tunnel_, Entry::GetSpindleThreshold, 0, request, out, &length));
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto b) { return b == 0xEE; }));
}

TEST_F(CatalogueRules, ExactSizeRowsFailOnAnyOtherLengthAndWriteNothing) {
    controller_.InjectFault(Fault::Of(FaultKind::ShortReply, 1).ForCode(0xB2).WithBytes(4));
    std::array<std::uint8_t, 24> cpu{};
    cpu.fill(0xEE);
    EXPECT_FALSE(GetCpuId(tunnel_, cpu));
    EXPECT_TRUE(std::all_of(cpu.begin(), cpu.end(), [](auto b) { return b == 0xEE; }));
    ASSERT_TRUE(GetCpuId(tunnel_, cpu));
    const auto block = controller_.BlockBytes(sim::BlockId::CpuId);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), cpu.begin()));
}

TEST_F(CatalogueRules, RefusesMissingBuffersWithoutTraffic) {
    EXPECT_FALSE(RunGet(tunnel_, Entry::GetScreenProperty, 0, {}, {}));
    const std::array<std::uint8_t, 10> shortBlock{};
    EXPECT_FALSE(RunSet(tunnel_, Entry::SetDeviceConfig, 0, shortBlock));
    EXPECT_EQ(controller_.Log().size(), 0u);
}

TEST_F(CatalogueRules, ImageReadTriesTheNormalFormAfterAShortFastReply) {
    controller_.InjectFault(Fault::Of(FaultKind::ShortReply, 1).ForCode(0x60).WithBytes(12));
    std::array<std::uint8_t, 32> block{};
    std::uint8_t length = 0;
    const std::array<std::uint8_t, 2> index{1, 0};
    const auto start = Now();
    ASSERT_TRUE(RunGet(tunnel_, Entry::GetImageBlock, 0x84, index, block, &length));
    EXPECT_EQ(length, 32);
    EXPECT_EQ(Now() - start, 1u + 45u) << "fast attempt, then the normal one";
    EXPECT_EQ(Writes(), 2u);
}

TEST_F(CatalogueRules, ImageReadAfterASilentFastAttempt) {
    controller_.InjectFault(Fault::Of(FaultKind::NoReply, 1).ForCode(0x64));
    std::array<std::uint8_t, 32> line{};
    std::uint8_t length = 0;
    const std::uint8_t row = 2;
    ASSERT_TRUE(RunGet(tunnel_, Entry::GetImageLineTop, 0x84, std::span(&row, 1), line, &length));
    EXPECT_EQ(length, 32);
    EXPECT_EQ(Writes(), 2u);
}

TEST_F(CatalogueRules, ReferenceLineHasOnlyTheFastAttempt) {
    controller_.InjectFault(Fault::Of(FaultKind::ShortReply, 1).ForCode(0x68).WithBytes(12));
    std::array<std::uint8_t, 32> line{};
    line.fill(0xEE);
    std::uint8_t length = 0;
    const std::uint8_t row = 2;
    EXPECT_FALSE(
        RunGet(tunnel_, Entry::GetImageLineReference, 0x84, std::span(&row, 1), line, &length));
    EXPECT_EQ(length, 20) << "the short reply is handed on with its length";
    EXPECT_EQ(line[20], 0xEE);
    EXPECT_EQ(Writes(), 1u);
}

struct MaskCase {
    int lights;
    std::size_t requests;
};

class SensorMask : public CatalogueTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(SensorMask, ReadsTheMaskInChunksNeverPastTheBuffer) {
    const MaskCase test = GetParam();
    const auto mask = Pattern(static_cast<std::size_t>(test.lights), 0x11);
    controller_.SetSensorMask(mask);
    std::vector<std::uint8_t> out(mask.size() + 8, 0xEE);
    std::uint8_t length = 0;
    ASSERT_TRUE(
        GetSensorMaskValue(tunnel_, test.lights, std::span(out).first(mask.size()), &length));
    EXPECT_EQ(Writes(), test.requests);
    EXPECT_EQ(length, static_cast<std::uint8_t>(test.lights & 0xFF));
    EXPECT_TRUE(std::equal(mask.begin(), mask.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(mask.size()), out.end(),
                            [](auto b) { return b == 0xEE; }));
}

INSTANTIATE_TEST_SUITE_P(LightCounts, SensorMask,
                         ::testing::Values(MaskCase{200, 4},
                                           // a whole number of chunks: the extra request's
                                           // data has no room left
                                           MaskCase{224, 5},
                                           // beyond one byte of offset
                                           MaskCase{300, 6}));

TEST_F(CatalogueRules, SensorMaskWithAnImpossibleCountSendsNothing) {
    for (const int lights : {-56, -1000, kSensorMaskMaxLights + 1, 0x7FFFFFFF}) {
        SCOPED_TRACE(lights);
        std::uint8_t length = 0;
        std::array<std::uint8_t, 4> out{};
        EXPECT_FALSE(GetSensorMaskValue(tunnel_, lights, out, &length));
        EXPECT_EQ(length, static_cast<std::uint8_t>(lights & 0xFF));
    }
    EXPECT_EQ(controller_.Log().size(), 0u);
}

TEST_F(CatalogueRules, ScreenStatusIsALittleEndianWord) {
    controller_.SetScreenStatus(0x0A0B0C0D);
    std::uint32_t status = 0;
    ASSERT_TRUE(GetScreenStatus(tunnel_, &status));
    EXPECT_EQ(status, 0x0A0B0C0Du);
    EXPECT_TRUE(GetScreenStatus(tunnel_, nullptr));
    EXPECT_EQ(Commands().back().selector, 0x80);
}

TEST_F(CatalogueRules, KeyLayoutGoesOutPaddedToTheBlock) {
    const auto layout = Pattern(43, 0x70);
    ASSERT_TRUE(RunSet(tunnel_, Entry::SetKeyLayout, 0, layout));
    const auto payload = Commands().back().payload;
    ASSERT_EQ(payload.size(), 58u);
    EXPECT_TRUE(std::equal(layout.begin(), layout.end(), payload.begin()));
    EXPECT_TRUE(std::all_of(payload.begin() + 43, payload.end(), [](auto b) { return b == 0; }));
}

TEST_F(CatalogueRules, ScanModeIsWrittenWithoutPauseOrAcknowledgement) {
    const auto mode = Pattern(28, 0x01);
    const auto start = Now();
    ASSERT_TRUE(RunSet(tunnel_, Entry::SetScanMode, 0, mode));
    EXPECT_EQ(Now(), start);
    const auto log = controller_.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, sim::TransferKind::ControlOut);
    EXPECT_EQ(controller_.BlockBytes(sim::BlockId::ScanMode)[5], mode[5]);
}

struct WaitCase {
    Entry entry;
    bool silent;  // the controller does not acknowledge
    std::uint64_t elapsedMs;
};

class CatalogueWaits : public CatalogueTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(CatalogueWaits, WaitAfterTheCommand) {
    const WaitCase test = GetParam();
    if (test.silent) {
        controller_.InjectFault(Fault::Of(FaultKind::NoReply));
    }
    const std::vector<std::uint8_t> data(RowOf(test.entry).callerSize);
    const auto start = Now();
    EXPECT_EQ(RunSet(tunnel_, test.entry, 0x84, data), !test.silent);
    EXPECT_EQ(Now() - start, test.elapsedMs);
}

// A normal set costs 45 ms when acknowledged at once and 55 ms when all three polls fail.
INSTANTIATE_TEST_SUITE_P(BootAreaAndImageRow, CatalogueWaits,
                         ::testing::Values(WaitCase{Entry::OpenBootArea, false, 145},
                                           WaitCase{Entry::OpenBootArea, true, 155},
                                           WaitCase{Entry::CloseBootArea, true, 155},
                                           WaitCase{Entry::SetImageStartRow, false, 3045},
                                           WaitCase{Entry::SetImageStartRow, true, 55}));

TEST_F(CatalogueRules, ScreenResetEntersConfigurationModeAndConfirms) {
    ASSERT_TRUE(SetResetScreen(tunnel_, 0x84));
    EXPECT_EQ(Codes(), (std::vector<std::uint8_t>{0x71, 0x73}));
    EXPECT_EQ(Commands()[0].payload, std::vector<std::uint8_t>{1});
    EXPECT_EQ(Commands()[1].payload, std::vector<std::uint8_t>{0x55});
    EXPECT_EQ(controller_.ScreenResets(), 1);
}

TEST_F(CatalogueRules, ScreenResetStopsWhenTheModeIsRefused) {
    controller_.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x71));
    EXPECT_FALSE(SetResetScreen(tunnel_, 0x84));
    EXPECT_EQ(Codes(), std::vector<std::uint8_t>{0x71});
    EXPECT_EQ(Count("Set_Mode...ProtocolProcesser_SetCommand error.\n"), 1u);
}

TEST_F(CatalogueRules, PairedBlockReadGoesOnAfterAFailedFirstRead) {
    FillBlock(sim::BlockId::KeyLayout, 0x22);
    controller_.InjectFault(Fault::Of(FaultKind::NoReply, 1).ForCode(0x14));
    std::array<std::uint8_t, 58> block0{};
    std::array<std::uint8_t, 58> block1{};
    EXPECT_FALSE(GetCalibParams(tunnel_, block0, block1));
    const auto expected = controller_.BlockBytes(sim::BlockId::KeyLayout);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block1.begin()));
}

TEST_F(CatalogueRules, OwnFailureLines) {
    controller_.InjectFault(Fault::Of(FaultKind::NoReply));
    std::array<std::uint8_t, 32> barcode{};
    EXPECT_FALSE(RunGet(tunnel_, Entry::GetProductBarcodeSn, 0, {}, barcode));
    EXPECT_EQ(Count("Get_Product_BarcodeSN...ProtocolProcesser_GetCommand error.\n"), 1u);
    const std::array<std::uint8_t, 58> config{};
    EXPECT_FALSE(RunSet(tunnel_, Entry::SetDeviceConfig, 0, config));
    EXPECT_EQ(Count("Set_Device_Config...ProtocolProcesser_SetCommand error.\n"), 1u);
    // Rows without an own line write only the transport's.
    std::array<std::uint8_t, 58> property{};
    EXPECT_FALSE(RunGet(tunnel_, Entry::GetScreenProperty, 0, {}, property));
    EXPECT_FALSE(machine_.DebugOutput().Contains("Get_Screen_Property..."));
}

TEST_F(CatalogueRules, SpindleThresholdAssemblesPacketsWithinTheBuffer) {
    std::vector<std::uint8_t> threshold(78);
    std::iota(threshold.begin(), threshold.end(), std::uint8_t{1});
    controller_.SetSpindleThreshold(threshold);
    std::vector<std::uint8_t> out(100, 0xEE);
    std::size_t total = 0;
    ASSERT_TRUE(GetSpindleThreshold(tunnel_, out, 2, &total));
    EXPECT_EQ(total, 78u);
    EXPECT_TRUE(std::equal(threshold.begin(), threshold.end(), out.begin()));
    EXPECT_EQ(out[78], 0xEE);
    EXPECT_EQ(Commands().back().payload[7], 8);

    std::array<std::uint8_t, 40> small{};
    ASSERT_TRUE(GetSpindleThreshold(tunnel_, small, 2, &total));
    EXPECT_TRUE(std::equal(small.begin(), small.end(), threshold.begin()));

    EXPECT_FALSE(GetSpindleThreshold(tunnel_, out, 6));
    EXPECT_TRUE(machine_.DebugOutput().Contains(
        "DataTransfer_SendCommand_HID...Packet maximum value is five."));
}

}  // namespace
}  // namespace devicelib::catalogue::testing
