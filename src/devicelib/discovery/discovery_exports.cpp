#include "devicelib/discovery/discovery_exports.h"

#include <array>
#include <memory>

#include "devicelib/discovery/access_mask.h"
#include "devicelib/discovery/command_probe.h"
#include "devicelib/discovery/device_path.h"
#include "devicelib/discovery/hid_report_ids.h"
#include "devicelib/discovery/interface_walk.h"
#include "devicelib/discovery/report_id_choice.h"
#include "devicelib/discovery/unique_device_handle.h"
#include "devicelib/transport/debug_line.h"
#include "platform/core/win32_base.h"

namespace devicelib {
namespace {

constexpr std::uint8_t kCalibrationReportId = 0x36;

// The library's own 64 path buffers for a listing pass, with the pointer array callers take.
struct PathList {
    std::array<std::array<char, kDevicePathBufferSize>, kMaxListedPaths> buffers{};
    std::array<char*, kMaxListedPaths> pointers{};
    PathList() {
        for (std::size_t i = 0; i < kMaxListedPaths; ++i) {
            pointers[i] = buffers[i].data();
        }
    }
};

// The command report id of a probe for Yol_EnumTouchScreen and its kin, with its line.
std::uint8_t CommandReportIdByProbe() {
    const ReportIdChoice choice = ChooseReportId(ProbeCommandReportId(), 0xAA);
    WriteDebugLine(choice.debugLine);
    return choice.reportId;
}

}  // namespace
}  // namespace devicelib

using namespace devicelib;

std::int32_t EnumDevice_HID_Update(char** paths, std::uint32_t* count) {
    if (paths == nullptr || count == nullptr) {
        return 0;
    }
    *count = 0;
    std::uint32_t listed = 0;
    WalkSupportedCollections(
        DesiredAccessFor(false), [&](const char* path, UniqueDeviceHandle&, DeviceIdentity) {
            if (paths[listed] == nullptr) {
                return WalkStep::Stop;
            }
            CopyPathToEntry(path, paths[listed]);
            ++listed;
            return listed < kMaxListedPaths ? WalkStep::Continue : WalkStep::Stop;
        });
    *count = listed;
    return listed > 0 ? 1 : 0;
}

std::int32_t EnumDevice_HID(char** paths, std::uint32_t* count, std::uint8_t reportId) {
    if (paths == nullptr || count == nullptr) {
        return 0;
    }
    *count = 0;
    const auto working = std::make_unique<PathList>();
    std::uint32_t candidates = 0;
    if (!EnumDevice_HID_Update(working->pointers.data(), &candidates)) {
        return 0;
    }
    std::uint32_t listed = 0;
    for (std::uint32_t i = 0; i < candidates && paths[listed] != nullptr; ++i) {
        const char* path = working->pointers[i];
        UniqueDeviceHandle handle = OpenCollection(path, DesiredAccessFor(false));
        if (!handle.Valid()) {
            continue;
        }
        if (HidDeviceHasReportId(handle.Get(), reportId, nullptr)) {
            CopyPathToEntry(path, paths[listed]);
            if (++listed == kMaxListedPaths) {
                break;
            }
        }
    }
    *count = listed;
    return listed > 0 ? 1 : 0;
}

std::int32_t OpenDevice_HID(const char* path, YolDeviceHandle* handle, std::uint8_t readWrite) {
    if (handle == nullptr) {
        return 0;
    }
    *handle = UniqueDeviceHandle::Invalid();
    if (path == nullptr) {
        return 0;
    }
    UniqueDeviceHandle opened = OpenCollection(path, DesiredAccessFor(readWrite != 0));
    if (!opened.Valid()) {
        return 0;
    }
    *handle = opened.Release();
    return 1;
}

YolDeviceHandle GetDesHandle(std::uint32_t* inputLength, std::uint8_t reportId,
                             std::uint8_t readWrite) {
    std::uint32_t length = 0;
    if (inputLength != nullptr) {
        *inputLength = 0;
    }
    UniqueDeviceHandle found;
    WalkSupportedCollections(DesiredAccessFor(readWrite != 0),
                             [&](const char*, UniqueDeviceHandle& handle, DeviceIdentity) {
                                 if (!HidDeviceHasReportId(handle.Get(), reportId, &length)) {
                                     return WalkStep::Continue;
                                 }
                                 found = std::move(handle);
                                 return WalkStep::Stop;
                             });
    if (found.Valid() && inputLength != nullptr) {
        *inputLength = length;
    }
    return found.Release();
}

YolDeviceHandle OpenHidDeviceByReportId(std::uint32_t* inputLength, std::uint8_t wanted,
                                        std::uint8_t readWrite) {
    return GetDesHandle(inputLength, GetReportIDWithDes(wanted), readWrite);
}

YolDeviceHandle OpenHidDeviceByDevicePath(const char* devicePath, std::uint32_t* inputLength) {
    const ReportIdChoice choice = ChooseReportId(ProbeCommandReportId(), kCalibrationReportId);
    WriteDebugLine(choice.debugLine);
    if (devicePath == nullptr) {
        return UniqueDeviceHandle::Invalid();
    }
    UniqueDeviceHandle found;
    std::uint32_t length = 0;
    WalkSupportedCollections(
        ReadWriteAccess(), [&](const char* path, UniqueDeviceHandle& handle, DeviceIdentity) {
            std::uint32_t collectionInput = 0;
            if (!CompareDevicePath(devicePath, path) ||
                !HidDeviceHasReportId(handle.Get(), choice.reportId, &collectionInput) ||
                collectionInput < 1) {
                return WalkStep::Continue;
            }
            length = collectionInput;
            found = std::move(handle);
            return WalkStep::Stop;
        });
    if (!found.Valid()) {
        return UniqueDeviceHandle::Invalid();
    }
    WriteDebugLine("OpenHidDeviceByDevicePath...Find it.\n");
    if (inputLength != nullptr) {
        *inputLength = length;
    }
    return found.Release();
}

std::int32_t Yol_Device_EnumDevice(char** paths, std::uint32_t* count, std::uint8_t wanted) {
    return EnumDevice_HID(paths, count, GetReportIDWithDes(wanted));
}

std::int32_t Yol_Device_EnumDevice_Update(char** paths, std::uint32_t* count) {
    return EnumDevice_HID_Update(paths, count);
}

std::int32_t Yol_Device_OpenDevice(const char* path, YolDeviceHandle* handle,
                                   std::uint8_t readWrite) {
    return OpenDevice_HID(path, handle, readWrite);
}

std::int32_t Yol_EnumTouchScreen(char** paths, std::uint32_t* count) {
    return EnumDevice_HID(paths, count, CommandReportIdByProbe());
}

std::int32_t Yol_GetTouchScreenInformation(YolDeviceHandle* handles, std::uint8_t* count) {
    if (handles == nullptr || count == nullptr) {
        return 0;
    }
    *count = 0;
    const auto list = std::make_unique<PathList>();
    std::uint32_t listed = 0;
    const std::int32_t result = Yol_EnumTouchScreen(list->pointers.data(), &listed);
    for (std::uint32_t i = 0; i < listed; ++i) {
        // An entry whose open failed holds INVALID_HANDLE_VALUE and still counts.
        OpenDevice_HID(list->pointers[i], &handles[i], 0);
    }
    *count = static_cast<std::uint8_t>(listed);
    return result;
}

std::int32_t Yol_GetTouchScreenInformationEx(YolDeviceHandle* handles, std::uint8_t* count) {
    return Yol_GetTouchScreenInformation(handles, count);
}

std::uint32_t Yol_GetTouchScreenCount() {
    std::array<YolDeviceHandle, kMaxListedPaths> handles{};
    std::uint8_t count = 0;
    const std::int32_t result = Yol_GetTouchScreenInformation(handles.data(), &count);
    for (std::uint8_t i = 0; i < count; ++i) {
        UniqueDeviceHandle owned(handles[i]);
    }
    return result ? count : 0;
}

std::int32_t Yol_OpenTouchScreen(const char* path, YolDeviceHandle* handle) {
    return OpenDevice_HID(path, handle, 0);
}

std::int32_t Yol_CloseTouchScreen(YolDeviceHandle handle) {
    return platform::win32::CloseHandle(handle) ? 1 : 0;
}

std::int32_t Yol_Device_CloseDevice(YolDeviceHandle handle) {
    return Yol_CloseTouchScreen(handle);
}

std::int32_t CloseDevice_HID(YolDeviceHandle handle) {
    return Yol_CloseTouchScreen(handle);
}
