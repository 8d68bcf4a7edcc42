#include "devicelib/system/cpu_share_state.h"

namespace yol::system {

CpuShareState::CpuShareState(platform::Machine&) {}

std::optional<CpuShareState::Totals> CpuShareState::Exchange(std::uint32_t caller,
                                                             std::uint32_t watched, Totals now) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = previous_.try_emplace({caller, watched}, now);
    if (inserted)
        return std::nullopt;
    return std::exchange(it->second, now);
}

}  // namespace yol::system
