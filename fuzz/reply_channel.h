// A command channel whose controller answers every feature read with the next bytes of the input
// (a read past the input's end fails), for the library targets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "devicelib/transport/command_channel.h"

namespace fuzz {

class ReplyChannel final : public devicelib::CommandChannel {
  public:
    ReplyChannel(std::uint16_t productId, std::span<const std::uint8_t> replies)
        : productId_(productId), replies_(replies) {}

    std::optional<devicelib::DeviceIdentity> ReadAttributes() override {
        return devicelib::DeviceIdentity{0x6615, productId_};
    }
    bool SetFeature(devicelib::FrameBytes) override { return true; }
    bool GetFeature(devicelib::FrameBytes frame) override {
        if (replies_.size() < frame.size()) {
            return false;
        }
        std::copy_n(replies_.begin(), frame.size(), frame.begin());
        replies_ = replies_.subspan(frame.size());
        return true;
    }
    void Pause(std::uint32_t) override {}

  private:
    std::uint16_t productId_;
    std::span<const std::uint8_t> replies_;
};

}  // namespace fuzz
