// The helpers library shared by the control panels and the calibration window: display
// orientations, the Windows version, a time-stamp text, the serial driver's parameters, and one
// calibration record kept in a volatile registry key. Every call opens and closes what it uses.
#pragma once

#include <cstdint>

#include "corelib/calibration_infor.h"
#include "platform/core/win32_base.h"

#define YOL_CORE_API __attribute__((visibility("default")))

extern "C" {

// "time: YYYY-MM-DD hh:mm:ss:ms" of the local time. Returns the characters written, or -1 when the
// buffer is null or too small for the text and its terminator (an empty text is left then).
YOL_CORE_API std::int32_t GetCurrentTimeString(char* buffer, std::int32_t size);

// Orientation 0..3 of the primary display, or -1 when its settings cannot be read.
YOL_CORE_API std::int32_t Yol_GetDisplayOrientation();

// Stores the orientation of each display device, by enumeration index, until the first index
// with no device or unreadable settings; returns the entries written. The array must hold one
// entry per display device.
YOL_CORE_API std::int32_t Yol_GetMultiDisplayOrientation(std::int32_t* orientations);

// Reads one REG_DWORD of the serial driver's parameters. Leaves *value untouched when the
// driver's key is missing, else sets it to the value, or 0 when it is missing or not a REG_DWORD.
YOL_CORE_API void Yol_GetSerialParameter(const char* valueName, std::uint32_t* value);

// For the serial product ids 0x82 and 0x83, the low byte of the serial driver's SCREENTYPE
// (1: a single-point screen; 0 when missing); 0xFF for every other product id.
YOL_CORE_API std::uint8_t Yol_IsSerialSinglePoint(std::uint16_t productId);

// Writes (write != 0) or reads one REG_DWORD under HKLM\subKey, creating the key volatile when
// missing. Returns the Windows error code (0 on success); a value read that is not a REG_DWORD
// gives 0 and ERROR_INVALID_DATA.
YOL_CORE_API std::uint32_t Yol_GetSetSvcRegValue(const char* subKey, const char* valueName,
                                                 std::int32_t write, std::uint32_t* value);

// Stores (write != 0) or reads one calibration record under HKLM\subKey, value by value.
// Returns the Windows error code of the last step (0 on success). A count above 64, in the
// record or in the registry, is refused with ERROR_INVALID_DATA.
YOL_CORE_API std::int32_t Yol_SGCalibrationInformation(const char* subKey,
                                                       yol::_CalibrationInfor* info,
                                                       std::int32_t write);

// Major and minor version only (dwOSVersionInfoSize 0) when the system reports its version
// numbers directly; else the full record of GetVersionExA; all zero when neither works.
YOL_CORE_API platform::win32::OSVERSIONINFOA Yol_GetWindowsVersion();

}  // extern "C"

namespace yol::core {

// The key the calibration record lives in.
inline constexpr const char* kCalibrationInforKey =
    "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\Parameters\\DriverParameters\\CalbrateInfor";
inline constexpr const char* kSerialParametersKey =
    "SYSTEM\\CurrentControlSet\\Services\\YolSer\\Parameters\\DriverParameters";

}  // namespace yol::core
