/*
 * Keeps a list of windows that may need painting. When messages are taken, it offers a WM_PAINT
 * for the first watched window that is visible, still needs painting and passes the filter. Watch
 * adds a window without owning it, and Take prunes the list as it scans.
 */
#include "platform/desktop/paint_source.h"

#include "platform/desktop/window_pixels.h"

namespace platform::window {

void PaintSource::Watch(const std::shared_ptr<Window>& window) {
    std::lock_guard lock(mutex_);
    for (const auto& watched : watched_) {
        if (watched.lock() == window) {
            return;
        }
    }
    watched_.push_back(window);
}

// remove is ignored because the message is built anew from the window's state on each take.
bool PaintSource::Take(const MessageFilter& filter, bool /*remove*/, MSG& message) {
    std::lock_guard lock(mutex_);
    for (auto it = watched_.begin(); it != watched_.end();) {
        auto window = it->lock();
        if (window == nullptr || window->destroyed) {
            it = watched_.erase(it);
            continue;
        }
        auto pixels = PixelsOf(*window);
        bool needsPaint = false;
        {
            std::lock_guard pixelsLock(pixels->mutex);
            needsPaint = pixels->NeedsPaint();
        }
        // Windows that are gone, destroyed or no longer need painting leave the list; invisible or
        // filtered-out windows stay for a later take.
        if (!needsPaint) {
            it = watched_.erase(it);
            continue;
        }
        const MSG candidate{window->handle, win32::WM_PAINT, 0, 0, 0, {}};
        if ((window->style.load() & win32::WS_VISIBLE) != 0 && filter.Accepts(candidate)) {
            message = candidate;
            return true;
        }
        ++it;
    }
    return false;
}

}  // namespace platform::window
