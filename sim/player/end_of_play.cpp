#include "player/end_of_play.h"

#include <algorithm>

namespace sim::player {
namespace {

class EndedPlayer final : public ScenePlayer {
  public:
    EndedPlayer(std::unique_ptr<ScenePlayer> inner, std::uint32_t endMs, std::uint32_t graceMs)
        : inner_(std::move(inner)),
          endMs_(endMs),
          lastMs_(static_cast<std::uint32_t>(
              std::min<std::uint64_t>(std::uint64_t{endMs} + graceMs, kNeverUp))) {}

    std::optional<std::uint32_t> NextMs() const override {
        if (pastEnd_)
            return std::nullopt;
        const std::optional<std::uint32_t> next = inner_->NextMs();
        if (!next || *next > lastMs_)
            return std::nullopt;
        return next;
    }

    void SendNext(UsbController& controller) override {
        const std::optional<std::uint32_t> due = NextMs();
        if (!due)
            return;
        inner_->SendNext(controller);
        pastEnd_ = *due > endMs_;
    }

  private:
    std::unique_ptr<ScenePlayer> inner_;
    const std::uint32_t endMs_;
    const std::uint32_t lastMs_;
    bool pastEnd_ = false;  // the one frame after the end went
};

}  // namespace

TouchScript EndScriptAt(TouchScript script, std::uint32_t endMs) {
    std::erase_if(script.strokes, [endMs](const Stroke& s) { return s.DownMs() >= endMs; });
    for (Stroke& stroke : script.strokes) {
        // A finger moving at the end stops where the end finds it.
        const PositionMm atEnd = stroke.PositionAt(endMs);
        const std::size_t before = stroke.path.size();
        std::erase_if(stroke.path, [endMs](const Waypoint& w) { return w.tMs >= endMs; });
        if (stroke.path.size() != before && stroke.upMs > endMs)
            stroke.path.push_back({endMs, atEnd.x, atEnd.y});
        stroke.upMs = std::min(stroke.upMs, endMs);
    }
    return script;
}

std::unique_ptr<ScenePlayer> EndPlayAt(std::unique_ptr<ScenePlayer> player, std::uint32_t endMs,
                                       std::uint32_t graceMs) {
    if (!player)
        return nullptr;
    return std::make_unique<EndedPlayer>(std::move(player), endMs, graceMs);
}

}  // namespace sim::player
