// The machine's menus (by handle) and the popup menus shown to a person, who picks a command or
// dismisses the menu: a test sets an answerer, or answers a waiting menu with Choose.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/desktop_types.h"

namespace platform {
class Machine;
}

namespace platform::window {

struct MenuItem {
    win32::UINT flags = 0;
    win32::UINT id = 0;
    std::string text;
    std::uintptr_t submenu = 0;  // with MF_POPUP
};

struct Menu {
    std::vector<MenuItem> items;
    int defaultItem = -1;  // position
};

class MenuTable {
  public:
    explicit MenuTable(Machine&) {}

    std::uintptr_t Add(Menu menu);
    bool Remove(std::uintptr_t handle);
    // Runs `change` on the menu under the table's lock; false for an unknown handle.
    bool Change(std::uintptr_t handle, const std::function<void(Menu&)>& change);
    // A copy of the menu; false for an unknown handle.
    bool Read(std::uintptr_t handle, Menu& out) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::uintptr_t, Menu> menus_;
    std::uintptr_t next_ = 0x30000;
};

struct ShownMenu {
    win32::HWND owner = nullptr;
    win32::POINT at{};
    Menu menu;
    win32::UINT chosen = 0;  // 0 while open or when dismissed
    bool open = true;
};

class MenuTracking {
  public:
    explicit MenuTracking(Machine&) {}

    // Picks a command (0 dismisses) as each menu opens; without one a menu waits for Choose.
    using Answerer = std::function<win32::UINT(const ShownMenu&)>;
    void SetAnswerer(Answerer answerer);
    std::vector<ShownMenu> Shown() const;
    // Answers the menu that is open; false when none is.
    bool Choose(win32::UINT command);

    // TrackPopupMenu's part: the chosen command, 0 when dismissed or the program ends.
    win32::UINT Track(ShownMenu shown);

  private:
    struct Waiting;
    mutable std::mutex mutex_;
    Answerer answerer_;
    std::vector<ShownMenu> shown_;
    std::vector<std::pair<std::size_t, std::shared_ptr<Waiting>>> waiting_;
};

}  // namespace platform::window
