// Windows that paint with a procedure the test chooses, a pump, and reading pictures by pixel or
// against reference PNG files.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/machine.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_desktop.h"

namespace platform::window::testing {

using namespace platform::win32;

// What a test window does with each message; DefWindowProcA when it gives nothing.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

inline LRESULT HandlerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (handler != nullptr && *handler) {
        if (auto answer = (*handler)(window, message, wParam, lParam)) {
            return *answer;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

inline constexpr char kTestClass[] = "DesktopTestWindow";

// The class erases to white.
inline void RegisterTestClass() {
    WNDCLASSA description{};
    description.lpfnWndProc = &HandlerProc;
    description.lpszClassName = kTestClass;
    description.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t{5 + 1});  // COLOR_WINDOW
    RegisterClassA(&description);
}

inline Desktop& TheDesktop() {
    return ThisMachine().Component<Desktop>();
}

// The desktop is there before the window, as it is on a machine with a display.
inline HWND CreateTestWindow(Handler& handler, RECT rect, DWORD style = WS_POPUP | WS_VISIBLE,
                             HWND parent = nullptr, DWORD exStyle = 0) {
    TheDesktop();
    RegisterTestClass();
    return CreateWindowExA(exStyle, kTestClass, "", style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr,
                           &handler);
}

// Paints the whole client area in one colour; the paint's rectangle is the answer.
inline RECT FillClient(HWND window, COLORREF color) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    HBRUSH brush = CreateSolidBrush(color);
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return paint.rcPaint;
}

// A window painted in one colour, except while minimised (the desktop then draws its icon).
inline Handler Filling(COLORREF color) {
    return [color](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_PAINT || IsIconic(window)) {
            return std::nullopt;
        }
        FillClient(window, color);
        return 0;
    };
}

inline void Pump() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// 0xRRGGBB of a pixel.
inline std::uint32_t PixelAt(cairo_surface_t* picture, int x, int y) {
    cairo_surface_flush(picture);
    const auto* row = cairo_image_surface_get_data(picture) +
                      static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(picture);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu;
}

inline std::uint32_t Rgb(COLORREF color) {
    return (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

// Share of pixels whose channels differ by more than `channelTolerance`.
inline double DifferingShare(cairo_surface_t* a, cairo_surface_t* b, int channelTolerance) {
    const int width = cairo_image_surface_get_width(a);
    const int height = cairo_image_surface_get_height(a);
    if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b)) {
        return 1.0;
    }
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = PixelAt(a, x, y);
            const std::uint32_t q = PixelAt(b, x, y);
            for (int shift = 0; shift < 24; shift += 8) {
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) -
                             static_cast<int>((q >> shift) & 0xFF)) > channelTolerance) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(width) * height);
}

// Compares a picture with reference/<name>.png (YOL_UPDATE_PICTURES=1 writes it instead) and
// leaves the picture beside the test's temporary files for a look.
inline void ExpectLooksLikeReference(cairo_surface_t* picture, const std::string& name) {
    const std::filesystem::path reference =
        std::filesystem::path(YOL_DESKTOP_REFERENCE_DIR) / (name + ".png");
    Desktop::SavePng(picture, std::filesystem::path(::testing::TempDir()) / (name + ".png"));
    if (const char* update = std::getenv("YOL_UPDATE_PICTURES");
        update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(Desktop::SavePng(picture, reference));
        return;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.string().c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << reference;
    EXPECT_LT(DifferingShare(picture, expected, 24), 0.01) << name;
    cairo_surface_destroy(expected);
}

}  // namespace platform::window::testing
