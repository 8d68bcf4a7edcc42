#include "platform/hid/win32_hid.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/hid/device_file.h"
#include "platform/hid/device_info_set.h"
#include "platform/hid/hid_caps.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/hid_file.h"
#include "platform/pnp/pnp_manager.h"

namespace platform::win32 {

namespace {

constexpr GUID kHidGuid = {
    0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr std::uint16_t kEnglishUs = 0x0409;

struct DeviceInfoSet {
    GUID guid;
    std::vector<std::string> paths;
};

std::string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

template <class T>
std::shared_ptr<T> Lookup(HANDLE handle) {
    Machine* machine = TryThisMachine();
    if (machine == nullptr || handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return machine->Handles().Get<T>(reinterpret_cast<std::uintptr_t>(handle));
}

std::shared_ptr<hid::HidFile> FileOf(HANDLE handle) {
    auto file = Lookup<hid::HidFile>(handle);
    if (!file)
        SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

BOOLEAN Result(kernel::NTSTATUS status) {
    SetLastError(ErrorFromStatus(status));
    return kernel::NT_SUCCESS(status) ? 1 : 0;
}

// Runs a request on the HID device behind an open collection file; once the device is gone the
// request fails as not connected.
template <class Request>
BOOLEAN OnDevice(HANDLE handle, Request request) {
    auto file = FileOf(handle);
    if (!file)
        return 0;
    auto hid = file->Collection()->Device();
    if (!hid)
        return Result(kernel::STATUS_DEVICE_NOT_CONNECTED);
    return Result(request(*hid, *file->Collection()));
}

BOOLEAN GetStringById(HANDLE device, std::uint16_t id, PVOID buffer, ULONG length) {
    return OnDevice(device, [&](auto& hid, auto&) {
        return hid.GetString(id, kEnglishUs, buffer, length, nullptr);
    });
}

HIDP_PREPARSED_DATA* Valid(PHIDP_PREPARSED_DATA p) {
    return p != nullptr && p->magic == HIDP_PREPARSED_DATA::kMagic ? p : nullptr;
}

template <class Caps>
NTSTATUS CopyCaps(const std::vector<Caps>& all, USAGE usagePage, USHORT linkCollection, USAGE usage,
                  Caps* out, USHORT* length) {
    if (length == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    const USHORT room = out != nullptr ? *length : 0;
    USHORT matched = 0;
    USHORT copied = 0;
    for (const Caps& c : all) {
        if (usagePage != 0 && c.UsagePage != usagePage)
            continue;
        if (linkCollection != 0 && c.LinkCollection != linkCollection)
            continue;
        if (usage != 0) {
            const bool hit = c.IsRange ? (usage >= c.Range.UsageMin && usage <= c.Range.UsageMax)
                                       : c.NotRange.Usage == usage;
            if (!hit)
                continue;
        }
        ++matched;
        if (copied < room)
            out[copied++] = c;
    }
    *length = copied;
    if (matched == 0)
        return HIDP_STATUS_USAGE_NOT_FOUND;
    return matched > copied ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

}  // namespace

DWORD ErrorFromStatus(kernel::NTSTATUS status) {
    switch (status) {
        case kernel::STATUS_SUCCESS:
            return ERROR_SUCCESS;
        case kernel::STATUS_ACCESS_DENIED:
            return ERROR_ACCESS_DENIED;
        case kernel::STATUS_INVALID_BUFFER_SIZE:
            return ERROR_INVALID_USER_BUFFER;
        case kernel::STATUS_BUFFER_TOO_SMALL:
            return ERROR_INSUFFICIENT_BUFFER;
        case kernel::STATUS_INVALID_PARAMETER:
            return ERROR_INVALID_PARAMETER;
        case kernel::STATUS_DEVICE_NOT_CONNECTED:
        case kernel::STATUS_NO_SUCH_DEVICE:
        case kernel::STATUS_DELETE_PENDING:
            return ERROR_DEVICE_NOT_CONNECTED;
        case kernel::STATUS_CANCELLED:
            return ERROR_OPERATION_ABORTED;
        case kernel::STATUS_NOT_SUPPORTED:
            return ERROR_NOT_SUPPORTED;
        case kernel::STATUS_INVALID_DEVICE_REQUEST:
            return ERROR_INVALID_FUNCTION;
        case kernel::STATUS_IO_TIMEOUT:
            return ERROR_SEM_TIMEOUT;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// --- Device setup --------------------------------------------------------------------------

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR, HWND, DWORD flags) {
    if (!(flags & DIGCF_DEVICEINTERFACE))
        return OpenClassDeviceSet(classGuid, flags);
    if (classGuid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    Machine& machine = ThisMachine();
    auto set = std::make_shared<DeviceInfoSet>();
    set->guid = *classGuid;
    for (const auto& info : machine.Component<pnp::PnpManager>().Interfaces(GuidText(*classGuid)))
        set->paths.push_back(info.path);
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HDEVINFO>(machine.Handles().Insert(std::move(set)));
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA, const GUID*, DWORD index,
                                 PSP_DEVICE_INTERFACE_DATA data) {
    auto set = Lookup<DeviceInfoSet>(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (data == nullptr || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (index >= set->paths.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = set->guid;
    data->Flags = 1;  // SPINT_ACTIVE
    data->Reserved = index;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                      LPDWORD requiredSize, PSP_DEVINFO_DATA) {
    auto set = Lookup<DeviceInfoSet>(handle);
    if (!set || data == nullptr || data->Reserved >= set->paths.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string& path = set->paths[data->Reserved];
    const DWORD needed = static_cast<DWORD>(
        offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    if (requiredSize != nullptr)
        *requiredSize = needed;
    if (detail == nullptr || detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
    if (!Lookup<DeviceInfoSet>(handle) && !IsClassDeviceSet(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(handle);
}

// --- Files ---------------------------------------------------------------------------------

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
    if (IsDrivePath(path)) {
        return CreateDiskFileA(path, access, disposition);
    }
    if (path == nullptr || disposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    Machine& machine = ThisMachine();
    auto* hidClass = machine.FindComponent<hid::HidClass>();
    auto collection = hidClass != nullptr ? hidClass->FindCollection(path) : nullptr;
    if (!collection || collection->IsGone())
        return OpenDeviceInterfaceFile(path, access);
    if (hidClass->OpensRefused()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<hid::HidFile>(
        collection, access, (flags & FILE_FLAG_OVERLAPPED) != 0, machine.Clock());
    if (file->CanRead())
        collection->AddReader(file);
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(machine.Handles().Insert(std::move(file)));
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD length, LPDWORD read, LPOVERLAPPED overlapped) {
    if (IsDiskFileHandle(handle))
        return ReadDiskFile(handle, buffer, length, read);
    if (read != nullptr)
        *read = 0;
    auto file = FileOf(handle);
    if (!file)
        return FALSE;
    if (file->IsOverlapped() && overlapped == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<Event> event;
    if (overlapped != nullptr && overlapped->hEvent != nullptr) {
        event = std::dynamic_pointer_cast<Event>(ThisMachine().Handles().GetWaitable(
            reinterpret_cast<std::uintptr_t>(overlapped->hEvent)));
        if (!event) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    DWORD bytes = 0;
    const kernel::NTSTATUS status =
        file->Read(static_cast<std::uint8_t*>(buffer), length,
                   file->IsOverlapped() ? overlapped : nullptr, std::move(event), &bytes);
    if (status == kernel::STATUS_PENDING) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    if (read != nullptr)
        *read = bytes;
    return Result(status);
}

BOOL GetOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
    if (transferred != nullptr)
        *transferred = 0;
    if (overlapped == nullptr || !FileOf(handle)) {
        if (overlapped == nullptr)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto state = [overlapped] {
        return static_cast<kernel::NTSTATUS>(static_cast<std::uint32_t>(
            std::atomic_ref<ULONG_PTR>(overlapped->Internal).load(std::memory_order_acquire)));
    };
    if (state() == kernel::STATUS_PENDING) {
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        if (overlapped->hEvent == nullptr ||
            WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (transferred != nullptr)
        *transferred =
            static_cast<DWORD>(std::atomic_ref<ULONG_PTR>(overlapped->InternalHigh).load());
    return Result(state());
}

BOOL CancelIo(HANDLE handle) {
    auto file = FileOf(handle);
    if (!file)
        return FALSE;
    file->CompletePending(kernel::STATUS_CANCELLED);
    return TRUE;
}

// --- HID -----------------------------------------------------------------------------------

void HidD_GetHidGuid(LPGUID guid) {
    if (guid != nullptr)
        *guid = kHidGuid;
}

BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
    auto file = FileOf(device);
    if (!file || attributes == nullptr)
        return 0;
    if (file->Collection()->IsGone())
        return Result(kernel::STATUS_DEVICE_NOT_CONNECTED);
    const hid::HidAttributes& a = file->Collection()->Attributes();
    attributes->Size = sizeof(HIDD_ATTRIBUTES);
    attributes->VendorID = a.vendorId;
    attributes->ProductID = a.productId;
    attributes->VersionNumber = a.versionNumber;
    return 1;
}

BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsed) {
    auto file = FileOf(device);
    if (!file || preparsed == nullptr)
        return 0;
    *preparsed = new HIDP_PREPARSED_DATA(hid::BuildPreparsedData(file->Collection()->Info()));
    return 1;
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsed) {
    if (Valid(preparsed) == nullptr)
        return 0;
    preparsed->magic = 0;
    delete preparsed;
    return 1;
}

BOOLEAN HidD_GetFeature(HANDLE device, PVOID buffer, ULONG length) {
    return OnDevice(device, [&](auto& hid, auto& collection) {
        return hid.GetFeature(collection, static_cast<std::uint8_t*>(buffer), length);
    });
}

BOOLEAN HidD_SetFeature(HANDLE device, PVOID buffer, ULONG length) {
    return OnDevice(device, [&](auto& hid, auto& collection) {
        return hid.SetFeature(collection, static_cast<std::uint8_t*>(buffer), length);
    });
}

BOOLEAN HidD_GetManufacturerString(HANDLE device, PVOID buffer, ULONG length) {
    return GetStringById(device, 14, buffer, length);
}

BOOLEAN HidD_GetProductString(HANDLE device, PVOID buffer, ULONG length) {
    return GetStringById(device, 15, buffer, length);
}

BOOLEAN HidD_GetSerialNumberString(HANDLE device, PVOID buffer, ULONG length) {
    return GetStringById(device, 16, buffer, length);
}

BOOLEAN HidD_GetIndexedString(HANDLE device, ULONG index, PVOID buffer, ULONG length) {
    if (index > 0xFFFF)
        return Result(kernel::STATUS_INVALID_PARAMETER);
    return GetStringById(device, static_cast<std::uint16_t>(index), buffer, length);
}

BOOLEAN HidD_SetNumInputBuffers(HANDLE device, ULONG count) {
    auto file = FileOf(device);
    if (!file)
        return 0;
    return Result(file->SetInputBuffers(count) ? kernel::STATUS_SUCCESS
                                               : kernel::STATUS_INVALID_PARAMETER);
}

BOOLEAN HidD_GetNumInputBuffers(HANDLE device, ULONG* count) {
    auto file = FileOf(device);
    if (!file || count == nullptr)
        return 0;
    *count = file->InputBuffers();
    return 1;
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsed, PHIDP_CAPS caps) {
    if (Valid(preparsed) == nullptr || caps == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *caps = preparsed->caps;
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetSpecificButtonCaps(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                    USAGE usage, PHIDP_BUTTON_CAPS caps, USHORT* length,
                                    PHIDP_PREPARSED_DATA preparsed) {
    if (Valid(preparsed) == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (type < HidP_Input || type > HidP_Feature)
        return HIDP_STATUS_INVALID_REPORT_TYPE;
    return CopyCaps(preparsed->buttons[type], usagePage, linkCollection, usage, caps, length);
}

NTSTATUS HidP_GetSpecificValueCaps(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                   USAGE usage, PHIDP_VALUE_CAPS caps, USHORT* length,
                                   PHIDP_PREPARSED_DATA preparsed) {
    if (Valid(preparsed) == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (type < HidP_Input || type > HidP_Feature)
        return HIDP_STATUS_INVALID_REPORT_TYPE;
    return CopyCaps(preparsed->values[type], usagePage, linkCollection, usage, caps, length);
}

NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, PHIDP_BUTTON_CAPS caps, USHORT* length,
                            PHIDP_PREPARSED_DATA preparsed) {
    return HidP_GetSpecificButtonCaps(type, 0, 0, 0, caps, length, preparsed);
}

NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS caps, USHORT* length,
                           PHIDP_PREPARSED_DATA preparsed) {
    return HidP_GetSpecificValueCaps(type, 0, 0, 0, caps, length, preparsed);
}

}  // namespace platform::win32
