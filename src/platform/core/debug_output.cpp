#include "platform/core/debug_output.h"

#include <cstdio>

#include "platform/core/clock.h"
#include "platform/core/machine.h"
#include "platform/core/thread.h"

namespace platform {

DebugOutput::DebugOutput(Clock& clock, bool echoToStderr) : clock_(clock), echo_(echoToStderr) {}

void DebugOutput::Write(std::string_view text) {
    DebugMessage message;
    message.text.assign(text);
    message.timeMs = clock_.Now();
    message.threadId = CurrentThreadId();
    if (TryThisMachine() != nullptr) {
        message.process = ThisProcess().Name();
    }
    std::lock_guard lock(mutex_);
    if (echo_) {
        std::fprintf(stderr, "[%llu ms %s] %.*s", static_cast<unsigned long long>(message.timeMs),
                     message.process.c_str(), static_cast<int>(text.size()), text.data());
        if (text.empty() || text.back() != '\n') {
            std::fputc('\n', stderr);
        }
    }
    messages_.push_back(std::move(message));
}

std::vector<DebugMessage> DebugOutput::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> DebugOutput::Lines() const {
    std::string all;
    {
        std::lock_guard lock(mutex_);
        for (const DebugMessage& message : messages_) {
            all += message.text;
        }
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
    for (const DebugMessage& message : messages_) {
        if (message.text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::size_t DebugOutput::CountExact(std::string_view text) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const DebugMessage& message : messages_) {
        count += message.text == text ? 1 : 0;
    }
    return count;
}

void DebugOutput::Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

void DebugOutput::SetEcho(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

}  // namespace platform
