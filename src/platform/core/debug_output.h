#pragma once
// The debug-output sink: the most recent messages written (OutputDebugStringA, DbgPrint), kept in
// rings allocated once, so that writing from a driver's frame path never allocates. Tests read
// what the rings still hold and how many messages were dropped to make room.
//
// The texts lie packed one after another in a byte ring, each described by a small fixed record
// in a second ring, and each writer's process name is kept once in a small table: a message then
// touches only the bytes it needs, next to the last one's, rather than a fixed slot of a kilobyte
// and more that is cold by the time the ring comes round to it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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
    // The text bytes the ring keeps per message of its capacity: the newest Capacity() messages
    // are always held while none is longer than this; longer ones leave room for fewer.
    static constexpr std::size_t kTypicalMessageBytes = 128;
    // Distinct process names among the held messages; a writer with a name beyond these drops
    // the oldest messages until one of the names is no longer held.
    static constexpr std::size_t kProcessNames = 32;

    explicit DebugOutput(Clock& clock, bool echoToStderr = false,
                         std::size_t capacity = kDefaultCapacity);

    // Copies the text after the newest message's, dropping the oldest messages whose text it
    // overwrites; allocates nothing.
    void Write(std::string_view text);

    // What the ring holds, oldest first.
    std::vector<DebugMessage> Messages() const;
    // All text split at line ends; an unterminated last piece is a line too.
    std::vector<std::string> Lines() const;
    bool Contains(std::string_view fragment) const;
    // Number of held messages equal to text.
    std::size_t CountExact(std::string_view text) const;
    // Messages dropped to make room since the machine started or the last Clear.
    std::uint64_t Dropped() const;
    // The most messages held at once (fewer when they are longer than kTypicalMessageBytes).
    std::size_t Capacity() const { return capacity_; }
    void Clear();
    void SetEcho(bool echo);

  private:
    struct Record {
        std::uint64_t begin;  // position of the text's first byte, counted since the last Clear
        std::uint64_t timeMs;
        std::uint32_t threadId;
        std::uint16_t textLength;
        std::uint8_t process;  // index in processes_
    };
    static_assert(sizeof(Record) == 24, "a message's record is three words");
    static_assert(kMessageCapacity <= UINT16_MAX && kProcessNames <= UINT8_MAX + 1);

    struct ProcessName {
        std::array<char, kProcessNameCapacity> name;
        std::uint8_t length = 0;
        std::uint32_t messages = 0;  // held messages written by this process

        std::string_view Name() const { return {name.data(), length}; }
    };

    // Index of the process table entry for name, taking a free one when it is new; mutex_ held.
    std::uint8_t ProcessIndexLocked(std::string_view name);
    // Drops the oldest message and returns its process index; mutex_ held, a message held.
    std::uint8_t DropOldestLocked();
    const Record& RecordLocked(std::size_t i) const { return records_[(first_ + i) % capacity_]; }
    std::string_view TextLocked(const Record& record) const {
        return {arena_.get() + record.begin % arenaBytes_, record.textLength};
    }
    // Calls f(record) for every held message, oldest first; mutex_ must be held.
    template <class F>
    void ForEachLocked(F&& f) const;

    Clock& clock_;
    mutable std::mutex mutex_;
    const std::size_t capacity_;
    const std::size_t arenaBytes_;
    std::unique_ptr<Record[]> records_;
    std::unique_ptr<char[]> arena_;
    std::array<ProcessName, kProcessNames> processes_{};
    std::size_t processesUsed_ = 0;  // entries of processes_ ever named
    std::uint8_t lastProcess_ = 0;   // the entry the last writer used
    std::size_t first_ = 0;          // record of the oldest held message
    std::size_t count_ = 0;          // messages held
    std::uint64_t end_ = 0;          // position after the newest message's text
    std::uint64_t dropped_ = 0;
    bool echo_;
};

}  // namespace platform
