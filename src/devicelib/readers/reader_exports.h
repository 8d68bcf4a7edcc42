// Data a touchscreen sends on its own, handed to callers through callbacks on reader threads,
// and touchscreen arrival and removal through a hidden window on the registering thread. Results
// are 1 for true and 0 for false; handles are the caller's, opened for overlapped reads.
#pragma once

#include <cstdint>

#include "devicelib/export.h"
#include "platform/core/win32_types.h"
#include "yol/reports.h"

using YolReaderHandle = void*;
using YolWindowHandle = platform::win32::HWND;

extern "C" {
// Called on the reader thread with one touch record, valid during the call.
using TouchRecordCallback = void (*)(yol::TouchRecord* record);
// Called on the debug reader's thread with the 2048-byte buffer of one read.
using DebugDataCallback = void (*)(std::uint8_t* buffer);
// Called on an IR debug slot's thread with the slot's context, its 2048-byte read buffer and the
// number of bytes read.
using IRDebugCallback = void (*)(void* context, std::uint8_t* buffer, std::uint32_t bytesRead);
// Called on the registering thread while it takes its messages: 0x8000 (arrival) or 0x8004
// (removal complete) and the system's device broadcast record. The result is ignored.
using DeviceNotifyCallback = std::int32_t (*)(std::uint32_t event, void* broadcast);
// Called by the firmware updaters with the bytes done and the bytes in all.
using UpdaterProgressCallback = void (*)(std::uint32_t done, std::uint32_t total);
}

YOLLIB_API std::int32_t Yol_RegisterCalibDataCallback(YolReaderHandle handle,
                                                      TouchRecordCallback callback);
YOLLIB_API std::int32_t Yol_UnRegisterCalibDataCallback();
YOLLIB_API std::int32_t Yol_RegisterDebugCallback(YolReaderHandle handle,
                                                  DebugDataCallback callback);
YOLLIB_API std::int32_t Yol_UnRegisterDebugCallback();
// slot 0..10; read length 1..2048.
YOLLIB_API std::int32_t IR_RegisterDebugCallback(YolReaderHandle handle, IRDebugCallback callback,
                                                 std::uint32_t readLength, void* context,
                                                 std::int32_t slot);
YOLLIB_API std::int32_t IR_UnRegisterDebugCallback(std::int32_t slot);
// slot 0..63.
YOLLIB_API std::int32_t Yol_RegisterTouchDataCallback(YolReaderHandle handle,
                                                      TouchRecordCallback callback,
                                                      std::int32_t slot);
YOLLIB_API std::int32_t Yol_UnRegisterTouchDataCallback(std::int32_t slot);
YOLLIB_API std::int32_t Yol_RegisterDeviceNotifyCallback(DeviceNotifyCallback callback);
YOLLIB_API std::int32_t Yol_UnRegisterDeviceNotifyCallback();
// Posts WM_BUTTON_INDEX (0x9C43) to the window for each whiteboard key the touchscreen's fifth
// collection reports. One reader per process: later calls only retarget it.
YOLLIB_API std::int32_t Yol_GetButtonIndex(YolWindowHandle window);
