#pragma once
// The debug-output sink: every message written (OutputDebugStringA, DbgPrint) is kept for tests.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Clock;

struct DebugMessage {
    std::string text;  // as written, one call
    std::uint64_t timeMs = 0;
    std::uint32_t threadId = 0;
    std::string process;
};

class DebugOutput {
  public:
    explicit DebugOutput(Clock& clock, bool echoToStderr = false);

    void Write(std::string_view text);

    std::vector<DebugMessage> Messages() const;
    // All text split at line ends; an unterminated last piece is a line too.
    std::vector<std::string> Lines() const;
    bool Contains(std::string_view fragment) const;
    // Number of messages equal to text.
    std::size_t CountExact(std::string_view text) const;
    void Clear();
    void SetEcho(bool echo);

  private:
    Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<DebugMessage> messages_;
    bool echo_;
};

}  // namespace platform
