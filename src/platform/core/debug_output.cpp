/*
 * Keeps debug messages in storage sized once at construction: texts packed in a byte arena, fixed
 * records pointing into it in a ring, and a table of writers' process names. Arena positions are
 * 64-bit counts that only grow until Clear, reduced modulo the arena size only to touch bytes.
 * Write gathers time, thread and process name before taking the lock, then places the text and
 * drops the oldest records until both rings have room. The readers copy what is held under the
 * same lock.
 */
#include "platform/core/debug_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/machine.h"
#include "platform/core/thread.h"

namespace platform {

namespace {

// Room for the newest `capacity` messages of typical length, however the texts fall against the
// ring's end (a text never wraps: one that does not fit before the end starts at the beginning).
std::size_t ArenaBytes(std::size_t capacity) {
    // The extra kMessageCapacity bytes cover the gap a text leaves at the end when it starts over
    // at the beginning; with 4096 messages that is 4096 * 128 + 1024 = 525312 bytes.
    return capacity * DebugOutput::kTypicalMessageBytes + DebugOutput::kMessageCapacity;
}

}  // namespace

// A capacity of zero becomes one, so the ring arithmetic never takes a modulus by zero;
// arenaBytes_ uses the clamped capacity_, declared before it. The buffers start uninitialised;
// only bytes of held messages are read.
DebugOutput::DebugOutput(Clock& clock, bool echoToStderr, std::size_t capacity)
    : clock_(clock),
      capacity_(std::max<std::size_t>(capacity, 1)),
      arenaBytes_(ArenaBytes(capacity_)),
      records_(std::make_unique_for_overwrite<Record[]>(capacity_)),
      arena_(std::make_unique_for_overwrite<char[]>(arenaBytes_)),
      echo_(echoToStderr) {}

void DebugOutput::Write(std::string_view text) {
    const std::uint64_t timeMs = clock_.Now();
    const std::uint32_t threadId = CurrentThreadId();
    std::string_view process;
    if (TryThisMachine() != nullptr) {
        process = ThisProcess().Name();
    }
    // Cutting at kMessageCapacity keeps textLength within 16 bits and every text shorter than the
    // arena.
    text = text.substr(0, kMessageCapacity);
    std::lock_guard lock(mutex_);
    if (echo_) {
        std::fprintf(stderr, "[%llu ms %.*s] %.*s", static_cast<unsigned long long>(timeMs),
                     static_cast<int>(process.size()), process.data(),
                     static_cast<int>(text.size()), text.data());
        if (text.empty() || text.back() != '\n') {
            std::fputc('\n', stderr);
        }
    }
    // Naming a new process may drop old messages, so this runs before the new record's place is
    // chosen and stored.
    const std::uint8_t processIndex = ProcessIndexLocked(process);
    std::uint64_t begin = end_;
    const std::size_t offset = begin % arenaBytes_;
    // A text that would run past the arena's end starts at the next multiple of arenaBytes_
    // instead: with 525312 arena bytes, end_ at 525300 and 30 bytes of text, begin becomes 525312
    // and the new end 525342.
    if (offset + text.size() > arenaBytes_) {
        begin += arenaBytes_ - offset;
    }
    const std::uint64_t end = begin + text.size();
    // A held text is intact while it starts within the last arenaBytes_ before the new end.
    while (count_ == capacity_ || (count_ > 0 && RecordLocked(0).begin + arenaBytes_ < end)) {
        DropOldestLocked();
    }
    std::memcpy(arena_.get() + begin % arenaBytes_, text.data(), text.size());
    records_[(first_ + count_) % capacity_] = {
        begin, timeMs, threadId, static_cast<std::uint16_t>(text.size()), processIndex};
    ++count_;
    ++processes_[processIndex].messages;
    end_ = end;
}

std::uint8_t DebugOutput::ProcessIndexLocked(std::string_view name) {
    name = name.substr(0, kProcessNameCapacity);
    if (processesUsed_ > 0 && processes_[lastProcess_].Name() == name) {
        return lastProcess_;
    }
    std::size_t index = kProcessNames;
    for (std::size_t i = 0; i < processesUsed_ && index == kProcessNames; ++i) {
        index = processes_[i].Name() == name ? i : index;
    }
    // A new name takes a never-used entry while fewer than kProcessNames are named. Failing that,
    // it takes any entry with no held messages. Otherwise it drops the oldest messages until a
    // dropped one was the last held of its process, and renames that entry.
    if (index == kProcessNames) {
        if (processesUsed_ < kProcessNames) {
            index = processesUsed_++;
        }
        for (std::size_t i = 0; i < kProcessNames && index == kProcessNames; ++i) {
            index = processes_[i].messages == 0 ? i : index;
        }
        while (index == kProcessNames) {
            const std::uint8_t dropped = DropOldestLocked();
            index = processes_[dropped].messages == 0 ? dropped : index;
        }
        ProcessName& entry = processes_[index];
        std::memcpy(entry.name.data(), name.data(), name.size());
        entry.length = static_cast<std::uint8_t>(name.size());
    }
    lastProcess_ = static_cast<std::uint8_t>(index);
    return lastProcess_;
}

// The returned process lets ProcessIndexLocked see when an entry has emptied.
std::uint8_t DebugOutput::DropOldestLocked() {
    const std::uint8_t process = RecordLocked(0).process;
    --processes_[process].messages;
    first_ = (first_ + 1) % capacity_;
    --count_;
    ++dropped_;
    return process;
}

template <class F>
void DebugOutput::ForEachLocked(F&& f) const {
    for (std::size_t i = 0; i < count_; ++i) {
        f(RecordLocked(i));
    }
}

std::vector<DebugMessage> DebugOutput::Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<DebugMessage> messages;
    messages.reserve(count_);
    ForEachLocked([&](const Record& record) {
        DebugMessage message;
        message.text.assign(TextLocked(record));
        message.timeMs = record.timeMs;
        message.threadId = record.threadId;
        message.process.assign(processes_[record.process].Name());
        messages.push_back(std::move(message));
    });
    return messages;
}

std::vector<std::string> DebugOutput::Lines() const {
    std::string all;
    {
        std::lock_guard lock(mutex_);
        ForEachLocked([&](const Record& record) { all += TextLocked(record); });
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < all.size()) {
        // Texts are joined before splitting, so a message without a line end runs into the next:
        // "ab" then "c\n" give the one line "abc".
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
    ForEachLocked([&](const Record& record) {
        found = found || TextLocked(record).find(fragment) != std::string_view::npos;
    });
    return found;
}

std::size_t DebugOutput::CountExact(std::string_view text) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    ForEachLocked([&](const Record& record) { count += TextLocked(record) == text ? 1 : 0; });
    return count;
}

std::uint64_t DebugOutput::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

// The process names stay, but with every count at zero any entry may be reused by the next new
// name.
void DebugOutput::Clear() {
    std::lock_guard lock(mutex_);
    for (ProcessName& entry : processes_) {
        entry.messages = 0;
    }
    first_ = 0;
    count_ = 0;
    end_ = 0;
    dropped_ = 0;
}

void DebugOutput::SetEcho(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

}  // namespace platform
