#include "platform/kernel/wdf_registry.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/core/machine.h"
#include "platform/kernel/kernel_services.h"

namespace platform::kernel {

namespace {

NTSTATUS StatusFrom(std::uint32_t error) {
    switch (error) {
        case win32::ERROR_SUCCESS:
            return STATUS_SUCCESS;
        case win32::ERROR_FILE_NOT_FOUND:
        case win32::ERROR_PATH_NOT_FOUND:
            return STATUS_OBJECT_NAME_NOT_FOUND;
        case win32::ERROR_ACCESS_DENIED:
            return STATUS_ACCESS_DENIED;
        case win32::ERROR_UNSUPPORTED_TYPE:
            return STATUS_OBJECT_NAME_NOT_FOUND;  // not a REG_DWORD: no value of the kind asked
        default:
            return STATUS_UNSUCCESSFUL;
    }
}

NTSTATUS Wrap(RegKey key, const WDF_OBJECT_ATTRIBUTES* attributes, WDFKEY* out) {
    auto object = std::make_unique<WdfKey>(std::move(key));
    object->Initialize(attributes, CurrentDriverObjectRoot());
    WdfKey* raw = object.get();
    AdoptObject(std::move(object), raw->Parent());
    *out = raw;
    return STATUS_SUCCESS;
}

NTSTATUS CreateUnderLocalMachine(const std::string& path, ACCESS_MASK access,
                                 const WDF_OBJECT_ATTRIBUTES* attributes, WDFKEY* out) {
    RegKey key;
    const std::uint32_t error =
        ThisMachine().Registry().Create(RootKey::LocalMachine, path, key, access | win32::KEY_READ);
    if (error != win32::ERROR_SUCCESS)
        return StatusFrom(error);
    return Wrap(std::move(key), attributes, out);
}

}  // namespace

NTSTATUS WdfDriverOpenParametersRegistryKey(WDFDRIVER driver, ACCESS_MASK access,
                                            const WDF_OBJECT_ATTRIBUTES* attributes, WDFKEY* key) {
    if (driver == nullptr || key == nullptr)
        return STATUS_INVALID_PARAMETER;
    return CreateUnderLocalMachine(
        "SYSTEM\\CurrentControlSet\\Services\\" + driver->Object().ServiceName + "\\Parameters",
        access, attributes, key);
}

NTSTATUS WdfDeviceOpenRegistryKey(WDFDEVICE device, std::uint32_t keyType, ACCESS_MASK access,
                                  const WDF_OBJECT_ATTRIBUTES* attributes, WDFKEY* key) {
    if (device == nullptr || key == nullptr || keyType != PLUGPLAY_REGKEY_DEVICE)
        return STATUS_INVALID_PARAMETER;
    return CreateUnderLocalMachine(
        "SYSTEM\\CurrentControlSet\\Enum\\" + device->Pdo().InstanceId() + "\\Device Parameters",
        access, attributes, key);
}

NTSTATUS WdfRegistryCreateKey(WDFKEY parent, PCUNICODE_STRING name, ACCESS_MASK access,
                              std::uint32_t options, std::uint32_t* disposition,
                              const WDF_OBJECT_ATTRIBUTES* attributes, WDFKEY* key) {
    if (parent == nullptr || name == nullptr || key == nullptr)
        return STATUS_INVALID_PARAMETER;
    RegKey child;
    bool created = false;
    const std::uint32_t error = parent->Key().CreateSubKey(
        name->Buffer, child, access | win32::KEY_READ, options == REG_OPTION_VOLATILE, &created);
    if (error != win32::ERROR_SUCCESS)
        return StatusFrom(error);
    if (disposition != nullptr)
        *disposition = created ? win32::REG_CREATED_NEW_KEY : win32::REG_OPENED_EXISTING_KEY;
    return Wrap(std::move(child), attributes, key);
}

NTSTATUS WdfRegistryOpenKey(WDFKEY parent, PCUNICODE_STRING name, ACCESS_MASK access,
                            const WDF_OBJECT_ATTRIBUTES* attributes, WDFKEY* key) {
    if (name == nullptr || key == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (parent == nullptr) {
        // A full path: only keys under \Registry\Machine\ are reachable from a driver.
        constexpr std::string_view kMachine = "\\Registry\\Machine\\";
        const std::string& path = name->Buffer;
        if (path.size() <= kMachine.size() ||
            !std::equal(kMachine.begin(), kMachine.end(), path.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return STATUS_OBJECT_NAME_NOT_FOUND;
        RegKey opened;
        const std::uint32_t error = ThisMachine().Registry().Open(
            RootKey::LocalMachine, path.substr(kMachine.size()), opened, access);
        if (error != win32::ERROR_SUCCESS)
            return StatusFrom(error);
        return Wrap(std::move(opened), attributes, key);
    }
    RegKey child;
    const std::uint32_t error = parent->Key().OpenSubKey(name->Buffer, child, access);
    if (error != win32::ERROR_SUCCESS)
        return StatusFrom(error);
    return Wrap(std::move(child), attributes, key);
}

NTSTATUS WdfRegistryQueryULong(WDFKEY key, PCUNICODE_STRING name, std::uint32_t* value) {
    if (key == nullptr || name == nullptr || value == nullptr)
        return STATUS_INVALID_PARAMETER;
    std::uint32_t read = 0;
    const std::uint32_t error = key->Key().GetDword(name->Buffer, read);
    if (error != win32::ERROR_SUCCESS)
        return StatusFrom(error);
    *value = read;
    return STATUS_SUCCESS;
}

NTSTATUS WdfRegistryAssignULong(WDFKEY key, PCUNICODE_STRING name, std::uint32_t value) {
    if (key == nullptr || name == nullptr)
        return STATUS_INVALID_PARAMETER;
    return StatusFrom(key->Key().SetDword(name->Buffer, value));
}

NTSTATUS WdfRegistryAssignUnicodeString(WDFKEY key, PCUNICODE_STRING name, PCUNICODE_STRING value) {
    if (key == nullptr || name == nullptr || value == nullptr)
        return STATUS_INVALID_PARAMETER;
    return StatusFrom(key->Key().SetString(name->Buffer, value->Buffer));
}

void WdfRegistryClose(WDFKEY key) {
    WdfObjectDelete(key);
}

}  // namespace platform::kernel
