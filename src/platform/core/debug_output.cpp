#include "platform/core/debug_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/machine.h"
#include "platform/core/thread.h"

namespace platform {

DebugOutput::DebugOutput(Clock& clock, bool echoToStderr, std::size_t capacity)
    : clock_(clock), slots_(std::max<std::size_t>(capacity, 1)), echo_(echoToStderr) {}

void DebugOutput::Write(std::string_view text) {
    const std::uint64_t timeMs = clock_.Now();
    const std::uint32_t threadId = CurrentThreadId();
    std::string_view process;
    if (TryThisMachine() != nullptr) {
        process = ThisProcess().Name();
    }
    std::lock_guard lock(mutex_);
    if (echo_) {
        std::fprintf(stderr, "[%llu ms %.*s] %.*s", static_cast<unsigned long long>(timeMs),
                     static_cast<int>(process.size()), process.data(),
                     static_cast<int>(text.size()), text.data());
        if (text.empty() || text.back() != '\n') {
            std::fputc('\n', stderr);
        }
    }
    Slot& slot = slots_[next_];
    slot.timeMs = timeMs;
    slot.threadId = threadId;
    const std::size_t textLength = std::min(text.size(), kMessageCapacity);
    std::memcpy(slot.text.data(), text.data(), textLength);
    slot.textLength = static_cast<std::uint16_t>(textLength);
    const std::size_t processLength = std::min(process.size(), kProcessNameCapacity);
    std::memcpy(slot.process.data(), process.data(), processLength);
    slot.processLength = static_cast<std::uint8_t>(processLength);
    next_ = (next_ + 1) % slots_.size();
    if (count_ < slots_.size()) {
        ++count_;
    } else {
        ++dropped_;
    }
}

template <class F>
void DebugOutput::ForEachLocked(F&& f) const {
    const std::size_t first = (next_ + slots_.size() - count_) % slots_.size();
    for (std::size_t i = 0; i < count_; ++i) {
        f(slots_[(first + i) % slots_.size()]);
    }
}

std::vector<DebugMessage> DebugOutput::Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<DebugMessage> messages;
    messages.reserve(count_);
    ForEachLocked([&](const Slot& slot) {
        DebugMessage message;
        message.text.assign(slot.Text());
        message.timeMs = slot.timeMs;
        message.threadId = slot.threadId;
        message.process.assign(slot.process.data(), slot.processLength);
        messages.push_back(std::move(message));
    });
    return messages;
}

std::vector<std::string> DebugOutput::Lines() const {
    std::string all;
    {
        std::lock_guard lock(mutex_);
        ForEachLocked([&](const Slot& slot) { all += slot.Text(); });
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(all.substr(start));
            break;
        }
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool DebugOutput::Contains(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    bool found = false;
    ForEachLocked([&](const Slot& slot) {
        found = found || slot.Text().find(fragment) != std::string_view::npos;
    });
    return found;
}

std::size_t DebugOutput::CountExact(std::string_view text) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    ForEachLocked([&](const Slot& slot) { count += slot.Text() == text ? 1 : 0; });
    return count;
}

std::uint64_t DebugOutput::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void DebugOutput::Clear() {
    std::lock_guard lock(mutex_);
    next_ = 0;
    count_ = 0;
    dropped_ = 0;
}

void DebugOutput::SetEcho(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

}  // namespace platform
