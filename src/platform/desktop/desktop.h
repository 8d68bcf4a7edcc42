// The machine's desktop: the timers and paint of each thread's queue, default paint handling, and
// the pictures of the windows on each monitor. Presentation (showing the pictures somewhere) is not
// its business: a presenter reads MonitorPicture.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/desktop/controls.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/input_state.h"
#include "platform/desktop/paint_source.h"
#include "platform/desktop/surface_pool.h"
#include "platform/desktop/timer_source.h"
#include "platform/desktop/window_pixels.h"
#include "platform/window/window_manager.h"

namespace platform {
class Machine;
}

namespace platform::window {

// What shows where no window is (and behind a minimised window's icon).
inline constexpr win32::COLORREF kDesktopColor = 0x00B06400;  // RGB(0, 100, 176)

class Desktop final : public DesktopHooks {
  public:
    explicit Desktop(Machine& machine);
    ~Desktop() override;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    WindowManager& Windows() { return windows_; }
    Machine& OwnerMachine() { return machine_; }
    window::Cursor& Pointer() { return cursor_; }
    InputState& Input() { return input_; }
    ControlStates& Controls() { return controls_; }
    // Memory bitmaps freed by one paint, for the next.
    SurfacePool& Bitmaps() { return bitmaps_; }
    TimerSource& TimersOf(ThreadQueue& queue);
    PaintSource& PaintOf(ThreadQueue& queue);

    // Adds to the window's invalid region (null: all of it) and lets its thread paint.
    void Invalidate(const std::shared_ptr<Window>& window, const win32::RECT* area, bool erase);
    // A window's top-left corner in screen coordinates.
    win32::POINT ScreenOrigin(const Window& window);
    // Moves and sizes a window; WM_MOVE and WM_SIZE (of the given kind) follow, a visible window
    // is repainted.
    void Place(const std::shared_ptr<Window>& window, const win32::RECT& rect, bool repaint,
               WPARAM sizeKind = win32::SIZE_RESTORED);

    // The desktop as the monitor shows it: the visible top-level windows in z-order (topmost ones
    // last) with their children. Null for a monitor that does not exist.
    SurfacePtr MonitorPicture(std::size_t monitor);
    // The same picture drawn into a surface the caller keeps (a presenter reuses one per monitor);
    // false, drawing nothing, when the monitor does not exist or the surface is not its size.
    bool DrawMonitor(std::size_t monitor, cairo_surface_t* target);
    // One window with its children.
    SurfacePtr WindowPicture(HWND window);
    static bool SavePng(cairo_surface_t* picture, const std::filesystem::path& path);

    // --- Damage: word that a monitor's picture may have changed -------------------------------
    // Counts every change of window pixels or places (a paint ends, a window moves, shows, hides,
    // goes). A presenter repaints when it moved on.
    std::uint64_t DamageGeneration() const { return damage_.load(); }
    void NoteDamage();
    // One listener (a presenter), called on the thread that made the change, with no desktop lock
    // held; it must only take note. Empty removes it; removal waits for a call under way.
    void SetDamageListener(std::function<void()> listener);

    // --- Input, as a person gives it (tests and presenters inject it) ---------------------------
    enum class PointerAction { Move, LeftDown, LeftUp, RightDown, RightUp };
    // Moves the pointer to a screen point and tells the window under it (or holding the
    // capture): WM_SETCURSOR first, then the pointer message in client coordinates.
    void InjectPointer(win32::POINT screen, PointerAction action);
    // A key goes down or up at the focused window (else the top visible window).
    void InjectKey(WPARAM key, bool down);
    // Wheel notches (positive: away from the user) as WM_MOUSEWHEEL to the window keys go to,
    // with the pointer's screen position.
    void InjectWheel(int notches);
    // A click on the close box of a window's caption (WS_SYSMENU): WM_SYSCOMMAND SC_CLOSE, which
    // the default handling turns into WM_CLOSE. False when the window has no close box.
    bool PressCloseBox(HWND window);
    // A click on the minimise box (WS_MINIMIZEBOX): WM_SYSCOMMAND SC_MINIMIZE, which the default
    // handling turns into ShowWindow(SW_MINIMIZE). A minimised window shows only its own pixels,
    // in an icon box along the bottom of the primary monitor; a click on it restores it.
    bool PressMinimizeBox(HWND window);
    HWND WindowAt(win32::POINT screen);
    HWND ForegroundWindow();
    // WM_SYSCOMMAND SC_MOVE / SC_SIZE: follows the captured pointer until the button is released.
    LRESULT MoveSizeLoop(HWND window, WPARAM command);

    // DesktopHooks
    std::optional<LRESULT> DefaultProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) override;
    void VisibilityChanged(const std::shared_ptr<Window>& window, bool visible) override;
    void MinimizedChanged(const std::shared_ptr<Window>& window, bool minimized) override;
    void Destroyed(Window& window) override;

  private:
    struct ThreadSources {
        std::shared_ptr<TimerSource> timers;
        std::shared_ptr<PaintSource> paint;
    };
    ThreadSources& SourcesOf(ThreadQueue& queue);
    // The first icon box no other minimised window holds.
    win32::RECT FreeIconBox(const Window& window);
    // A minimised window's default paint: the desktop's colour and its icon in the middle.
    void PaintIcon(HWND window);
    bool IsWindowGone(HWND window);
    // The focused window, else the top visible one; null when it takes no input.
    HWND KeyTarget();

    Machine& machine_;
    WindowManager& windows_;
    std::mutex mutex_;
    std::map<ThreadId, ThreadSources> sources_;
    window::Cursor cursor_;
    InputState input_;
    ControlStates controls_;
    SurfacePool bitmaps_;
    std::atomic<std::uint64_t> damage_{0};
    std::mutex damageListenerMutex_;
    std::function<void()> damageListener_;
};

}  // namespace platform::window
