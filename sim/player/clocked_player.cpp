#include "player/clocked_player.h"

#include "platform/core/machine.h"

namespace sim::player {

ClockedPlayer::ClockedPlayer(platform::Machine& machine, UsbController& controller,
                             std::unique_ptr<ScenePlayer> player)
    : machine_(machine),
      controller_(controller),
      player_(std::move(player)),
      startUs_(machine.Clock().NowUs()),
      stop_(machine.Clock(), platform::EventType::ManualReset),
      thread_(machine, "scene player", [this] { Play(); }) {}

ClockedPlayer::~ClockedPlayer() {
    Stop();
    Join();
}

void ClockedPlayer::Join() {
    if (thread_.Joinable())
        thread_.Join();
}

void ClockedPlayer::Stop() {
    stop_.Set();
}

void ClockedPlayer::Play() {
    platform::Clock& clock = machine_.Clock();
    platform::Waitable* stop[] = {&stop_};
    while (player_) {
        const std::optional<std::uint32_t> next = player_->NextMs();
        if (!next)
            return;
        const std::int64_t dueUs = startUs_ + static_cast<std::int64_t>(*next) * 1000;
        const platform::WaitOutcome woke = clock.WaitUntil(stop, dueUs);
        if (woke.result != platform::WaitResult::Timeout)
            return;  // stopped, or the machine is shutting down
        player_->SendNext(controller_);
        sent_.fetch_add(1);
    }
}

}  // namespace sim::player
