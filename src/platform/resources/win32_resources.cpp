/*
 * Carries the resource calls a program makes over the machine's registered module resources.
 * FindResourceA turns the module handle into a file name and looks up the Resource registered for
 * it. The handle it returns is the address of that Resource. LoadResource passes that address on
 * unchanged, and LockResource and SizeofResource read through it. FreeResource has nothing to
 * release.
 */
#include "platform/resources/win32_resources.h"

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/resources/module_resources.h"

namespace platform::win32 {

namespace {

// A module handle equal to this value is taken, like null, to name the calling program's image.
constexpr std::uintptr_t kImageBase = 0x00400000;

const resources::Resource* AsResource(const void* handle) {
    return static_cast<const resources::Resource*>(handle);
}

}  // namespace

std::string ResourceModuleName(HMODULE module) {
    const auto handle = reinterpret_cast<std::uintptr_t>(module);
    if (handle == 0 || handle == kImageBase) {
        return ThisProcess().Name();
    }
    return ThisMachine().Modules().NameOf(handle);
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (name == nullptr || type == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string file = ResourceModuleName(module);
    if (file.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Both keys go through KeyOf, so a pointer value below 0x10000 looks up a numbered type or
    // name and any other value a text one.
    const auto* found = ThisMachine().Component<resources::ModuleResources>().Find(
        file, resources::KeyOf(type), resources::KeyOf(name));
    if (found == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // The Resource stays valid while the machine lives, so its address can serve as the handle.
    // ERROR_SUCCESS is set so a later GetLastError shows no earlier failure.
    return reinterpret_cast<HRSRC>(const_cast<resources::Resource*>(found));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The found resource is already in memory, so loading hands back the same pointer.
    return resource;
}

void* LockResource(HGLOBAL loaded) {
    if (loaded == nullptr) {
        return nullptr;
    }
    // Resources are read-only; the pointer is const in spirit, as on the real system.
    return const_cast<std::uint8_t*>(AsResource(loaded)->bytes.data());
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<DWORD>(AsResource(resource)->bytes.size());
}

BOOL FreeResource(HGLOBAL) {
    return FALSE;  // nothing to free: resources live with their module
}

}  // namespace platform::win32
