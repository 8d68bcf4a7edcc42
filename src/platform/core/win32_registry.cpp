#include "platform/core/win32_registry.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/registry.h"

namespace platform::win32 {

namespace {

std::uintptr_t HandleValue(HKEY key) {
    return reinterpret_cast<std::uintptr_t>(key);
}

std::optional<RootKey> Predefined(HKEY key) {
    switch (HandleValue(key)) {
        case 0x80000000u:
            return RootKey::ClassesRoot;
        case 0x80000001u:
            return RootKey::CurrentUser;
        case 0x80000002u:
            return RootKey::LocalMachine;
        case 0x80000003u:
            return RootKey::Users;
        case 0x80000005u:
            return RootKey::CurrentConfig;
        default:
            return std::nullopt;
    }
}

// The key behind a handle: an open key of the handle table, or a predefined root (full access).
// Null for anything else.
std::shared_ptr<RegKey> Resolve(HKEY key) {
    Machine& machine = ThisMachine();
    if (auto root = Predefined(key)) {
        return std::make_shared<RegKey>(machine.Registry().Root(*root, KEY_ALL_ACCESS));
    }
    return machine.Handles().Get<RegKey>(HandleValue(key));
}

HKEY Publish(RegKey key) {
    const std::uintptr_t handle =
        ThisMachine().Handles().Insert(std::make_shared<RegKey>(std::move(key)));
    return reinterpret_cast<HKEY>(handle);
}

std::string_view Text(LPCSTR text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

LSTATUS Status(std::uint32_t code) {
    return static_cast<LSTATUS>(code);
}

}  // namespace

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options,
                        REGSAM access, const SECURITY_ATTRIBUTES*, PHKEY result,
                        LPDWORD disposition) {
    if (result == nullptr || reserved != 0) {
        return Status(ERROR_INVALID_PARAMETER);
    }
    *result = nullptr;
    if (!Text(subKey).empty() && Text(subKey).front() == '\\') {
        return Status(ERROR_BAD_PATHNAME);
    }
    auto parent = Resolve(key);
    if (parent == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    RegKey opened;
    bool created = false;
    const std::uint32_t status = parent->CreateSubKey(
        Text(subKey), opened, access, (options & REG_OPTION_VOLATILE) != 0, &created);
    if (status != ERROR_SUCCESS) {
        return Status(status);
    }
    *result = Publish(std::move(opened));
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return Status(ERROR_SUCCESS);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (result == nullptr) {
        return Status(ERROR_INVALID_PARAMETER);
    }
    *result = nullptr;
    auto parent = Resolve(key);
    if (parent == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    RegKey opened;
    const std::uint32_t status = parent->OpenSubKey(Text(subKey), opened, access);
    if (status != ERROR_SUCCESS) {
        return Status(status);
    }
    *result = Publish(std::move(opened));
    return Status(ERROR_SUCCESS);
}

LSTATUS RegCloseKey(HKEY key) {
    if (Predefined(key)) {
        return Status(ERROR_SUCCESS);
    }
    Machine& machine = ThisMachine();
    if (machine.Handles().Get<RegKey>(HandleValue(key)) == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    machine.Handles().Close(HandleValue(key));
    return Status(ERROR_SUCCESS);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize) {
    if (reserved != nullptr) {
        return Status(ERROR_INVALID_PARAMETER);
    }
    auto opened = Resolve(key);
    if (opened == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    return Status(opened->QueryValue(Text(valueName), type, data, dataSize));
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD dataSize) {
    if (data == nullptr && dataSize != 0) {
        return Status(ERROR_INVALID_PARAMETER);
    }
    auto opened = Resolve(key);
    if (opened == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    return Status(opened->SetValue(Text(valueName), type,
                                   std::span<const std::uint8_t>(data, data ? dataSize : 0)));
}

namespace {
// Copies a name into a caller's buffer of *size characters; on success *size is the length.
std::uint32_t CopyName(const std::string& name, LPSTR buffer, LPDWORD size) {
    const auto needed = static_cast<DWORD>(name.size() + 1);
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed - 1;
    return ERROR_SUCCESS;
}
}  // namespace

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                      LPSTR className, LPDWORD classSize, FILETIME* lastWriteTime) {
    if (name == nullptr || nameSize == nullptr || reserved != nullptr) {
        return Status(ERROR_INVALID_PARAMETER);
    }
    auto opened = Resolve(key);
    if (opened == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    std::string found;
    if (std::uint32_t status = opened->EnumSubKey(index, found); status != ERROR_SUCCESS) {
        return Status(status);
    }
    if (std::uint32_t status = CopyName(found, name, nameSize); status != ERROR_SUCCESS) {
        return Status(status);
    }
    if (className != nullptr && classSize != nullptr && *classSize > 0) {
        className[0] = '\0';
    }
    if (classSize != nullptr) {
        *classSize = 0;
    }
    if (lastWriteTime != nullptr) {
        *lastWriteTime = FILETIME{0, 0};
    }
    return Status(ERROR_SUCCESS);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (valueName == nullptr || valueNameSize == nullptr || reserved != nullptr ||
        (data != nullptr && dataSize == nullptr)) {
        return Status(ERROR_INVALID_PARAMETER);
    }
    auto opened = Resolve(key);
    if (opened == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    std::string found;
    RegValue value;
    if (std::uint32_t status = opened->EnumValue(index, found, &value); status != ERROR_SUCCESS) {
        return Status(status);
    }
    const auto needed = static_cast<DWORD>(value.data.size());
    const bool dataShort = data != nullptr && *dataSize < needed;
    if (std::uint32_t status = CopyName(found, valueName, valueNameSize); status != ERROR_SUCCESS) {
        if (dataSize != nullptr) {
            *dataSize = needed;
        }
        return Status(status);
    }
    if (type != nullptr) {
        *type = value.type;
    }
    if (dataShort) {
        *dataSize = needed;
        return Status(ERROR_MORE_DATA);
    }
    if (data != nullptr && needed > 0) {
        std::memcpy(data, value.data.data(), needed);
    }
    if (dataSize != nullptr) {
        *dataSize = needed;
    }
    return Status(ERROR_SUCCESS);
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD reserved,
                         LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                         LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                         LPDWORD securityDescriptorSize, FILETIME* lastWriteTime) {
    if (reserved != nullptr) {
        return Status(ERROR_INVALID_PARAMETER);
    }
    auto opened = Resolve(key);
    if (opened == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    RegKeyInfo info;
    if (std::uint32_t status = opened->QueryInfo(info); status != ERROR_SUCCESS) {
        return Status(status);
    }
    if (className != nullptr && classSize != nullptr && *classSize > 0) {
        className[0] = '\0';
    }
    auto put = [](LPDWORD out, DWORD value) {
        if (out != nullptr) {
            *out = value;
        }
    };
    put(classSize, 0);
    put(subKeys, info.subKeys);
    put(maxSubKeyLength, info.maxSubKeyLength);
    put(maxClassLength, 0);
    put(values, info.values);
    put(maxValueNameLength, info.maxValueNameLength);
    put(maxValueLength, info.maxValueDataLength);
    put(securityDescriptorSize, 0);
    if (lastWriteTime != nullptr) {
        *lastWriteTime = FILETIME{0, 0};
    }
    return Status(ERROR_SUCCESS);
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
    auto opened = Resolve(key);
    if (opened == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    return Status(opened->DeleteValue(Text(valueName)));
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (subKey == nullptr) {
        return Status(ERROR_INVALID_PARAMETER);
    }
    auto opened = Resolve(key);
    if (opened == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    return Status(opened->DeleteSubKey(Text(subKey)));
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) {
    auto opened = Resolve(key);
    if (opened == nullptr) {
        return Status(ERROR_INVALID_HANDLE);
    }
    return Status(opened->DeleteTree(Text(subKey)));
}

LSTATUS RegFlushKey(HKEY key) {
    return Status(Resolve(key) == nullptr ? ERROR_INVALID_HANDLE : ERROR_SUCCESS);
}

}  // namespace platform::win32
