#include "devicelib/discovery/unique_device_handle.h"

#include "devicelib/transport/debug_line.h"
#include "platform/core/win32_base.h"
#include "platform/hid/win32_hid.h"

namespace devicelib {
namespace {
constexpr std::size_t kCreateFileLineBufferSize = 256;
}

void* UniqueDeviceHandle::Invalid() {
    return platform::win32::INVALID_HANDLE_VALUE;
}

void UniqueDeviceHandle::Reset() {
    if (Valid()) {
        platform::win32::CloseHandle(handle_);
    }
    handle_ = Invalid();
}

UniqueDeviceHandle OpenCollection(const char* path, unsigned access) {
    using namespace platform::win32;
    HANDLE handle = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        WriteDebugLineBounded(kCreateFileLineBufferSize,
                              "CreateFile error -- path = %s dwDesiredAccess = 0X%08X ErrorCode "
                              "= 0X%08X\n",
                              path, access, static_cast<unsigned>(GetLastError()));
        return UniqueDeviceHandle();
    }
    return UniqueDeviceHandle(handle);
}

}  // namespace devicelib
