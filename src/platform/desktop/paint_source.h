// One thread's WM_PAINT: made for a visible window of the thread while part of it is invalid, after
// everything posted. The message stays until the paint validates the window.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/window/message_queue.h"
#include "platform/window/window_manager.h"

namespace platform::window {

class PaintSource final : public MessageSource {
  public:
    // The window has something to paint (or may have): look at it when messages are taken.
    void Watch(const std::shared_ptr<Window>& window);

    bool Take(const MessageFilter& filter, bool remove, MSG& message) override;

  private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<Window>> watched_;
};

}  // namespace platform::window
