#include "platform/framework/window_object.h"

#include <vector>

#include "platform/framework/window_map.h"

namespace platform::framework {

CWnd::~CWnd() {
    // An object that dies before its window leaves the window to the system's handling.
    if (m_hWnd != nullptr) {
        if (superProcedure_ != nullptr) {
            UnsubclassWindow();
        } else {
            DetachHandle();
        }
    }
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
    return window != nullptr ? Windows().Find(window) : nullptr;
}

void CWnd::AttachHandle(HWND window) {
    m_hWnd = window;
    Windows().Attach(window, this);
}

void CWnd::DetachHandle() {
    Windows().Detach(m_hWnd);
    m_hWnd = nullptr;
}

LRESULT CWnd::FrameworkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* object = Windows().Find(window);
    if (object == nullptr && message == WM_NCCREATE && lParam != 0) {
        object = static_cast<CWnd*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (object != nullptr) {
            object->AttachHandle(window);
        }
    }
    if (object == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    const LRESULT result = object->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        object->DetachHandle();
        object->superProcedure_ = nullptr;
        object->PostNcDestroy();
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && OnCommand(wParam, lParam)) {
        return 0;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (superProcedure_ != nullptr) {
        return CallWindowProcA(superProcedure_, m_hWnd, message, wParam, lParam);
    }
    return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) {
    return FALSE;
}

BOOL CWnd::SubclassWindow(HWND window) {
    if (m_hWnd != nullptr || IsWindow(window) == FALSE || Windows().Find(window) != nullptr) {
        return FALSE;
    }
    AttachHandle(window);
    superProcedure_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::FrameworkProcedure)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(int id, CWnd* parent) {
    return parent != nullptr ? SubclassWindow(win32::GetDlgItem(parent->m_hWnd, id)) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    const HWND window = m_hWnd;
    if (window == nullptr || superProcedure_ == nullptr) {
        return nullptr;
    }
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProcedure_));
    superProcedure_ = nullptr;
    DetachHandle();
    return window;
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd != nullptr ? win32::DestroyWindow(m_hWnd) : FALSE;
}

std::string CWnd::GetWindowText() const {
    const int length = GetWindowTextLengthA(m_hWnd);
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = GetWindowTextA(m_hWnd, text.data(), length + 1);
    return std::string(text.data(), static_cast<std::size_t>(copied));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
    const DWORD old = GetStyle();
    const DWORD changed = (old & ~remove) | add;
    if (changed == old) {
        return FALSE;
    }
    SetWindowLongPtrA(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    return TRUE;
}

}  // namespace platform::framework
