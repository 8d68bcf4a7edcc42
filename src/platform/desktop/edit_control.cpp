// Edits ("EDIT"), as read-only fields of one or more lines: a white field (the face colour when
// read-only or disabled) with a frame and the text from its top-left, lines split at "\r\n" and
// long lines wrapped at spaces to the field's width in its font. Typing is not taken.
#include <string>
#include <vector>

#include "platform/desktop/control_drawing.h"
#include "platform/desktop/controls.h"
#include "platform/desktop/win32_controls.h"

namespace platform::window {

namespace {

using namespace platform::win32;

constexpr int kMargin = 3;
// Breaks at spaces so that no line is wider than `width` pixels in the edit's font (an over-long
// word stays whole on its own line).
std::string Wrapped(HWND edit, HDC dc, const std::string& text, int width) {
    std::string out;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        if (text[start] == '\r') {
            ++start;
            continue;
        }
        if (text[start] == '\n') {
            out += line + '\n';
            line.clear();
            ++start;
            continue;
        }
        std::size_t end = text.find_first_of(" \r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        if (line.empty()) {
            line = word;
        } else if (TextWidth(edit, dc, line + ' ' + word) > width) {
            out += line + '\n';
            line = word;
        } else {
            line += ' ' + word;
        }
        start = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    return out + line;
}

void Paint(HWND edit) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(edit, &paint);
    RECT rect{};
    GetClientRect(edit, &rect);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(edit, GWL_STYLE));
    const bool readOnly = (style & ES_READONLY) != 0 || !IsEnabled(edit);
    FillSolid(dc, rect, readOnly ? kFaceColor : kFieldColor);
    FrameSolid(dc, rect, kFrameColor);
    RECT inside{rect.left + kMargin, rect.top + kMargin, rect.right - kMargin,
                rect.bottom - kMargin};
    std::string text = WindowText(edit);
    if ((style & ES_MULTILINE) != 0) {
        text = Wrapped(edit, dc, text, inside.right - inside.left);
    } else if (const std::size_t end = text.find_first_of("\r\n"); end != std::string::npos) {
        text.resize(end);
    }
    DrawTextLines(edit, dc, text, inside, false, IsEnabled(edit) ? kTextColor : kGreyTextColor);
    EndPaint(edit, &paint);
}

LRESULT EditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint(edit);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_ENABLE:
            InvalidateRect(edit, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(edit);
            return 0;
        default:
            return ControlDefault(edit, message, wParam, lParam);
    }
}

}  // namespace

WNDPROC EditClassProcedure() {
    return &EditProcedure;
}

}  // namespace platform::window
