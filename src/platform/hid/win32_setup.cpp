/*
 * Serves the device-list half of device setup from the machine's Plug and Play manager.
 * OpenClassDeviceSet copies each matching device node into a ClassDeviceSet kept in the machine's
 * handle table, and every SetupDi call finds that set again from its handle through SetOf. A
 * device is named by its index in the set: SetupDiEnumDeviceInfo stores the index in
 * SP_DEVINFO_DATA.Reserved and DeviceOf reads it back, so a struct filled from one set names
 * whatever device has that index in another. A property change takes two calls:
 * SetupDiSetClassInstallParamsA stores the request on the device, and SetupDiCallClassInstaller
 * carries it out through the DeviceSetup component. The set is a copy taken at open time, while
 * CM_Get_DevNode_Status reads live node state.
 */
#include "platform/hid/win32_setup.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/hid/device_info_set.h"
#include "platform/pnp/device_setup.h"
#include "platform/pnp/pnp_manager.h"

namespace platform::win32 {

namespace {

using hid::ClassDeviceSet;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Compares all 16 bytes at once; GUID's four fields hold no padding, so byte equality is field
// equality.
bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// The handle value is the key that Handles().Insert returned in OpenClassDeviceSet; callers treat
// a null result as ERROR_INVALID_HANDLE, and the returned shared_ptr keeps the set alive for the
// rest of the call.
std::shared_ptr<ClassDeviceSet> SetOf(HDEVINFO handle) {
    return ThisMachine().Handles().Get<ClassDeviceSet>(reinterpret_cast<std::uintptr_t>(handle));
}

// The device a caller's SP_DEVINFO_DATA names in the set; null with the error set.
ClassDeviceSet::Device* DeviceOf(ClassDeviceSet& set, PSP_DEVINFO_DATA data) {
    // cbSize must equal the struct's size exactly, so a struct the caller never initialized is
    // refused before Reserved is read.
    if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return nullptr;
    }
    // With 3 devices in the set, a Reserved of 3 or more is refused here instead of indexing past
    // the vector.
    if (data->Reserved >= set.devices.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &set.devices[data->Reserved];
}

// Copies a property's bytes when they fit; the size needed always.
BOOL CopyProperty(const std::string& bytes, DWORD regType, LPDWORD type, LPBYTE buffer, DWORD size,
                  LPDWORD required) {
    // The size covers terminators already appended by the caller: a description of "Mouse" arrives
    // as 6 bytes.
    const auto needed = static_cast<DWORD>(bytes.size());
    if (required != nullptr) {
        *required = needed;
    }
    if (type != nullptr) {
        *type = regType;
    }
    // required and type are written before this check, so a caller with a null or short buffer
    // still learns the size for a second call; nothing is copied then.
    if (buffer == nullptr || size < needed) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Appends one NUL; SPDRP_HARDWAREID applies it to each id and again to the joined list, so ids A
// and B become A\0B\0\0, 5 bytes, and an empty list becomes a lone terminator.
std::string Terminated(const std::string& text) {
    return text + '\0';
}

}  // namespace

HDEVINFO OpenClassDeviceSet(const GUID* classGuid, DWORD flags) {
    // classGuid is dereferenced by the filter below, so it may be null only when DIGCF_ALLCLASSES
    // turns that filter off.
    if (classGuid == nullptr && (flags & DIGCF_ALLCLASSES) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    Machine& machine = ThisMachine();
    auto set = std::make_shared<ClassDeviceSet>();
    // Devices are appended in the order the manager lists them, and that order fixes the indices
    // SetupDiEnumDeviceInfo hands out.
    for (const pnp::DeviceNode* node : machine.Component<pnp::PnpManager>().Devices()) {
        const pnp::SetupClass setupClass = node->ClassOfSetup();
        const GUID guid = setupClass.guid;
        if ((flags & DIGCF_ALLCLASSES) == 0 && !SameGuid(guid, *classGuid)) {
            continue;
        }
        ClassDeviceSet::Device device;
        device.instanceId = node->InstanceId();
        device.classGuid = guid;
        device.className = setupClass.name;
        device.description = node->Description();
        device.friendlyName = node->FriendlyName();
        device.hardwareIds = node->Pdo().HardwareIds();
        device.service = node->Service();
        // The node number is what CM_Get_DevNode_Status searches for; callers reach it through
        // SP_DEVINFO_DATA.DevInst.
        device.devInst = node->Number();
        set->devices.push_back(std::move(device));
    }
    SetLastError(ERROR_SUCCESS);
    // The table key is cast to the handle; a class with no devices still yields a valid handle
    // whose empty set fails enumeration with ERROR_NO_MORE_ITEMS at index 0.
    return reinterpret_cast<HDEVINFO>(machine.Handles().Insert(std::move(set)));
}

bool IsClassDeviceSet(HDEVINFO handle) {
    return SetOf(handle) != nullptr;
}

BOOL SetupDiClassGuidsFromNameA(LPCSTR className, LPGUID guids, DWORD size, LPDWORD required) {
    if (className == nullptr || required == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const auto found = pnp::FindSetupClass(className);
    *required = found ? 1 : 0;
    // An unknown name is success with *required 0 and guids untouched; a known one needs room for
    // one GUID, so size 0 fails with ERROR_INSUFFICIENT_BUFFER after *required is already 1.
    if (!found) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (guids == nullptr || size < 1) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    guids[0] = found->guid;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD index, PSP_DEVINFO_DATA data) {
    auto set = SetOf(handle);
    if (set == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        return Fail(ERROR_INVALID_USER_BUFFER);
    }
    // Running past the end is how a caller's loop stops: with 2 devices, index 2 returns FALSE
    // with ERROR_NO_MORE_ITEMS.
    if (index >= set->devices.size()) {
        return Fail(ERROR_NO_MORE_ITEMS);
    }
    data->ClassGuid = set->devices[index].classGuid;
    data->DevInst = set->devices[index].devInst;
    data->Reserved = index;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO handle, PSP_DEVINFO_DATA data, LPSTR id, DWORD size,
                                 LPDWORD required) {
    auto set = SetOf(handle);
    if (set == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    const ClassDeviceSet::Device* device = DeviceOf(*set, data);
    if (device == nullptr) {
        return FALSE;
    }
    const std::string text = Terminated(device->instanceId);
    // needed counts the terminating NUL, so a 20-character instance id needs 21 bytes.
    const auto needed = static_cast<DWORD>(text.size());
    if (required != nullptr) {
        *required = needed;
    }
    if (id == nullptr || size < needed) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(id, text.data(), text.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The search runs over live nodes rather than over any set, so it sees state changes made after a
// set was opened.
CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problem, DEVINST devInst, ULONG) {
    if (status == nullptr || problem == nullptr) {
        return CR_INVALID_POINTER;
    }
    for (const pnp::DeviceNode* node : ThisMachine().Component<pnp::PnpManager>().Devices()) {
        if (node->Number() != devInst) {
            continue;
        }
        *status = 0;
        *problem = 0;
        // Both outputs are zeroed first, so states other than the three below report status 0 and
        // problem 0 with CR_SUCCESS.
        switch (node->State()) {
            case pnp::DeviceState::Started:
                *status = DN_DRIVER_LOADED | DN_STARTED;
                break;
            case pnp::DeviceState::Disabled:
                *status = DN_HAS_PROBLEM;
                *problem = CM_PROB_DISABLED;
                break;
            case pnp::DeviceState::StartFailed:
                *status = DN_HAS_PROBLEM;
                *problem = CM_PROB_FAILED_START;
                break;
            default:
                break;
        }
        return CR_SUCCESS;
    }
    return CR_NO_SUCH_DEVNODE;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO handle, PSP_DEVINFO_DATA data, DWORD property,
                                       LPDWORD type, LPBYTE buffer, DWORD size, LPDWORD required) {
    auto set = SetOf(handle);
    if (set == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    const ClassDeviceSet::Device* device = DeviceOf(*set, data);
    if (device == nullptr) {
        return FALSE;
    }
    switch (property) {
        case SPDRP_DEVICEDESC:
            return CopyProperty(Terminated(device->description), REG_SZ, type, buffer, size,
                                required);
        case SPDRP_FRIENDLYNAME:
            // An empty friendly name or service fails with ERROR_INVALID_DATA, while an empty
            // description or class name is returned as a lone terminator of 1 byte.
            if (device->friendlyName.empty()) {
                return Fail(ERROR_INVALID_DATA);  // the device has none
            }
            return CopyProperty(Terminated(device->friendlyName), REG_SZ, type, buffer, size,
                                required);
        case SPDRP_HARDWAREID: {
            std::string list;
            for (const std::string& id : device->hardwareIds) {
                list += Terminated(id);
            }
            return CopyProperty(Terminated(list), REG_MULTI_SZ, type, buffer, size, required);
        }
        case SPDRP_SERVICE:
            if (device->service.empty()) {
                return Fail(ERROR_INVALID_DATA);
            }
            return CopyProperty(Terminated(device->service), REG_SZ, type, buffer, size, required);
        case SPDRP_CLASS:
            return CopyProperty(Terminated(device->className), REG_SZ, type, buffer, size,
                                required);
        default:
            return Fail(ERROR_INVALID_DATA);
    }
}

BOOL SetupDiSetClassInstallParamsA(HDEVINFO handle, PSP_DEVINFO_DATA data,
                                   PSP_CLASSINSTALL_HEADER params, DWORD size) {
    auto set = SetOf(handle);
    if (set == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    ClassDeviceSet::Device* device = DeviceOf(*set, data);
    if (device == nullptr) {
        return FALSE;
    }
    // A null params pointer drops any stored request, after which SetupDiCallClassInstaller fails
    // with ERROR_NO_CLASSINSTALL_PARAMS.
    if (params == nullptr) {
        device->propertyChange.reset();  // cleared
        return TRUE;
    }
    // The header's cbSize is its own 8 bytes while size is the whole 20-byte SP_PROPCHANGE_PARAMS;
    // both must match before the cast below reads past the header.
    if (params->cbSize != sizeof(SP_CLASSINSTALL_HEADER) ||
        params->InstallFunction != DIF_PROPERTYCHANGE || size != sizeof(SP_PROPCHANGE_PARAMS)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const auto* change = reinterpret_cast<const SP_PROPCHANGE_PARAMS*>(params);
    // StateChange must lie from DICS_ENABLE to DICS_PROPCHANGE, that is 1 to 3, and Scope must be
    // global or config-specific.
    if (change->StateChange < DICS_ENABLE || change->StateChange > DICS_PROPCHANGE ||
        (change->Scope != DICS_FLAG_GLOBAL && change->Scope != DICS_FLAG_CONFIGSPECIFIC)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    device->propertyChange = *change;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO handle, PSP_DEVINFO_DATA data) {
    auto set = SetOf(handle);
    if (set == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    // Other install functions fail with ERROR_DI_DO_DEFAULT before the device is even looked up.
    if (function != DIF_PROPERTYCHANGE) {
        return Fail(ERROR_DI_DO_DEFAULT);
    }
    ClassDeviceSet::Device* device = DeviceOf(*set, data);
    if (device == nullptr) {
        return FALSE;
    }
    if (!device->propertyChange) {
        return Fail(ERROR_NO_CLASSINSTALL_PARAMS);
    }
    auto& setup = ThisMachine().Component<pnp::DeviceSetup>();
    const DWORD change = device->propertyChange->StateChange;
    // DICS_DISABLE and DICS_ENABLE map to Disable and Enable; the only other value that can be
    // stored, DICS_PROPCHANGE, restarts the device. The request stays stored after the call.
    const pnp::StateChangeResult result = change == DICS_DISABLE ? setup.Disable(device->instanceId)
                                          : change == DICS_ENABLE
                                              ? setup.Enable(device->instanceId)
                                              : setup.Restart(device->instanceId);
    if (result.error != ERROR_SUCCESS) {
        return Fail(result.error);
    }
    if (result.needsRestart) {
        // The flag is ORed into this set's entry for the device, where
        // SetupDiGetDeviceInstallParamsA reads it back.
        device->installFlags |= DI_NEEDRESTART;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL SetupDiGetDeviceInstallParamsA(HDEVINFO handle, PSP_DEVINFO_DATA data,
                                    PSP_DEVINSTALL_PARAMS_A params) {
    auto set = SetOf(handle);
    if (set == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    ClassDeviceSet::Device* device = DeviceOf(*set, data);
    if (device == nullptr) {
        return FALSE;
    }
    if (params == nullptr || params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_A)) {
        return Fail(ERROR_INVALID_USER_BUFFER);
    }
    // memset wipes cbSize too, so it is saved first and put back; every field but cbSize and Flags
    // comes back zero.
    const DWORD cbSize = params->cbSize;
    std::memset(params, 0, sizeof *params);
    params->cbSize = cbSize;
    params->Flags = device->installFlags;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace platform::win32
