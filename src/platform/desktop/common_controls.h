// The common control classes each process has asked for (InitCommonControlsEx). The desktop's
// controls do not need the call to work; it is kept so that a program's start can be checked.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/core/win32_types.h"

namespace platform {
class Machine;
}

namespace platform::win32 {

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
static_assert(sizeof(INITCOMMONCONTROLSEX) == 8);

inline constexpr DWORD ICC_LISTVIEW_CLASSES = 0x00000001;
inline constexpr DWORD ICC_TREEVIEW_CLASSES = 0x00000002;
inline constexpr DWORD ICC_BAR_CLASSES = 0x00000004;
inline constexpr DWORD ICC_TAB_CLASSES = 0x00000008;
inline constexpr DWORD ICC_UPDOWN_CLASS = 0x00000010;
inline constexpr DWORD ICC_PROGRESS_CLASS = 0x00000020;
inline constexpr DWORD ICC_HOTKEY_CLASS = 0x00000040;
inline constexpr DWORD ICC_ANIMATE_CLASS = 0x00000080;
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;
inline constexpr DWORD ICC_STANDARD_CLASSES = 0x00004000;
inline constexpr DWORD ICC_LINK_CLASS = 0x00008000;

// FALSE for a record of another size or class flags outside the known ones.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

}  // namespace platform::win32

namespace platform::window {

class CommonControls {
  public:
    explicit CommonControls(Machine&) {}
    void Add(std::uint32_t processId, win32::DWORD classes);
    // The class flags the process asked for so far (0 when it never called).
    win32::DWORD ClassesOf(std::uint32_t processId) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, win32::DWORD> classes_;
};

}  // namespace platform::window
