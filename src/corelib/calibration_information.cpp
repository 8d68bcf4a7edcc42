#include <cstdio>
#include <cstring>

#include "corelib/debug_line.h"
#include "corelib/yol_lib_core.h"
#include "platform/core/win32_registry.h"

using namespace platform::win32;
using yol::_CalibrationInfor;
using yol::kCalibrationInforMaxPoints;

namespace {

// The head fields in the order they are stored; each is a u32 at its offset in the record.
struct HeadField {
    const char* name;
    std::size_t offset;
};
constexpr HeadField kHeadFields[] = {
    {"ProductId", offsetof(_CalibrationInfor, ProductId)},
    {"nRetionCalib", offsetof(_CalibrationInfor, nRetionCalib)},
    {"Orientation", offsetof(_CalibrationInfor, Orientation)},
    {"width", offsetof(_CalibrationInfor, width)},
    {"height", offsetof(_CalibrationInfor, height)},
    {"cxScreen", offsetof(_CalibrationInfor, cxScreen)},
    {"cyScreen", offsetof(_CalibrationInfor, cyScreen)},
    {"left", offsetof(_CalibrationInfor, left)},
    {"top", offsetof(_CalibrationInfor, top)},
    {"right", offsetof(_CalibrationInfor, right)},
    {"bottom", offsetof(_CalibrationInfor, bottom)},
    {"count", offsetof(_CalibrationInfor, count)},
};

struct PointArray {
    const char* format;
    std::size_t offset;
};
constexpr PointArray kPointArrays[] = {
    {"TouchPoint%u_X", offsetof(_CalibrationInfor, TouchPointX)},
    {"TouchPoint%u_Y", offsetof(_CalibrationInfor, TouchPointY)},
    {"ScreenPoint%u_X", offsetof(_CalibrationInfor, ScreenPointX)},
    {"ScreenPoint%u_Y", offsetof(_CalibrationInfor, ScreenPointY)},
};

// One value in or out of the 4 bytes at an offset of the (byte-packed) record.
std::uint32_t Exchange(const char* subKey, const char* name, bool write, _CalibrationInfor& info,
                       std::size_t offset) {
    auto* field = reinterpret_cast<std::uint8_t*>(&info) + offset;
    std::uint32_t value = 0;
    if (write) {
        std::memcpy(&value, field, sizeof(value));
    }
    const std::uint32_t result = Yol_GetSetSvcRegValue(subKey, name, write ? 1 : 0, &value);
    if (!write) {
        std::memcpy(field, &value, sizeof(value));
    }
    return result;
}

std::uint32_t ExchangeRecord(const char* subKey, _CalibrationInfor& info, bool write) {
    if (write && info.count > kCalibrationInforMaxPoints) {
        return ERROR_INVALID_DATA;  // refused before the stored record is touched
    }
    if (write) {
        // Removes the point values of an earlier, longer record.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, subKey);
    }
    for (const HeadField& head : kHeadFields) {
        if (const std::uint32_t result = Exchange(subKey, head.name, write, info, head.offset)) {
            return result;
        }
    }
    if (info.count > kCalibrationInforMaxPoints) {
        info.count = 0;  // nobody may walk past the arrays
        return ERROR_INVALID_DATA;
    }
    for (std::uint32_t i = 0; i < info.count; ++i) {
        for (const PointArray& array : kPointArrays) {
            char name[32];
            std::snprintf(name, sizeof(name), array.format, i);
            const std::size_t offset = array.offset + i * sizeof(std::int32_t);
            if (const std::uint32_t result = Exchange(subKey, name, write, info, offset)) {
                return result;
            }
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::int32_t Yol_SGCalibrationInformation(const char* subKey, _CalibrationInfor* info,
                                          std::int32_t write) {
    std::uint32_t result = ERROR_INVALID_PARAMETER;
    if (subKey != nullptr && info != nullptr) {
        result = ExchangeRecord(subKey, *info, write != 0);
    }
    if (result != ERROR_SUCCESS) {
        yol::core::DebugLine("process information error.\n");
    }
    return static_cast<std::int32_t>(result);
}
