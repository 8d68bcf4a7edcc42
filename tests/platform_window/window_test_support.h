// A window procedure that records what its window receives (message, parameters, thread) into a
// recorder handed over in CreateWindowExA's parameter, and lets a test choose answers.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/window/win32_window.h"

namespace platform::window::testing {

using namespace platform::win32;

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

class Recorder {
  public:
    // Answers a message instead of DefWindowProcA when it gives a value.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> answer;

    void Add(const Seen& seen) {
        std::lock_guard lock(mutex_);
        seen_.push_back(seen);
    }
    std::vector<Seen> All() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<Seen> Of(UINT message) const {
        std::vector<Seen> found;
        for (const Seen& seen : All()) {
            if (seen.message == message) {
                found.push_back(seen);
            }
        }
        return found;
    }
    std::vector<UINT> Messages() const {
        std::vector<UINT> messages;
        for (const Seen& seen : All()) {
            messages.push_back(seen.message);
        }
        return messages;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

inline LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (recorder != nullptr) {
        recorder->Add(Seen{message, wParam, lParam, GetCurrentThreadId()});
        if (recorder->answer) {
            if (auto answer = recorder->answer(window, message, wParam, lParam)) {
                return *answer;
            }
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

inline constexpr char kRecordingClass[] = "RecordingWindow";

// Registers the recording class in the calling process (a second call fails harmlessly).
inline void RegisterRecordingClass() {
    WNDCLASSA description{};
    description.lpfnWndProc = &RecordingProc;
    description.hInstance = GetModuleHandleA(nullptr);
    description.lpszClassName = kRecordingClass;
    RegisterClassA(&description);
}

inline HWND CreateRecordingWindow(Recorder& recorder, HWND parent = nullptr) {
    RegisterRecordingClass();
    return CreateWindowExA(0, kRecordingClass, "", 0, 0, 0, 0, 0, parent, nullptr,
                           GetModuleHandleA(nullptr), &recorder);
}

// Handles everything queued for the calling thread; returns how many posted messages it took.
inline int PumpWaiting() {
    int taken = 0;
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++taken;
    }
    return taken;
}

// A message loop until WM_QUIT; its exit code.
inline int RunMessageLoop() {
    MSG message{};
    BOOL result = 0;
    while ((result = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return result == 0 ? static_cast<int>(message.wParam) : -1;
}

}  // namespace platform::window::testing
