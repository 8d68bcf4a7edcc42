// Icons and cursors: the handle table, the system cursors, and the functions programs call.
#include "platform/desktop/icons.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/core/win32_registry.h"
#include "platform/desktop/win32_icons.h"
#include "platform/resources/win32_resources.h"

namespace platform::window {

// The key alone decides sharing: a second call with the same key returns the first handle and
// discards the new image.
std::uintptr_t IconTable::Shared(const std::string& key, const IconImage& image) {
    std::lock_guard lock(mutex_);
    if (const auto found = shared_.find(key); found != shared_.end()) {
        return found->second;
    }
    // Handles count up from next_ and are not reused.
    const std::uintptr_t handle = next_++;
    images_[handle] = std::make_shared<const IconImage>(image);
    shared_[key] = handle;
    return handle;
}

// Every call makes a new handle, even for an image identical to one already held.
std::uintptr_t IconTable::Add(IconImage image) {
    std::lock_guard lock(mutex_);
    const std::uintptr_t handle = next_++;
    images_[handle] = std::make_shared<const IconImage>(std::move(image));
    return handle;
}

// A shared_ptr is returned so the caller's image stays valid after a later Destroy of the handle.
std::shared_ptr<const IconImage> IconTable::Find(std::uintptr_t handle) const {
    std::lock_guard lock(mutex_);
    if (const auto found = images_.find(handle); found != images_.end()) {
        return found->second;
    }
    // The stock cursors' handles are their ids.
    if (handle >= 32512 && handle <= 32651) {
        // Table handles start at 0x20000, above this id range, so a stock id is never a table
        // handle. Each lookup builds a fresh image with no PNG.
        auto stock = std::make_shared<IconImage>();
        stock->cursor = true;
        stock->origin = "default";
        return stock;
    }
    return nullptr;
}

bool IconTable::Destroy(std::uintptr_t handle) {
    std::lock_guard lock(mutex_);
    const auto found = images_.find(handle);
    if (found == images_.end()) {
        return false;
    }
    // Destroying a shared handle reports success but keeps the image, so later loads with the same
    // key keep a valid handle.
    for (const auto& [key, shared] : shared_) {
        if (shared == handle) {
            return true;
        }
    }
    images_.erase(found);
    return true;
}

// Any id never changed, including ids outside the scheme, gives the default shape.
IconImage SystemCursors::Current(win32::DWORD id) const {
    std::lock_guard lock(mutex_);
    if (const auto found = changed_.find(id); found != changed_.end()) {
        return found->second;
    }
    IconImage standard;
    standard.cursor = true;
    standard.origin = "default";
    return standard;
}

// A later Set for the same id replaces the earlier image.
void SystemCursors::Set(win32::DWORD id, IconImage image) {
    std::lock_guard lock(mutex_);
    changed_[id] = std::move(image);
}

void SystemCursors::ResetToDefault(win32::DWORD id) {
    std::lock_guard lock(mutex_);
    changed_.erase(id);
}

}  // namespace platform::window

namespace platform::win32 {

namespace {

window::IconTable& Icons() {
    return ThisMachine().Component<window::IconTable>();
}

// Integer resource ids become decimal text, e.g. MAKEINTRESOURCE(145) gives "145".
std::string NameText(LPCSTR name) {
    return IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<std::uintptr_t>(name))
                                : std::string(name);
}

// A resource of the module as an icon image; the shared handle, or 0 with the error set.
std::uintptr_t LoadShared(HINSTANCE instance, LPCSTR name, bool cursor) {
    // A missing resource returns 0 and leaves the error as FindResourceA set it.
    const HRSRC resource = FindResourceA(instance, name, cursor ? RT_CURSOR : RT_ICON);
    if (resource == nullptr) {
        return 0;
    }
    const auto* bytes =
        static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, resource)));
    const DWORD size = SizeofResource(instance, resource);
    window::IconImage image;
    image.cursor = cursor;
    image.origin = ResourceModuleName(instance) + "#" + NameText(name);
    std::size_t offset = 0;
    if (cursor) {
        if (size < 4) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return 0;
        }
        // Cursor resources begin with the hot spot as two little-endian 16-bit values, x then y,
        // e.g. bytes 10 00 05 00 give (16, 5); the rest is taken as the PNG.
        image.hotSpot = {bytes[0] | (bytes[1] << 8), bytes[2] | (bytes[3] << 8)};
        offset = 4;
    }
    image.png = std::make_shared<const std::vector<std::uint8_t>>(bytes + offset, bytes + size);
    // The kind prefix gives an icon and a cursor of the same module and name distinct handles.
    return Icons().Shared((cursor ? "cursor:" : "icon:") + image.origin, image);
}

struct SchemeEntry {
    const char* value;
    DWORD id;
};
// Registry value names under Control Panel\Cursors paired with their cursor ids; these are also
// the only ids SetSystemCursor accepts.
constexpr std::array<SchemeEntry, 15> kScheme = {{
    {"Arrow", OCR_NORMAL},
    {"IBeam", OCR_IBEAM},
    {"Wait", OCR_WAIT},
    {"Crosshair", OCR_CROSS},
    {"UpArrow", OCR_UP},
    {"NWPen", OCR_HANDWRITING},
    {"SizeNWSE", OCR_SIZENWSE},
    {"SizeNESW", OCR_SIZENESW},
    {"SizeWE", OCR_SIZEWE},
    {"SizeNS", OCR_SIZENS},
    {"SizeAll", OCR_SIZEALL},
    {"No", OCR_NO},
    {"Hand", OCR_HAND},
    {"AppStarting", OCR_APPSTARTING},
    {"Help", OCR_HELP},
}};

// "%SystemRoot%" in a scheme path is the machine's Windows folder.
std::string ExpandSystemRoot(std::string path) {
    // The prefix is matched without case and only at the start, e.g. "%systemroot%\Cursors\a.cur"
    // becomes "C:\Windows\Cursors\a.cur".
    constexpr std::string_view kVariable = "%SYSTEMROOT%";
    if (path.size() >= kVariable.size()) {
        std::string head = path.substr(0, kVariable.size());
        for (char& c : head) {
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        if (head == kVariable) {
            path.replace(0, kVariable.size(), "C:\\Windows");
        }
    }
    return path;
}

void LoadCursorScheme() {
    auto& cursors = ThisMachine().Component<window::SystemCursors>();
    HKEY key = nullptr;
    // If the key cannot be opened, every scheme cursor is reset to the default shape.
    const bool open = RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Cursors", 0, KEY_READ,
                                    &key) == ERROR_SUCCESS;
    for (const SchemeEntry& entry : kScheme) {
        char path[260] = {};
        // One byte is held back so the zeroed buffer stays terminated even if the stored value
        // lacks a terminator.
        DWORD size = sizeof path - 1;
        DWORD type = 0;
        const bool read = open &&
                          RegQueryValueExA(key, entry.value, nullptr, &type,
                                           reinterpret_cast<BYTE*>(path), &size) == ERROR_SUCCESS &&
                          (type == REG_SZ || type == REG_EXPAND_SZ);
        // An unreadable value, a type other than REG_SZ or REG_EXPAND_SZ, or an empty string
        // resets that id.
        if (!read || path[0] == '\0') {
            cursors.ResetToDefault(entry.id);
            continue;
        }
        window::IconImage image;
        image.cursor = true;
        // Only the expanded path is recorded; the file is not read and the image has no PNG.
        image.origin = "scheme:" + ExpandSystemRoot(path);
        cursors.Set(entry.id, std::move(image));
    }
    if (open) {
        RegCloseKey(key);
    }
}

}  // namespace

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    // A null instance is refused here but passed on by LoadModuleCursor.
    if (instance == nullptr || name == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HICON>(LoadShared(instance, name, false));
}

HCURSOR LoadModuleCursor(HINSTANCE instance, LPCSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(LoadShared(instance, name, true));
}

// The copy gets its own destroyable handle and keeps its source's origin; copying a stock cursor
// id copies the default shape.
HICON CopyIcon(HICON icon) {
    const auto image = Icons().Find(reinterpret_cast<std::uintptr_t>(icon));
    if (image == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HICON>(Icons().Add(*image));
}

// Icons and cursors share one table, so either function destroys any handle in it.
BOOL DestroyIcon(HICON icon) {
    return Icons().Destroy(reinterpret_cast<std::uintptr_t>(icon)) ? TRUE : FALSE;
}

BOOL DestroyCursor(HCURSOR cursor) {
    return Icons().Destroy(reinterpret_cast<std::uintptr_t>(cursor)) ? TRUE : FALSE;
}

// The cursor's image is copied into the system slot and the handle then destroyed; a loaded,
// shared handle survives that. An id outside the scheme fails without changing anything.
BOOL SetSystemCursor(HCURSOR cursor, DWORD id) {
    const auto handle = reinterpret_cast<std::uintptr_t>(cursor);
    const auto image = Icons().Find(handle);
    const bool known = std::any_of(kScheme.begin(), kScheme.end(),
                                   [id](const SchemeEntry& entry) { return entry.id == id; });
    if (image == nullptr || !known) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThisMachine().Component<window::SystemCursors>().Set(id, *image);
    Icons().Destroy(handle);
    return TRUE;
}

// Only SPI_SETCURSORS is handled, its other arguments are ignored, and it reloads every scheme
// cursor from the registry.
BOOL SystemParametersInfoA(UINT action, UINT, void*, UINT) {
    if (action != SPI_SETCURSORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LoadCursorScheme();
    return TRUE;
}

}  // namespace platform::win32
