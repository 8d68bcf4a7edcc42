#include "devicelib/transport/device_exchange_lock.h"

#include <cstdio>

#include "platform/core/win32_base.h"
#include "platform/hid/win32_hid.h"

namespace devicelib {

namespace win32 = platform::win32;

namespace {

void NameLock(const void* handle, char (&name)[64]) {
    win32::HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (win32::HidD_GetAttributes(const_cast<void*>(handle), &attributes)) {
        std::snprintf(name, sizeof name, "YolLib.DeviceExchange.%04X.%04X", attributes.VendorID,
                      attributes.ProductID);
    } else {
        std::snprintf(name, sizeof name, "YolLib.DeviceExchange.%p", handle);
    }
}

}  // namespace

// The lock is the library's own business: the caller's last error stays as the exchange left it.
DeviceExchangeLock::DeviceExchangeLock(const void* handle) {
    const win32::DWORD lastError = win32::GetLastError();
    char name[64];
    NameLock(handle, name);
    mutex_ = win32::CreateMutexA(nullptr, win32::FALSE, name);
    if (mutex_ != nullptr) {
        const win32::DWORD wait = win32::WaitForSingleObject(mutex_, win32::INFINITE);
        held_ = wait == win32::WAIT_OBJECT_0 || wait == win32::WAIT_ABANDONED;
    }
    win32::SetLastError(lastError);
}

DeviceExchangeLock::~DeviceExchangeLock() {
    if (mutex_ == nullptr) {
        return;
    }
    const win32::DWORD lastError = win32::GetLastError();
    if (held_) {
        win32::ReleaseMutex(mutex_);
    }
    win32::CloseHandle(mutex_);
    win32::SetLastError(lastError);
}

}  // namespace devicelib
