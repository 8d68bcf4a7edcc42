#pragma once
// The debug-output sink: the most recent messages written (OutputDebugStringA, DbgPrint), kept in
// a ring allocated once, so that writing from a driver's frame path never allocates. Tests read
// what the ring still holds and how many messages it has dropped to make room.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Clock;

struct DebugMessage {
    std::string text;  // as written, one call (cut at DebugOutput::kMessageCapacity bytes)
    std::uint64_t timeMs = 0;
    std::uint32_t threadId = 0;
    std::string process;
};

class DebugOutput {
  public:
    static constexpr std::size_t kDefaultCapacity = 4096;    // messages
    static constexpr std::size_t kMessageCapacity = 1024;    // bytes of one message's text
    static constexpr std::size_t kProcessNameCapacity = 64;  // bytes of the writer's process name

    explicit DebugOutput(Clock& clock, bool echoToStderr = false,
                         std::size_t capacity = kDefaultCapacity);

    // Copies the text into the oldest slot; allocates nothing.
    void Write(std::string_view text);

    // What the ring holds, oldest first.
    std::vector<DebugMessage> Messages() const;
    // All text split at line ends; an unterminated last piece is a line too.
    std::vector<std::string> Lines() const;
    bool Contains(std::string_view fragment) const;
    // Number of held messages equal to text.
    std::size_t CountExact(std::string_view text) const;
    // Messages overwritten to make room since the machine started or the last Clear.
    std::uint64_t Dropped() const;
    std::size_t Capacity() const { return slots_.size(); }
    void Clear();
    void SetEcho(bool echo);

  private:
    struct Slot {
        std::uint64_t timeMs = 0;
        std::uint32_t threadId = 0;
        std::uint16_t textLength = 0;
        std::uint8_t processLength = 0;
        std::array<char, kMessageCapacity> text;
        std::array<char, kProcessNameCapacity> process;

        std::string_view Text() const { return {text.data(), textLength}; }
    };

    // Calls f(slot) for every held slot, oldest first; mutex_ must be held.
    template <class F>
    void ForEachLocked(F&& f) const;

    Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;   // slot the next message goes to
    std::size_t count_ = 0;  // slots in use
    std::uint64_t dropped_ = 0;
    bool echo_;
};

}  // namespace platform
