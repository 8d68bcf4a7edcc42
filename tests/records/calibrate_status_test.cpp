#include <gtest/gtest.h>

#include "yol/device_config.h"

namespace yol {
namespace {

using Kind = CalibrationState::Kind;

struct StatusCase {
    std::uint8_t status;
    CalibrationState expected;
};

class CalibrateStatusDecode : public testing::TestWithParam<StatusCase> {};

TEST_P(CalibrateStatusDecode, GivesKindAndAreaCount) {
    EXPECT_EQ(DecodeCalibrateStatus(GetParam().status), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, CalibrateStatusDecode,
    testing::Values(StatusCase{0x01, {Kind::WholeScreen, 0}}, StatusCase{0x80, {Kind::Areas, 1}},
                    StatusCase{0x02, {Kind::Areas, 2}}, StatusCase{0x04, {Kind::Areas, 3}},
                    StatusCase{0x86, {Kind::Areas, 4}}, StatusCase{0x00, {}}, StatusCase{0x03, {}},
                    StatusCase{0x81, {}}, StatusCase{0x07, {}},
                    StatusCase{0xFE, {Kind::Areas, 64}}));

TEST(CalibrateStatus, EncodesEveryAreaCountWithOddParity) {
    for (int n = 1; n <= 64; ++n) {
        const std::uint8_t status = EncodeCalibrateStatus({Kind::Areas, n});
        EXPECT_EQ(DecodeCalibrateStatus(status), (CalibrationState{Kind::Areas, n})) << n;
    }
    EXPECT_EQ(EncodeCalibrateStatus({Kind::Areas, 1}), 0x80);
    EXPECT_EQ(EncodeCalibrateStatus({Kind::Areas, 4}), 0x86);
    EXPECT_EQ(EncodeCalibrateStatus({Kind::WholeScreen, 0}), 0x01);
}

TEST(CalibrateStatus, EncodeOfDecodeRoundTripsEveryCalibratedByte) {
    for (int value = 0; value <= 0xFF; ++value) {
        const auto status = static_cast<std::uint8_t>(value);
        const CalibrationState state = DecodeCalibrateStatus(status);
        if (state.kind != Kind::NotCalibrated) {
            EXPECT_EQ(EncodeCalibrateStatus(state), status) << value;
        }
    }
}

TEST(CalibrateStatus, OutOfRangeAreaCountsEncodeAsNotCalibrated) {
    EXPECT_EQ(EncodeCalibrateStatus({Kind::Areas, 0}), 0);
    EXPECT_EQ(EncodeCalibrateStatus({Kind::Areas, 65}), 0);
    EXPECT_EQ(EncodeCalibrateStatus({}), 0);
}

}  // namespace
}  // namespace yol
