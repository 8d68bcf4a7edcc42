// Menus: the handle table, templates from resources, and popup menus a person answers.
#include "platform/desktop/menus.h"

#include <cstring>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/desktop/win32_menu.h"
#include "platform/resources/win32_resources.h"
#include "platform/window/modal_wait.h"
#include "platform/window/win32_window.h"

namespace platform::window {

// Handles come from an increasing counter under the lock, so two menus never get the same handle
// unless the counter wraps.
std::uintptr_t MenuTable::Add(Menu menu) {
    std::lock_guard lock(mutex_);
    const std::uintptr_t handle = next_++;
    menus_[handle] = std::move(menu);
    return handle;
}

// Only this entry is erased; DestroyMenu removes submenus itself.
bool MenuTable::Remove(std::uintptr_t handle) {
    std::lock_guard lock(mutex_);
    return menus_.erase(handle) > 0;
}

// The callback runs while the table's lock is held, so its changes are atomic with respect to
// other table calls.
bool MenuTable::Change(std::uintptr_t handle, const std::function<void(Menu&)>& change) {
    std::lock_guard lock(mutex_);
    const auto found = menus_.find(handle);
    if (found == menus_.end()) {
        return false;
    }
    change(found->second);
    return true;
}

// The menu is copied out, so the caller works on a snapshot after the lock is released.
bool MenuTable::Read(std::uintptr_t handle, Menu& out) const {
    std::lock_guard lock(mutex_);
    const auto found = menus_.find(handle);
    if (found == menus_.end()) {
        return false;
    }
    out = found->second;
    return true;
}

// One record per Track call that has no answerer. It is shared through shared_ptr, so Track can
// still read command after Choose has removed the record from waiting_.
struct MenuTracking::Waiting {
    win32::HANDLE answered = nullptr;
    win32::UINT command = 0;
};

void MenuTracking::SetAnswerer(Answerer answerer) {
    std::lock_guard lock(mutex_);
    answerer_ = std::move(answerer);
}

std::vector<ShownMenu> MenuTracking::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

// The oldest waiting popup is answered first. The command is stored before the event is set, so
// Track reads it after its wait ends.
bool MenuTracking::Choose(win32::UINT command) {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
        return false;
    }
    auto [index, waiting] = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    shown_[index].chosen = command;
    shown_[index].open = false;
    waiting->command = command;
    win32::SetEvent(waiting->answered);
    return true;
}

// Each call appends to shown_, and index marks this entry. An answerer is called with the lock
// released, so it may call Shown or Choose. Otherwise messages are pumped until Choose sets the
// event.
win32::UINT MenuTracking::Track(ShownMenu shown) {
    std::unique_lock lock(mutex_);
    const std::size_t index = shown_.size();
    shown_.push_back(shown);
    if (answerer_) {
        const Answerer answerer = answerer_;
        lock.unlock();
        const win32::UINT command = answerer(shown);
        lock.lock();
        shown_[index].chosen = command;
        shown_[index].open = false;
        return command;
    }
    auto waiting = std::make_shared<Waiting>();
    waiting->answered = win32::CreateEventA(nullptr, win32::TRUE, win32::FALSE, nullptr);
    waiting_.emplace_back(index, waiting);
    lock.unlock();
    const bool answered = PumpUntilSet(waiting->answered);
    lock.lock();
    // Track drops its own entry here, in case the wait ended without Choose having removed it.
    std::erase_if(waiting_, [&waiting](const auto& entry) { return entry.second == waiting; });
    shown_[index].open = false;
    lock.unlock();
    win32::CloseHandle(waiting->answered);
    // A wait that ends without the event set gives 0, meaning no command.
    return answered ? waiting->command : 0;
}

}  // namespace platform::window

namespace platform::win32 {

namespace {

// The menu table is a component of ThisMachine, so every handle is looked up in the same table.
window::MenuTable& Menus() {
    return ThisMachine().Component<window::MenuTable>();
}

std::uintptr_t Handle(HMENU menu) {
    return reinterpret_cast<std::uintptr_t>(menu);
}

HMENU AsMenu(std::uintptr_t handle) {
    return reinterpret_cast<HMENU>(handle);
}

// Reads a level of a menu template; false when the bytes end early. UTF-16 texts keep their
// ASCII and Latin-1 characters; others become '?'.
class TemplateReader {
  public:
    TemplateReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    bool Word(std::uint16_t& value) {
        if (offset_ + 2 > size_) {
            return false;
        }
        // Template words are little-endian.
        value = static_cast<std::uint16_t>(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
        offset_ += 2;
        return true;
    }
    bool Text(std::string& text) {
        for (std::uint16_t c = 0;;) {
            if (!Word(c)) {
                return false;
            }
            if (c == 0) {
                return true;
            }
            // Codes below 0x100 map to a single char: 0x00E9 becomes byte 0xE9, while 0x20AC
            // becomes '?'.
            text.push_back(c < 0x100 ? static_cast<char>(c) : '?');
        }
    }
    bool Skip(std::uint16_t count) {
        // Skipping past the end returns false; the offset keeps the overshoot, so later Word calls
        // also fail.
        offset_ += count;
        return offset_ <= size_;
    }

    // One level: items until one carries MF_END; popups recurse. depth bounds nesting.
    bool Level(window::Menu& menu, int depth) {
        // Levels 0 through 8 are read; deeper nesting fails the whole template.
        if (depth > 8) {
            return false;
        }
        for (;;) {
            std::uint16_t flags = 0;
            std::uint16_t id = 0;
            if (!Word(flags)) {
                return false;
            }
            window::MenuItem item;
            // MF_END only ends the level, so it is left out of the stored flags.
            item.flags = flags & ~MF_END;
            // Popup entries carry no id word: a normal entry is flags, id, text, and a popup entry
            // is flags, text, then its own level.
            if ((flags & MF_POPUP) == 0 && !Word(id)) {
                return false;
            }
            item.id = id;
            if (!Text(item.text)) {
                return false;
            }
            if ((flags & MF_POPUP) != 0) {
                window::Menu submenu;
                if (!Level(submenu, depth + 1)) {
                    return false;
                }
                // Each submenu becomes its own table entry, and the item refers to it by handle.
                item.submenu = Menus().Add(std::move(submenu));
            }
            menu.items.push_back(std::move(item));
            if ((flags & MF_END) != 0) {
                return true;
            }
        }
    }

  private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// The item a (position or command) refers to, searched through popups by command.
window::MenuItem* FindItem(window::Menu& menu, UINT item, UINT flags) {
    // By position, the item is an index into this menu. By command, only this menu's non-popup
    // items are compared; popups are not entered.
    if ((flags & MF_BYPOSITION) != 0) {
        return item < menu.items.size() ? &menu.items[item] : nullptr;
    }
    for (auto& entry : menu.items) {
        if ((entry.flags & MF_POPUP) == 0 && entry.id == item) {
            return &entry;
        }
    }
    return nullptr;
}

window::MenuItem NewItem(UINT flags, std::uintptr_t item, LPCSTR text) {
    window::MenuItem entry;
    // MF_BYPOSITION describes how a call finds an item, so it is not stored in the item.
    entry.flags = flags & ~MF_BYPOSITION;
    if ((flags & MF_POPUP) != 0) {
        entry.submenu = item;
    } else {
        entry.id = static_cast<UINT>(item);
    }
    // Separators keep empty text even when text is given.
    if ((flags & MF_SEPARATOR) == 0 && text != nullptr) {
        entry.text = text;
    }
    return entry;
}

// A person can pick only an enabled command item, in the menu or one of its popups.
bool Choosable(const window::Menu& menu, UINT command, int depth = 0) {
    for (const auto& item : menu.items) {
        // A greyed or disabled popup blocks everything beneath it.
        if ((item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) != 0) {
            continue;
        }
        window::Menu submenu;
        if ((item.flags & MF_POPUP) != 0) {
            // Depth stops at 8, which bounds the recursion even if popups refer back to each
            // other.
            if (depth < 8 && Menus().Read(item.submenu, submenu) &&
                Choosable(submenu, command, depth + 1)) {
                return true;
            }
        } else if (item.id == command) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Menu bars and popups are both empty table entries; nothing here tells them apart.
HMENU CreateMenu() {
    return AsMenu(Menus().Add({}));
}

HMENU CreatePopupMenu() {
    return AsMenu(Menus().Add({}));
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
    const HRSRC resource = FindResourceA(instance, name, RT_MENU);
    if (resource == nullptr) {
        return nullptr;
    }
    const auto* bytes =
        static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, resource)));
    TemplateReader reader(bytes, SizeofResource(instance, resource));
    std::uint16_t version = 0;
    std::uint16_t headerSize = 0;
    window::Menu menu;
    // The header is a version word that must be 0 and a size word; that many bytes are skipped
    // before the items.
    if (!reader.Word(version) || !reader.Word(headerSize) || version != 0 ||
        !reader.Skip(headerSize) || !reader.Level(menu, 0)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return AsMenu(Menus().Add(std::move(menu)));
}

// Each submenu is destroyed first, from a snapshot, and then the menu itself. An unknown handle
// fails with ERROR_INVALID_PARAMETER.
BOOL DestroyMenu(HMENU menu) {
    window::Menu removed;
    if (!Menus().Read(Handle(menu), removed)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (const auto& item : removed.items) {
        // A submenu value of 0 means the item has no submenu.
        if (item.submenu != 0) {
            DestroyMenu(AsMenu(item.submenu));
        }
    }
    return Menus().Remove(Handle(menu)) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, std::uintptr_t item, LPCSTR text) {
    const auto entry = NewItem(flags, item, text);
    return Menus().Change(Handle(menu), [&entry](window::Menu& m) { m.items.push_back(entry); })
               ? TRUE
               : FALSE;
}

// The item is found by position or by command according to the same flags, and the whole item is
// replaced. FALSE is returned when the menu or the item is missing.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, std::uintptr_t item, LPCSTR text) {
    bool found = false;
    const auto entry = NewItem(flags, item, text);
    Menus().Change(Handle(menu), [&](window::Menu& m) {
        if (window::MenuItem* target = FindItem(m, position, flags)) {
            *target = entry;
            found = true;
        }
    });
    return found ? TRUE : FALSE;
}

HMENU GetSubMenu(HMENU menu, int position) {
    window::Menu read;
    if (!Menus().Read(Handle(menu), read) || position < 0 ||
        static_cast<std::size_t>(position) >= read.items.size()) {
        return nullptr;
    }
    return AsMenu(read.items[static_cast<std::size_t>(position)].submenu);
}

int GetMenuItemCount(HMENU menu) {
    window::Menu read;
    return Menus().Read(Handle(menu), read) ? static_cast<int>(read.items.size()) : -1;
}

// Popups, unknown menus and positions out of range give (UINT)-1.
UINT GetMenuItemID(HMENU menu, int position) {
    window::Menu read;
    if (!Menus().Read(Handle(menu), read) || position < 0 ||
        static_cast<std::size_t>(position) >= read.items.size() ||
        (read.items[static_cast<std::size_t>(position)].flags & MF_POPUP) != 0) {
        return static_cast<UINT>(-1);
    }
    return read.items[static_cast<std::size_t>(position)].id;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
    window::Menu read;
    if (!Menus().Read(Handle(menu), read)) {
        return 0;
    }
    const window::MenuItem* entry = FindItem(read, item, flags);
    if (entry == nullptr) {
        return 0;
    }
    // Without a buffer, only the text length is returned. Otherwise up to size − 1 characters are
    // copied: size 4 with "Open" gives "Ope" and returns 3.
    if (text == nullptr || size <= 0) {
        return static_cast<int>(entry->text.size());
    }
    const std::size_t copied = std::min(entry->text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(text, entry->text.data(), copied);
    text[copied] = '\0';
    return static_cast<int>(copied);
}

// A nonzero byPosition takes item as an index; otherwise the first non-popup item with that
// command becomes the default.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
    bool found = false;
    Menus().Change(Handle(menu), [&](window::Menu& m) {
        if (byPosition != 0) {
            found = item < m.items.size();
            if (found) {
                m.defaultItem = static_cast<int>(item);
            }
            return;
        }
        for (std::size_t i = 0; i < m.items.size(); ++i) {
            if (m.items[i].id == item && (m.items[i].flags & MF_POPUP) == 0) {
                m.defaultItem = static_cast<int>(i);
                found = true;
                return;
            }
        }
    });
    return found ? TRUE : FALSE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    window::ShownMenu shown;
    if (!Menus().Read(Handle(menu), shown.menu) || !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    shown.owner = owner;
    shown.at = {x, y};
    // A copy is kept because shown is moved into Track; the chosen command is checked against this
    // snapshot, and a command that is missing or disabled becomes 0.
    const window::Menu items = shown.menu;
    UINT command = ThisMachine().Component<window::MenuTracking>().Track(std::move(shown));
    if (command != 0 && !Choosable(items, command)) {
        command = 0;
    }
    // With TPM_RETURNCMD, the command itself is the result, and no message is posted.
    if ((flags & TPM_RETURNCMD) != 0) {
        return static_cast<BOOL>(command);
    }
    if (command != 0 && (flags & TPM_NONOTIFY) == 0) {
        // The command is posted rather than sent, so the owner handles it after this call returns;
        // the result is then only TRUE or FALSE.
        PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
    }
    return command != 0 ? TRUE : FALSE;
}

}  // namespace platform::win32
