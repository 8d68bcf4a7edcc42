// The calibration record in its volatile registry key.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corelib/yol_lib_core.h"
#include "platform/core/win32_types.h"
#include "support/machine_test.h"

namespace yol {
namespace {

using namespace platform::win32;
using core::kCalibrationInforKey;

_CalibrationInfor MakeRecord(std::uint32_t count) {
    _CalibrationInfor info{};
    info.ProductId = 0x84;
    info.nRetionCalib = 2;
    info.Orientation = 0x00010003;
    info.width = 960;
    info.height = 540;
    info.cxScreen = 1920;
    info.cyScreen = 1080;
    info.left = 960;
    info.top = 0;
    info.right = 1920;
    info.bottom = 540;
    info.count = count;
    for (std::uint32_t i = 0; i < count && i < kCalibrationInforMaxPoints; ++i) {
        info.TouchPointX[i] = static_cast<std::int32_t>(100 + i);
        info.TouchPointY[i] = -static_cast<std::int32_t>(200 + i);  // signed values survive
        info.ScreenPointX[i] = static_cast<std::int32_t>(i * 1000);
        info.ScreenPointY[i] = 32768 - static_cast<std::int32_t>(i);
    }
    return info;
}

class CalibrationInformationTest : public testing::MachineTest {
  protected:
    platform::RegKey OpenRecordKey() {
        platform::RegKey key;
        machine().Registry().Open(platform::RootKey::LocalMachine, kCalibrationInforKey, key);
        return key;
    }
    bool HasValue(const std::string& name) {
        platform::RegValue value;
        return OpenRecordKey().GetValue(name, value) == ERROR_SUCCESS;
    }
};

TEST_F(CalibrationInformationTest, WriteThenReadGivesTheRecordBack) {
    _CalibrationInfor written = MakeRecord(25);
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &written, 1), 0);

    _CalibrationInfor read{};
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &read, 0), 0);
    EXPECT_EQ(std::memcmp(&read, &written, sizeof(read)), 0);

    platform::RegKey key = OpenRecordKey();
    ASSERT_TRUE(key.IsOpen());
    EXPECT_TRUE(key.IsVolatile());
    std::uint32_t value = 0;
    EXPECT_EQ(key.GetDword("Orientation", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0x00010003u);
    EXPECT_EQ(key.GetDword("TouchPoint24_Y", value), ERROR_SUCCESS);
    EXPECT_EQ(static_cast<std::int32_t>(value), -224);
    EXPECT_FALSE(HasValue("TouchPoint25_X"));
}

TEST_F(CalibrationInformationTest, RewriteWithFewerPointsLeavesNoStaleValues) {
    _CalibrationInfor longer = MakeRecord(25);
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &longer, 1), 0);
    _CalibrationInfor shorter = MakeRecord(4);
    shorter.ProductId = 0x86;
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &shorter, 1), 0);

    EXPECT_TRUE(HasValue("ScreenPoint3_Y"));
    for (const char* stale :
         {"TouchPoint4_X", "TouchPoint4_Y", "ScreenPoint4_X", "ScreenPoint24_Y"}) {
        EXPECT_FALSE(HasValue(stale)) << stale;
    }
    _CalibrationInfor read{};
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &read, 0), 0);
    EXPECT_EQ(read.ProductId, 0x86u);
    EXPECT_EQ(read.count, 4u);
}

TEST_F(CalibrationInformationTest, ReadingAMissingRecordFailsOnTheFirstField) {
    _CalibrationInfor read = MakeRecord(4);
    EXPECT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &read, 0),
              static_cast<std::int32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(read.ProductId, 0u);
    EXPECT_EQ(read.nRetionCalib, 2u);  // the work ended at the first field
    EXPECT_EQ(debug().CountExact("process information error.\n"), 1u);
    // The lookup leaves the empty volatile key behind.
    platform::RegKey key = OpenRecordKey();
    ASSERT_TRUE(key.IsOpen());
    EXPECT_TRUE(key.IsVolatile());
}

TEST_F(CalibrationInformationTest, RecordIsGoneAfterARestart) {
    _CalibrationInfor written = MakeRecord(4);
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &written, 1), 0);
    machine().Restart();
    _CalibrationInfor read{};
    EXPECT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &read, 0),
              static_cast<std::int32_t>(ERROR_FILE_NOT_FOUND));
}

TEST_F(CalibrationInformationTest, StoredCountAboveTheArraysIsRefused) {
    _CalibrationInfor written = MakeRecord(4);
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &written, 1), 0);
    ASSERT_EQ(OpenRecordKey().Duplicate(KEY_ALL_ACCESS).SetDword("count", 65), ERROR_SUCCESS);

    _CalibrationInfor read{};
    read.TouchPointX[63] = 7;
    EXPECT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &read, 0),
              static_cast<std::int32_t>(ERROR_INVALID_DATA));
    EXPECT_EQ(read.count, 0u);
    EXPECT_EQ(read.TouchPointX[0], 0);  // no point was read
    EXPECT_EQ(read.TouchPointX[63], 7);
    EXPECT_EQ(debug().CountExact("process information error.\n"), 1u);
}

TEST_F(CalibrationInformationTest, WritingACountAboveTheArraysKeepsTheStoredRecord) {
    _CalibrationInfor stored = MakeRecord(16);
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &stored, 1), 0);
    _CalibrationInfor bad = MakeRecord(64);
    bad.count = 65;
    EXPECT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &bad, 1),
              static_cast<std::int32_t>(ERROR_INVALID_DATA));

    _CalibrationInfor read{};
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &read, 0), 0);
    EXPECT_EQ(std::memcmp(&read, &stored, sizeof(read)), 0);
}

TEST_F(CalibrationInformationTest, FullRecordOf64PointsRoundTrips) {
    _CalibrationInfor written = MakeRecord(64);
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &written, 1), 0);
    _CalibrationInfor read{};
    ASSERT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, &read, 0), 0);
    EXPECT_EQ(std::memcmp(&read, &written, sizeof(read)), 0);
}

TEST_F(CalibrationInformationTest, MissingArgumentsAreRefused) {
    _CalibrationInfor info{};
    EXPECT_EQ(Yol_SGCalibrationInformation(nullptr, &info, 0),
              static_cast<std::int32_t>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Yol_SGCalibrationInformation(kCalibrationInforKey, nullptr, 1),
              static_cast<std::int32_t>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(debug().CountExact("process information error.\n"), 2u);
}

}  // namespace
}  // namespace yol
