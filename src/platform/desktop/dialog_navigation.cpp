// The dialog manager's moves between a dialog's controls: the tab order (visible, enabled
// children with WS_TABSTOP, in creation order) and the groups of radio buttons (from a child with
// WS_GROUP up to the next one).
#include <vector>

#include "platform/core/machine.h"
#include "platform/desktop/win32_controls.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/window/window_manager.h"

namespace platform::win32 {

namespace {

std::vector<HWND> Children(HWND dialog) {
    std::vector<HWND> children;
    for (const auto& child :
         ThisMachine().Component<window::WindowManager>().ChildWindows(dialog)) {
        children.push_back(child->handle);
    }
    return children;
}

DWORD Style(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
}

bool Takes(HWND window) {
    return IsWindowVisible(window) && IsWindowEnabled(window);
}

// The index of `control` among the children, or -1.
int IndexOf(const std::vector<HWND>& children, HWND control) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i] == control) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    const std::vector<HWND> children = Children(dialog);
    const int count = static_cast<int>(children.size());
    if (count == 0) {
        return nullptr;
    }
    const int start = IndexOf(children, control);
    const int step = previous ? -1 : 1;
    int index = start < 0 ? (previous ? count : -1) : start;
    for (int tried = 0; tried < count; ++tried) {
        index = (index + step + count) % count;
        const HWND candidate = children[static_cast<std::size_t>(index)];
        if ((Style(candidate) & WS_TABSTOP) != 0 && Takes(candidate)) {
            return candidate;
        }
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    const std::vector<HWND> children = Children(dialog);
    const int at = IndexOf(children, control);
    if (at < 0) {
        return nullptr;
    }
    // The group: back to its first child (the one with WS_GROUP), forward to the next group.
    int first = at;
    while (first > 0 && (Style(children[static_cast<std::size_t>(first)]) & WS_GROUP) == 0) {
        --first;
    }
    int last = at;
    while (last + 1 < static_cast<int>(children.size()) &&
           (Style(children[static_cast<std::size_t>(last + 1)]) & WS_GROUP) == 0) {
        ++last;
    }
    const int size = last - first + 1;
    const int step = previous ? -1 : 1;
    return children[static_cast<std::size_t>(first + ((at - first + step + size) % size))];
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int checked) {
    for (int id = first; id <= last; ++id) {
        if (HWND button = GetDlgItem(dialog, id)) {
            SendMessageA(button, BM_SETCHECK, id == checked ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    return button != nullptr ? static_cast<UINT>(SendMessageA(button, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND button = GetDlgItem(dialog, id);
    if (button == nullptr) {
        return FALSE;
    }
    SendMessageA(button, BM_SETCHECK, check, 0);
    return TRUE;
}

}  // namespace platform::win32
