/*
 * Turns a stored calibration record to a new display orientation and refits the touchscreen's
 * parameters from it. GenerateMapCode builds the index order of a turned square grid, and
 * RecordPointOrder picks that grid or the four-cluster layout for the record's point count.
 * RemapCalibration uses one such order as the fit's point order and another to permute the stored
 * touch points. It then fits, checks the block and saves the record, and finally sends the block,
 * screen property and device configuration. UpdateCalibrationOrientation reads the record and the
 * display's orientation and chooses the orientation word and rotation it passes in.
 */
#include "panelshared/calibration_remap.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "corelib/yol_lib_core.h"
#include "devicelib/calibration/calib_exports.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/win32_desktop.h"
#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/product_ids.h"
#include "yol/screen_property.h"

namespace panelshared {

using namespace platform::win32;

namespace {

constexpr int kMaxSide = 8;  // 64 points
constexpr int kModeTouch = 2;
// The Windows 8 family point count that RecordPointOrder treats as four clusters of four touches
// rather than a 4 x 4 grid.
constexpr std::uint32_t kClusterPoints = 16;

// The grid side of a point count: 2 for 4 points, 4 for 16, 5 for 25; 0 when the count is no
// square grid the record can hold.
int GridSide(std::uint32_t count) {
    for (int side = 2; side <= kMaxSide; ++side) {
        if (static_cast<std::uint32_t>(side * side) == count) {
            return side;
        }
    }
    return 0;
}

// The block sent for the product, from the fitted parameters.
yol::_YOL_CALIB_PARAS BlockToSend(std::uint16_t productId, const yol::_CalibrationInfor& record,
                                  const yol::_YOL_CALIB_PARAS& fitted) {
    yol::_YOL_CALIB_PARAS block{};
    // A region calibration takes the fitted block for every family handled here; a whole-monitor
    // one depends on the point count.
    const bool region = record.nRetionCalib != 0;
    const std::uint32_t count = record.count;
    if (yol::IsClassicProductId(productId)) {
        // For classic products only 4 and 25 points have a layout; any other count leaves the
        // block zeroed, which RemapCalibration rejects.
        if (!region && count == 4) {
            // The linear fit leaves its three coefficients at the start of each axis block.
            for (int axis = 0; axis < 2; ++axis) {
                const auto& from = axis == 0 ? fitted.classic.x : fitted.classic.y;
                auto& to = axis == 0 ? block.classic.x : block.classic.y;
                to.SetFloat(yol::A01, from.Float(yol::kLinearA01));
                to.SetFloat(yol::A10, from.Float(yol::kLinearA10));
                to.SetFloat(yol::A00, from.Float(yol::kLinearA00));
            }
        } else if (region || count == 25) {
            block = fitted;
        }
    }
    // Each family copies only its own parameter size from the start of the fitted block; the bytes
    // past it stay zero.
    if (productId == yol::kStandardProductId && (region || count == 4 || count == 25)) {
        std::memcpy(block.bytes, fitted.bytes, sizeof(yol::StandardCalibParams));
    }
    if (yol::IsWin8ProductId(productId) && (region || count == 4 || count == 16)) {
        std::memcpy(block.bytes, fitted.bytes, sizeof(yol::Win8CalibParams));
    }
    return block;
}

void SendScreenAndDeviceConfig(YolDeviceHandle handle, std::uint16_t productId) {
    yol::DeviceConfig config{};
    GetDeviceConfig(handle, &config);
    yol::ScreenProperty screen{};
    // These two products get their screen property set from the primary display's size in pixels;
    // the rest have it read from the device. The configuration read first is written back after
    // either branch.
    if (productId == yol::kAlternateSerialProductId || productId == yol::kLegacyProductId) {
        screen.Width = static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN));
        screen.Height = static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN));
        SetScreenProperty(handle, screen, productId);
    } else {
        GetScreenProperty(handle, &screen);
    }
    SetDeviceConfig(handle, config);
}

}  // namespace

bool GenerateMapCode(std::span<std::int32_t> order, int orientation, int side) {
    // Nothing is written when the check fails, so the caller's span keeps its contents.
    if (side < 1 || order.size() < static_cast<std::size_t>(side * side) || orientation < 0 ||
        orientation > 3) {
        return false;
    }
    const int total = side * side;
    int k = 0;
    switch (orientation) {
        case 0:
            for (; k < total; ++k) {
                order[k] = k;
            }
            break;
        case 1:
            // Orientation 1 walks columns right to left, each from top to bottom: a 2 x 2 grid
            // gives 1, 3, 0, 2.
            for (int column = side - 1; column >= 0; --column) {
                for (int row = 0; row < side; ++row) {
                    order[k++] = column + row * side;
                }
            }
            break;
        case 2:
            // Orientation 2 reverses the grid: a 2 x 2 grid gives 3, 2, 1, 0.
            for (; k < total; ++k) {
                order[k] = total - 1 - k;
            }
            break;
        default:
            // Orientation 3 walks columns left to right, each from bottom to top: a 2 x 2 grid
            // gives 2, 0, 3, 1.
            for (int column = 0; column < side; ++column) {
                for (int row = side - 1; row >= 0; --row) {
                    order[k++] = column + row * side;
                }
            }
            break;
    }
    return true;
}

bool RecordPointOrder(std::span<std::int32_t> order, int orientation, std::uint32_t count,
                      std::uint16_t productId) {
    if (yol::IsWin8ProductId(productId) && count == kClusterPoints) {
        std::array<std::int32_t, 4> corners{};
        if (order.size() < kClusterPoints || !GenerateMapCode(corners, orientation, 2)) {
            return false;
        }
        for (int cluster = 0; cluster < 4; ++cluster) {
            for (int touch = 0; touch < 4; ++touch) {
                // Both the cluster and the touch within it are turned. With orientation 1 the
                // corners are 1, 3, 0, 2, so entry 0 becomes 1 * 4 + 1 = 5 and entry 1 becomes 1 *
                // 4 + 3 = 7.
                order[cluster * 4 + touch] = corners[cluster] * 4 + corners[touch];
            }
        }
        return true;
    }
    const int side = GridSide(count);
    return side != 0 && GenerateMapCode(order, orientation, side);
}

int RemapCalibration(YolDeviceHandle handle, yol::_CalibrationInfor& record,
                     std::uint32_t orientationWord, int rotation, bool recordOnly) {
    const std::uint32_t count = record.count;
    const auto recordProduct = static_cast<std::uint16_t>(record.ProductId);
    std::array<std::int32_t, yol::kCalibrationInforMaxPoints> order{};
    // A negative rotation is the same turn counted the other way: stored 1 and current 3 give -2,
    // taken as 2. Anything below -4 stays negative and fails in GenerateMapCode.
    if (rotation < 0) {
        rotation += 4;
    }
    std::array<std::int32_t, yol::kCalibrationInforMaxPoints> permutation{};
    // The low word of the orientation gives the point order the fit reads, and the rotation gives
    // the permutation of the stored touches. Both must fit the count before anything else happens.
    if (!RecordPointOrder(order, static_cast<int>(orientationWord & 0xFFFF), count,
                          recordProduct) ||
        !RecordPointOrder(permutation, rotation, count, recordProduct)) {
        OutputDebugStringA("Generate MapCode error.\n");
        return -1;
    }
    yol::_CalibrationInfor turned = record;
    // Only the touch points move: turned point i takes the stored touch at permutation[i], while
    // the screen points stay where the targets were shown.
    if (rotation != 0) {
        for (std::uint32_t i = 0; i < count; ++i) {
            turned.TouchPointX[i] = record.TouchPointX[permutation[i]];
            turned.TouchPointY[i] = record.TouchPointY[permutation[i]];
        }
    }
    // The whole word is stored, so UpdateCalibrationOrientation later reads the display
    // orientation back from its high word.
    turned.Orientation = orientationWord;

    // The fit runs before anything is written: a failed fit leaves record and device as they were.
    yol::_YOL_CALIB_PARAS fitted{};
    yol::_YOL_CALIB_PARAS block{};
    std::uint16_t productId = recordProduct;
    if (!recordOnly) {
        if (GetProductID_H(handle, &productId, 0) == 0) {
            OutputDebugStringA("Get ProductID failed.\n");
            return -1;
        }
        // The fit may rewrite its arrays: it works on copies.
        auto screenX = std::to_array(turned.ScreenPointX);
        auto screenY = std::to_array(turned.ScreenPointY);
        auto touchX = std::to_array(turned.TouchPointX);
        auto touchY = std::to_array(turned.TouchPointY);
        // The last argument marks a 25-point fit.
        if (GetCalibrateData(static_cast<std::int16_t>(productId), screenX.data(), screenY.data(),
                             touchX.data(), touchY.data(), static_cast<std::int32_t>(count),
                             order.data(), &fitted, count == 25 ? 1 : 0) == 0) {
            OutputDebugStringA("Calibration fit error.\n");
            return -1;
        }
        // A product and point count the block has no layout for would send zeros in place of
        // the device's calibration.
        block = BlockToSend(productId, turned, fitted);
        if (std::all_of(std::begin(block.bytes), std::end(block.bytes),
                        [](std::uint8_t byte) { return byte == 0; })) {
            OutputDebugStringA("Calibration fit error.\n");
            return -1;
        }
    }
    // The record changes before the save; a failed save is only logged, and the parameters are
    // still sent.
    record = turned;
    if (Yol_SGCalibrationInformation(yol::core::kCalibrationInforKey, &record, 1) != 0) {
        OutputDebugStringA("save calibration information error.\n");
    }
    if (recordOnly) {
        return 0;
    }
    // Parameters are sent before the screen property and device configuration.
    SetCalibPara(handle, block);
    SendScreenAndDeviceConfig(handle, productId);
    return 0;
}

void UpdateCalibrationOrientation(const SettingsTarget& target, int oldMode, int newMode) {
    yol::_CalibrationInfor record{};
    if (Yol_SGCalibrationInformation(yol::core::kCalibrationInforKey, &record, 0) != 0) {
        OutputDebugStringA("Get calibration information error.\n");
        return;
    }
    // A record that cannot be read, or one for another product, is left alone.
    if (record.ProductId != target.productId) {
        OutputDebugStringA("product id different.\n");
        return;
    }
    YolDeviceHandle handle = nullptr;
    if (Yol_OpenTouchScreen(target.path.c_str(), &handle) == 0 || handle == nullptr ||
        handle == INVALID_HANDLE_VALUE) {
        OutputDebugStringA("open touchscreen handle error.\n");
        return;
    }
    // Only orientations 0..3 lead to a remap, and the handle is closed on every path once it has
    // opened.
    const std::int32_t current = Yol_GetDisplayOrientation();
    const auto stored = static_cast<std::int32_t>(record.Orientation >> 16);
    if (current >= 0 && current <= 3) {
        const auto word = static_cast<std::uint32_t>(current);
        if (current != stored) {
            // On a turn, the low word carries the display orientation only in touch mode; click
            // modes leave it 0. Example: current 1, stored 0, touch mode gives 0x00010001 with
            // rotation -1, taken as 3.
            const std::uint32_t orientation =
                newMode == kModeTouch ? word | word << 16 : word << 16;
            RemapCalibration(handle, record, orientation, stored - current, false);
        } else if (current != 0) {
            if (newMode == kModeTouch) {
                RemapCalibration(handle, record, word | word << 16, 0, false);
            } else if (oldMode == kModeTouch) {
                RemapCalibration(handle, record, word << 16, 0, false);
            }
        }
    }
    Yol_CloseTouchScreen(handle);
}

}  // namespace panelshared
