// Every row of the catalogue against the simulated controller: it sends its code with its
// selector, and a get brings the controller's block back (bounded by the row's size) while a set
// writes the caller's bytes into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "devicelib/catalogue/catalogue_access.h"
#include "devicelib/catalogue/catalogue_table.h"
#include "devicelib/catalogue/mode_bracket.h"

namespace devicelib::catalogue::testing {
namespace {

struct RowCase {
    Entry entry;
    std::optional<sim::BlockId> block;    // the controller block the row reads or writes
    std::uint8_t selector = 0;            // for rows that take the caller's selector
    std::vector<std::uint8_t> request{};  // get: request payload; set: the data, when not a pattern
};

using B = sim::BlockId;

const std::vector<RowCase>& Cases() {
    static const std::vector<RowCase> cases{
        {Entry::GetBootLoaderSn, B::BootloaderVersion},
        {Entry::GetSubBoardSn, B::SubBoardSerial},
        {Entry::SetSubBoardSn, B::SubBoardSerial, 0x84},
        {Entry::GetSensorType, B::SensorBoardSerial},
        {Entry::SetSensorType, B::SensorBoardSerial, 0x84},
        {Entry::GetCalibBlock0, B::KeyBlock0},
        {Entry::GetCalibBlock1, B::KeyLayout},
        {Entry::SetCalibBlock0, B::KeyBlock0},
        {Entry::SetCalibBlock1, B::KeyLayout},
        {Entry::SetProductBarcodeSn, B::Barcode},
        {Entry::GetProductBarcodeSn, B::Barcode},
        {Entry::GetEncryptKey, B::EncryptKey, 0},
        {Entry::SetEncryptKey, B::EncryptKey, 0},
        {Entry::GetInterfaceType, B::InterfaceType},
        {Entry::SetInterfaceType, B::InterfaceType},
        {Entry::GetSerialPara, B::SerialPortParams},
        {Entry::SetSerialPara, B::SerialPortParams},
        {Entry::GetCalibZ, B::ExtendedBarcode},
        {Entry::SetCalibZ, B::ExtendedBarcode},
        {Entry::GetProductBarcodeSnEx, B::ExtendedBarcode},
        {Entry::SetProductBarcodeSnEx, B::ExtendedBarcode},
        {Entry::GetCalibY, B::CalibY, 0x84},
        {Entry::SetCalibY, B::CalibY, 0x84},
        {Entry::GetCalibX, B::CalibX, 0x84},
        {Entry::SetCalibX, B::CalibX, 0x84},
        {Entry::GetScreenProperty, B::ScreenProperty},
        {Entry::SetScreenProperty, B::ScreenProperty},
        {Entry::GetDeviceConfig, B::DeviceConfig},
        {Entry::SetDeviceConfig, B::DeviceConfig},
        {Entry::GetProductVersion, B::FirmwareVersion, 0x84},
        {Entry::GetProductSn, B::ProductSerial},
        {Entry::SetProductSn, B::ProductSerial},
        {Entry::GetProductSnInfrared, B::ProductSerial, 0x84},
        {Entry::SetProductSnInfrared, B::ProductSerial, 0x84},
        {Entry::GetBoardSn, B::MainBoardSerial, 0x84},
        {Entry::SetBoardSn, B::MainBoardSerial, 0x84},
        {Entry::GetScanMode, B::ScanMode},
        {Entry::SetScanMode, B::ScanMode},
        {Entry::GetProductType, B::ProductType, 0x84},
        {Entry::GetDriverConfigStandard, B::DriverConfig},
        {Entry::SetDriverConfigStandard, B::DriverConfig},
        {Entry::OpenBootArea, std::nullopt, 0, {0}},
        {Entry::CloseBootArea, std::nullopt, 0, {0}},
        {Entry::GetImageBlockCount, std::nullopt, 0x84},
        {Entry::GetImageSize, std::nullopt, 0x84},
        {Entry::SetImageCollectStartRow, std::nullopt, 0x84, {4, 0}},
        {Entry::GetImageBlock, std::nullopt, 0x84, {1, 0}},
        {Entry::SetImageStartRow, std::nullopt, 0x84, {7, 0}},
        {Entry::GetImageStartRow, std::nullopt, 0x84},
        {Entry::GetImageLineTop, std::nullopt, 0x84, {3}},
        {Entry::GetImageLineData, std::nullopt, 0x84, {3}},
        {Entry::GetImageLineReference, std::nullopt, 0x84, {3}},
        {Entry::GetMode, B::ControllerMode, 0x84},
        {Entry::SetMode, B::ControllerMode, 0x84, {1}},
        {Entry::ConfirmScreenReset, std::nullopt, 0x84, {0x55}},
        {Entry::SetUpgradeLinear, std::nullopt, 0x84, {0x55}},
        {Entry::GetCalibStandard, B::StandardCalib},
        {Entry::SetCalibStandard, B::StandardCalib},
        {Entry::GetCalibWin8, B::Win8Calib},
        {Entry::SetCalibWin8, B::Win8Calib},
        {Entry::GetWorkModeStandard, B::WorkMode},
        {Entry::SetWorkModeStandard, B::WorkMode, 0, {0xF4}},
        {Entry::GetKeyLayout, B::KeyLayout},
        {Entry::SetKeyLayout, B::KeyLayout},
        {Entry::GetSensorMaskChunk, std::nullopt},
        {Entry::GetScreenStatus, std::nullopt},
        {Entry::GetCpuId, B::CpuId},
        {Entry::SetLedSensorStatus, B::DriverConfig, 0, {2, 1}},
        {Entry::GetSpindleData, std::nullopt, 0, std::vector<std::uint8_t>(58)},
        {Entry::GetSpindleThreshold, std::nullopt, 0, std::vector<std::uint8_t>(58)},
    };
    return cases;
}

class CatalogueRows : public CatalogueTest, public ::testing::WithParamInterface<RowCase> {
  protected:
    void SetUp() override {
        controller_.SetSensorMask(Pattern(100, 0x10));
        controller_.SetScreenStatus(0x04030201);
        controller_.SetSpindleThreshold(Pattern(20, 0x20));
        // Identity blocks take writes only while the boot area is open.
        const std::uint8_t zero = 0;
        ASSERT_TRUE(RunSet(tunnel_, Entry::OpenBootArea, 0, std::span(&zero, 1)));
        controller_.ClearLog();
    }
};

TEST_P(CatalogueRows, SendsItsCodeAndSelectorAndMovesItsBlock) {
    const RowCase& test = GetParam();
    const CatalogueRow& row = RowOf(test.entry);
    const std::uint8_t selector = SelectorOf(row, test.selector);

    if (row.direction == Direction::Get) {
        if (test.block) {
            FillBlock(*test.block, 0x41);
        }
        std::vector<std::uint8_t> out(row.size, 0xEE);
        std::uint8_t length = 0;
        ASSERT_TRUE(RunGet(tunnel_, test.entry, test.selector, test.request, out, &length));
        EXPECT_GT(length, 0);
        if (test.block) {
            const auto block = controller_.BlockBytes(*test.block);
            const std::size_t expected = std::min<std::size_t>(row.size, block.size());
            EXPECT_TRUE(std::equal(block.begin(), block.begin() + expected, out.begin()));
            EXPECT_TRUE(std::all_of(out.begin() + expected, out.end(),
                                    [](std::uint8_t b) { return b == 0xEE; }));
        }
    } else {
        const auto data = test.request.empty() ? Pattern(row.callerSize, 0x61) : test.request;
        ASSERT_TRUE(RunSet(tunnel_, test.entry, test.selector, data));
        if (test.block) {
            const auto block = controller_.BlockBytes(*test.block);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin()));
        }
    }

    const auto commands = Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().code, row.code);
    EXPECT_EQ(commands.back().selector, selector);
    EXPECT_EQ(commands.back().payload.size(),
              row.direction == Direction::Set ? row.size : row.callerSize);
}

// The library's bracket around every row satisfies a controller that holds parameter access to
// configuration mode: each row is served and none is logged as a violation.
TEST_P(CatalogueRows, AStrictControllerServesItInsideTheModeBracket) {
    controller_.SetStrictConfigurationMode(true);
    const RowCase& test = GetParam();
    const CatalogueRow& row = RowOf(test.entry);
    std::vector<std::uint8_t> out(row.size, 0);
    std::uint8_t length = 0;
    const auto data = test.request.empty() ? Pattern(row.callerSize, 0x61) : test.request;
    const bool served = InConfigurationMode(tunnel_, [&] {
        return row.direction == Direction::Get
                   ? RunGet(tunnel_, test.entry, test.selector, test.request, out, &length)
                   : RunSet(tunnel_, test.entry, test.selector, data);
    });
    EXPECT_TRUE(served);
    EXPECT_TRUE(controller_.BracketViolations().empty());
    const auto codes = Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), row.code), codes.end());
    EXPECT_EQ(controller_.ControllerMode(), sim::kModeCoordinate);
}

std::string CaseName(const ::testing::TestParamInfo<RowCase>& info) {
    return std::string(RowOf(info.param.entry).name) + "_" +
           std::to_string(static_cast<int>(info.param.entry));
}

INSTANTIATE_TEST_SUITE_P(WholeCatalogue, CatalogueRows, ::testing::ValuesIn(Cases()), CaseName);

TEST(CatalogueTable, EveryRowHasACase) {
    std::set<Entry> covered;
    for (const auto& test : Cases()) {
        covered.insert(test.entry);
    }
    for (const auto& row : AllRows()) {
        EXPECT_TRUE(covered.count(row.entry)) << row.name;
    }
}

}  // namespace
}  // namespace devicelib::catalogue::testing
