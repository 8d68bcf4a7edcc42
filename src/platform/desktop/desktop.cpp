/*
 * The desktop hooks itself into the machine's window manager when built and unhooks when
 * destroyed, registering the control classes as it starts. Each thread queue gets a paint source
 * and a timer source, made on first request and kept per thread. Invalidate marks a window's
 * pixels and wakes its queue so that thread paints; Place moves and resizes pixels, then sends
 * WM_MOVE and WM_SIZE. Every change of pixels or places bumps a damage counter and calls the
 * single listener. It also gives the default handling of some messages and drops per-window state
 * when a window goes.
 */
#include "platform/desktop/desktop.h"

#include "platform/core/machine.h"
#include "platform/desktop/win32_desktop.h"

namespace platform::window {

Desktop::Desktop(Machine& machine)
    : machine_(machine), windows_(machine.Component<WindowManager>()) {
    // The hooks go in first, so visibility and destroy notices from now on reach this desktop.
    windows_.SetDesktopHooks(this);
    RegisterControlClasses();
    // Windows shown before the desktop was first asked for still get their first paint.
    for (const auto& window : windows_.TopLevelWindows()) {
        if ((window->style.load() & win32::WS_VISIBLE) != 0) {
            Invalidate(window, nullptr, true);
        }
    }
}

Desktop::~Desktop() {
    windows_.SetDesktopHooks(nullptr);
}

Desktop::ThreadSources& Desktop::SourcesOf(ThreadQueue& queue) {
    std::lock_guard lock(mutex_);
    // One entry per thread: a later lookup from the same thread finds the sources made the first
    // time and adds nothing to the queue.
    auto [it, added] = sources_.try_emplace(queue.Thread());
    if (added) {
        it->second.timers = std::make_shared<TimerSource>(machine_.Clock());
        it->second.paint = std::make_shared<PaintSource>();
        queue.AddSource(it->second.paint);
        queue.AddSource(it->second.timers);
    }
    // The reference stays usable after the lock is dropped, because std::map does not move entries
    // on insertion and nothing in this file erases them.
    return it->second;
}

TimerSource& Desktop::TimersOf(ThreadQueue& queue) {
    return *SourcesOf(queue).timers;
}

PaintSource& Desktop::PaintOf(ThreadQueue& queue) {
    return *SourcesOf(queue).paint;
}

void Desktop::Invalidate(const std::shared_ptr<Window>& window, const win32::RECT* area,
                         bool erase) {
    // The pixels' lock covers only the region change; watching and waking happen without it.
    auto pixels = PixelsOf(*window);
    const win32::RECT rect = window->Rect();
    {
        std::lock_guard lock(pixels->mutex);
        pixels->Invalidate(area, erase, Width(rect), Height(rect));
    }
    // The paint source of the window's own thread watches it, and waking the queue lets a waiting
    // thread pick up the paint.
    PaintOf(*window->queue).Watch(window);
    window->queue->Wake();
}

// Each rect is relative to its parent, so the corners add up: a child at (10,20) in a top-level
// window at (100,50) lies at (110,70). The loop ends when Find gives null for a missing parent.
win32::POINT Desktop::ScreenOrigin(const Window& window) {
    const win32::RECT rect = window.Rect();
    win32::POINT origin{rect.left, rect.top};
    for (auto parent = windows_.Find(window.parent); parent != nullptr;
         parent = windows_.Find(parent->parent)) {
        const win32::RECT outer = parent->Rect();
        origin.x += outer.left;
        origin.y += outer.top;
    }
    return origin;
}

void Desktop::Place(const std::shared_ptr<Window>& window, const win32::RECT& rect, bool repaint,
                    WPARAM sizeKind) {
    const win32::RECT old = window->Rect();
    // The new rect and fitted pixels are in place before WM_MOVE and WM_SIZE go out, so handlers
    // see the new size.
    window->SetRect(rect);
    auto pixels = PixelsOf(*window);
    {
        std::lock_guard lock(pixels->mutex);
        pixels->FitTo(Width(rect), Height(rect));
    }
    auto& manager = windows_;
    LRESULT ignored = 0;
    if (old.left != rect.left || old.top != rect.top) {
        // x goes in the low 16 bits and y in the high: (30,40) gives 0x0028001E. The send waits
        // with no time limit and its result is ignored.
        manager.Send(window->handle, win32::WM_MOVE, 0,
                     static_cast<LPARAM>((rect.left & 0xFFFF) | ((rect.top & 0xFFFF) << 16)),
                     kInfinite, &ignored);
    }
    // A pure move sends only WM_MOVE, a pure resize only WM_SIZE.
    if (Width(old) != Width(rect) || Height(old) != Height(rect)) {
        manager.Send(window->handle, win32::WM_SIZE, sizeKind,
                     static_cast<LPARAM>((Width(rect) & 0xFFFF) | ((Height(rect) & 0xFFFF) << 16)),
                     kInfinite, &ignored);
    }
    if (repaint) {
        Invalidate(window, nullptr, true);
    }
    // Damage is noted on every call, even when the rect did not change.
    NoteDamage();
}

void Desktop::NoteDamage() {
    // The counter moves before the listener runs, so a listener reading DamageGeneration sees the
    // new value.
    damage_.fetch_add(1);
    std::lock_guard lock(damageListenerMutex_);
    // The call runs under the listener's mutex, which is why SetDamageListener waits for a call
    // under way.
    if (damageListener_) {
        damageListener_();
    }
}

void Desktop::SetDamageListener(std::function<void()> listener) {
    std::lock_guard lock(damageListenerMutex_);
    damageListener_ = std::move(listener);
}

std::optional<LRESULT> Desktop::DefaultProcedure(HWND handle, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    switch (message) {
        case win32::WM_PAINT: {
            if (win32::IsIconic(handle)) {
                PaintIcon(handle);
                return 0;
            }
            win32::PAINTSTRUCT paint{};
            // A non-minimised window with no paint of its own is validated without drawing
            // anything.
            win32::BeginPaint(handle, &paint);
            win32::EndPaint(handle, &paint);
            return 0;
        }
        case win32::WM_ERASEBKGND: {
            auto window = windows_.Find(handle);
            if (window == nullptr || window->windowClass->background == nullptr) {
                // With no class background brush, nothing is erased and 0 is returned.
                return 0;
            }
            win32::RECT area{};
            win32::GetClientRect(handle, &area);
            win32::FillRect(reinterpret_cast<win32::HDC>(wParam), &area,
                            window->windowClass->background);
            return 1;
        }
        case win32::WM_ICONERASEBKGND: {
            win32::RECT area{};
            win32::GetClientRect(handle, &area);
            win32::HBRUSH brush = win32::CreateSolidBrush(kDesktopColor);
            win32::FillRect(reinterpret_cast<win32::HDC>(wParam), &area, brush);
            win32::DeleteObject(brush);
            return 1;
        }
        case win32::WM_SETICON:
        case win32::WM_GETICON: {
            auto window = windows_.Find(handle);
            // wParam indexes the window's icons up to ICON_BIG; a larger value or an unknown
            // window gives 0. WM_SETICON returns the icon it replaced.
            if (window == nullptr || wParam > win32::ICON_BIG) {
                return 0;
            }
            auto& icon = window->icons[wParam];
            return static_cast<LRESULT>(message == win32::WM_SETICON
                                            ? icon.exchange(static_cast<std::uintptr_t>(lParam))
                                            : icon.load());
        }
        case win32::WM_SETCURSOR: {
            // The class's shape, else the arrow, over the client area.
            auto window = windows_.Find(handle);
            win32::HCURSOR shape = window != nullptr ? window->windowClass->cursor : nullptr;
            win32::SetCursor(shape != nullptr ? shape
                                              : win32::LoadCursorA(nullptr, win32::IDC_ARROW));
            return win32::TRUE;
        }
        case win32::WM_SYSCOMMAND:
            // The low four bits of the command are masked off before each comparison.
            if ((wParam & 0xFFF0) == win32::SC_MOVE || (wParam & 0xFFF0) == win32::SC_SIZE) {
                return MoveSizeLoop(handle, wParam);
            }
            if ((wParam & 0xFFF0) == win32::SC_CLOSE) {
                // SC_CLOSE returns whatever the window's WM_CLOSE handling returns.
                return win32::SendMessageA(handle, win32::WM_CLOSE, 0, 0);
            }
            if ((wParam & 0xFFF0) == win32::SC_MINIMIZE || (wParam & 0xFFF0) == win32::SC_RESTORE) {
                win32::ShowWindow(handle, (wParam & 0xFFF0) == win32::SC_MINIMIZE
                                              ? win32::SW_MINIMIZE
                                              : win32::SW_RESTORE);
            }
            return 0;
        default:
            return std::nullopt;
    }
}

void Desktop::VisibilityChanged(const std::shared_ptr<Window>& window, bool visible) {
    if (visible) {
        // Hiding paints nothing but is still damage, since the monitor picture loses the window.
        Invalidate(window, nullptr, true);
    }
    NoteDamage();
}

void Desktop::Destroyed(Window& window) {
    input_.Forget(window.handle);
    controls_.Forget(window.handle);
    {
        std::lock_guard lock(mutex_);
        // find, not SourcesOf, so a thread that never asked for sources gets none made here.
        auto it = sources_.find(window.queue->Thread());
        if (it != sources_.end()) {
            it->second.timers->KillAllOf(window.handle);
        }
    }
    NoteDamage();
}

}  // namespace platform::window
