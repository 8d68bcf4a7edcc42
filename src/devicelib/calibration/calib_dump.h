// Debug dump of one calibration: the points and the parameters of the product's family.
#pragma once

#include <cstdint>

#include "yol/calib_params.h"

namespace devicelib {

struct CalibDumpInput {
    std::uint16_t productId;
    const std::int32_t* screenX;
    const std::int32_t* screenY;
    const std::int32_t* touchX;
    const std::int32_t* touchY;
    int count;
    bool cubic;
};

void Calib_DumpParams(const CalibDumpInput& input, const yol::_YOL_CALIB_PARAS& params);

}  // namespace devicelib
