// The framework's window object: one C++ object per window, whose virtual WindowProc is the
// window's message map. Windows the framework creates route every message to their object;
// an existing window (a dialog's control) joins through SubclassWindow / SubclassDlgItem and its
// own procedure stays the default handling.
#pragma once

#include <string>

#include "platform/desktop/win32_desktop.h"

namespace platform::framework {

using namespace platform::win32;

class CWnd {
  public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object of a window when it has one; null otherwise.
    static CWnd* FromHandlePermanent(HWND window);

    // The message map: handle what the class handles, pass the rest to the base class (and so to
    // DefWindowProc). WM_COMMAND goes to OnCommand first.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of a message: the procedure the window had before it was subclassed,
    // else the system's.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Seen by the modal loop before a message is translated and dispatched, for the message's
    // window and each of its parents up to the dialog; TRUE consumes it.
    virtual BOOL PreTranslateMessage(MSG* message);
    // A command from a control or an accelerator; TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // After the last message (WM_NCDESTROY), with the handle already gone.
    virtual void PostNcDestroy() {}

    // Makes this object the window's; the window keeps its procedure as the default handling.
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(int id, CWnd* parent);
    HWND UnsubclassWindow();

    // Thin forms of the system calls on this window.
    BOOL DestroyWindow();
    BOOL ShowWindow(int command) { return win32::ShowWindow(m_hWnd, command); }
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        return win32::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
        return win32::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
    }
    BOOL IsIconic() const { return win32::IsIconic(m_hWnd); }
    // The window's big (TRUE) or small icon; the answer is the one it had.
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(win32::SendMessageA(
            m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }
    void GetClientRect(LPRECT rect) const { win32::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(LPRECT rect) const { win32::GetWindowRect(m_hWnd, rect); }
    void Invalidate(BOOL erase = TRUE) { win32::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { win32::UpdateWindow(m_hWnd); }
    void SetWindowText(const std::string& text) { win32::SetWindowTextA(m_hWnd, text.c_str()); }
    std::string GetWindowText() const;
    HWND GetDlgItem(int id) const { return win32::GetDlgItem(m_hWnd, id); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return win32::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return win32::PostMessageA(m_hWnd, message, wParam, lParam);
    }
    DWORD GetStyle() const { return static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add);

    // The framework's window procedure: finds the object and calls its WindowProc. A window being
    // created finds it in CREATESTRUCTA::lpCreateParams.
    static LRESULT FrameworkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  protected:
    void AttachHandle(HWND window);
    void DetachHandle();

  private:
    WNDPROC superProcedure_ = nullptr;  // a subclassed window's own procedure
};

}  // namespace platform::framework
