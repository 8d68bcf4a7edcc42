#include "player/live_finger.h"

#include <algorithm>

#include "platform/core/machine.h"
#include "player/player_for_family.h"

namespace sim::player {

namespace {

// Frames of the family between a finger's Down and a moment after its Up: a script of one stroke
// that starts now, so the family's own player writes the frame (or the lift) as it would in play.
TouchScript OneStroke(double xMm, double yMm, bool lifted) {
    TouchScript script;
    Stroke stroke;
    stroke.path.push_back(Waypoint{0, xMm, yMm});
    stroke.upMs = lifted ? 1 : kNeverUp;
    script.strokes.push_back(std::move(stroke));
    return script;
}

}  // namespace

LiveFinger::LiveFinger(platform::Machine& machine, UsbController& controller,
                       ControllerFamily family, double radiusMm)
    : machine_(machine),
      controller_(controller),
      family_(family),
      radiusMm_(radiusMm),
      changed_(machine.Clock(), platform::EventType::AutoReset),
      thread_(machine, "live finger", [this] { Play(); }) {}

LiveFinger::~LiveFinger() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.Set();
    if (thread_.Joinable()) {
        thread_.Join();
    }
}

void LiveFinger::Down(double x, double y) {
    {
        std::lock_guard lock(mutex_);
        state_.down = true;
        state_.lifting = false;
        state_.x = x;
        state_.y = y;
    }
    changed_.Set();
}

void LiveFinger::Move(double x, double y) {
    std::lock_guard lock(mutex_);
    if (state_.down) {
        state_.x = x;
        state_.y = y;
    }
}

void LiveFinger::Up() {
    {
        std::lock_guard lock(mutex_);
        if (!state_.down) {
            return;
        }
        state_.down = false;
        state_.lifting = true;
    }
    changed_.Set();
}

std::uint64_t LiveFinger::TransfersSent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

void LiveFinger::Play() {
    for (;;) {
        State state;
        {
            std::lock_guard lock(mutex_);
            if (stopping_ && !state_.down && !state_.lifting) {
                return;
            }
            if (stopping_ && state_.down) {
                state_.down = false;
                state_.lifting = true;
            }
            state = state_;
            state_.lifting = false;
        }
        if (state.down || state.lifting) {
            SendFrame(state);
            // The next frame comes a frame period later, unless the finger is lifted meanwhile.
            if (changed_.Wait(kScanFramePeriodMs) == platform::WaitResult::Failed) {
                return;
            }
        } else if (changed_.Wait() != platform::WaitResult::Signaled) {
            return;
        }
    }
}

void LiveFinger::SendFrame(const State& state) {
    const yol::ScreenProperty screen = controller_.ScreenProperty();
    // A screen property without its size reads as the size the drivers assume then.
    const double widthMm = screen.Width != 0 ? screen.Width : 1024.0;
    const double heightMm = screen.Height != 0 ? screen.Height : 768.0;
    const double xMm = std::clamp(state.x, 0.0, 1.0) * widthMm;
    const double yMm = std::clamp(state.y, 0.0, 1.0) * heightMm;
    // Down: the frame of this moment. Lifting: that frame and the ones after it that show the
    // lift, as the family's player sends them.
    const std::uint32_t endMs = state.lifting ? kScanFramePeriodMs : 0;
    auto player = MakeFamilyPlayer(family_, OneStroke(xMm, yMm, state.lifting), endMs, radiusMm_);
    if (player == nullptr) {
        return;
    }
    std::uint64_t sent = 0;
    for (auto next = player->NextMs(); next && *next <= endMs; next = player->NextMs()) {
        player->SendNext(controller_);
        ++sent;
    }
    std::lock_guard lock(mutex_);
    sent_ += sent;
}

}  // namespace sim::player
