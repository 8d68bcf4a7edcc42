/*
 * Keeps, for each process id, the union of the class flags that process has passed to
 * InitCommonControlsEx. Add and ClassesOf share one mutex, so they may be called from any thread.
 */
#include "platform/desktop/common_controls.h"

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"

namespace platform::window {

void CommonControls::Add(std::uint32_t processId, win32::DWORD classes) {
    std::lock_guard lock(mutex_);
    // OR-ing makes repeated calls add up: flags 0x1 and then 0x4 leave 0x5 recorded for the
    // process.
    classes_[processId] |= classes;
}

win32::DWORD CommonControls::ClassesOf(std::uint32_t processId) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(processId);
    return it == classes_.end() ? 0 : it->second;
}

}  // namespace platform::window

namespace platform::win32 {

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    // Any flag above the low 16 bits makes the whole call fail, and nothing is recorded.
    constexpr DWORD kKnownClasses = 0x0000FFFF;
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX) ||
        (init->dwICC & ~kKnownClasses) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The flags are stored under the calling process's id on this machine's CommonControls
    // component.
    ThisMachine().Component<window::CommonControls>().Add(ThisProcess().Id(), init->dwICC);
    return TRUE;
}

}  // namespace platform::win32
