// Calibration fitting, exported under its published name.
#pragma once

#include <cstdint>

#include "devicelib/export.h"
#include "yol/calib_params.h"

// Fits the calibration parameters of the product's family from count pairs of target (screen) and
// touch points. order (product id 0x81 only): order[i] is the touch that belongs to target i.
// cubic (classic family): non-zero selects the cubic fit, 0 the linear fit. For the Windows 8
// family the touch arrays must hold 16 elements and the screen arrays 16 with 16 points, else 4;
// the fit rewrites some of their elements in place. Returns 1 when every fit that ran succeeded.
YOLLIB_API std::uint8_t GetCalibrateData(std::int16_t productId, std::int32_t* screenX,
                                         std::int32_t* screenY, std::int32_t* touchX,
                                         std::int32_t* touchY, std::int32_t count,
                                         std::int32_t* order, yol::_YOL_CALIB_PARAS* params,
                                         std::uint8_t cubic);
