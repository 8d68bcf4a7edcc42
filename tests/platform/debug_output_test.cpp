// The debug-output sink: which messages its rings keep as they wrap, what it counts as dropped,
// and that writers on several threads and in several processes each keep their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/debug_output.h"
#include "platform/core/machine.h"
#include "platform/core/thread.h"
#include "support/allocation_count.h"

namespace platform {
namespace {

constexpr std::size_t kCut = DebugOutput::kMessageCapacity;
constexpr std::size_t kTypical = DebugOutput::kTypicalMessageBytes;

// A text of `length` bytes that tells which message it is in every byte.
std::string Numbered(std::size_t number, std::size_t length) {
    std::string text = std::to_string(number) + ":";
    text.resize(std::max(length, text.size()), static_cast<char>('a' + number % 26));
    return text.substr(0, length);
}

std::vector<std::string> Texts(const DebugOutput& sink) {
    std::vector<std::string> texts;
    for (const DebugMessage& message : sink.Messages())
        texts.push_back(message.text);
    return texts;
}

class DebugOutputTest : public ::testing::Test {
  protected:
    Machine machine_;
    MachineScope scope_{machine_};
};

TEST_F(DebugOutputTest, ALongMessageDropsTheShortOnesItsTextOverwrites) {
    DebugOutput sink(machine_.Clock(), false, 8);  // texts: 8 x 128 + 1024 bytes
    std::vector<std::string> written;
    for (std::size_t i = 0; i < 8; ++i)
        written.push_back(Numbered(i, kTypical));
    written.push_back(Numbered(8, kCut));  // exactly the cut length: kept whole
    written.push_back(Numbered(9, kCut));  // starts again at the front, over messages 1 to 7
    for (const std::string& text : written)
        sink.Write(text);
    EXPECT_EQ(Texts(sink), (std::vector<std::string>{written[8], written[9]}));
    EXPECT_EQ(sink.Dropped(), 8u);

    // Short messages after it overwrite the first long one, and again hold up to the capacity.
    std::vector<std::string> expected{written[9]};
    for (std::size_t i = 10; i < 17; ++i) {
        sink.Write(Numbered(i, 10));
        expected.push_back(Numbered(i, 10));
    }
    EXPECT_EQ(Texts(sink), expected);
    EXPECT_EQ(sink.Dropped(), 9u);
    sink.Write(Numbered(17, 10));
    expected.erase(expected.begin());
    expected.push_back(Numbered(17, 10));
    EXPECT_EQ(Texts(sink), expected);
    EXPECT_EQ(sink.Dropped(), 10u);
    EXPECT_EQ(sink.CountExact(Numbered(12, 10)), 1u);
    EXPECT_FALSE(sink.Contains("9:"));
}

TEST_F(DebugOutputTest, TextsPastTheCutAreCutAndOthersKeptWhole) {
    DebugOutput sink(machine_.Clock(), false, 4);
    for (const std::size_t length : {kCut - 1, kCut, kCut + 1, std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(length);
        const std::string text = Numbered(length, length);
        sink.Write(text);
        EXPECT_EQ(sink.Messages().back().text, text.substr(0, kCut));
    }
}

// Messages of every length, written past many turns of both rings: what is held is always the
// newest messages as written, every one not held is counted as dropped, and the capacity is kept
// in full while the messages are of typical length.
TEST_F(DebugOutputTest, HoldsTheNewestMessagesIntactThroughEveryWrap) {
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{16}}) {
        SCOPED_TRACE(capacity);
        DebugOutput sink(machine_.Clock(), false, capacity);
        std::mt19937 random(static_cast<unsigned>(capacity));
        std::vector<std::string> written;
        for (std::size_t i = 0; i < 600; ++i) {
            const bool typical = i % 100 > 50;  // long stretches of each
            const std::size_t length =
                typical ? random() % (kTypical + 1) : random() % (kCut + kCut / 4);
            written.push_back(Numbered(i, std::min(length, kCut)));
            sink.Write(Numbered(i, length));

            const std::vector<std::string> held = Texts(sink);
            ASSERT_FALSE(held.empty());
            ASSERT_LE(held.size(), capacity);
            ASSERT_TRUE(std::equal(held.begin(), held.end(), written.end() - held.size()))
                << "message " << i;
            ASSERT_EQ(sink.Dropped(), written.size() - held.size());
            const bool lastWereTypical =
                std::all_of(written.end() - std::min(written.size(), capacity), written.end(),
                            [](const std::string& text) { return text.size() <= kTypical; });
            if (lastWereTypical) {
                ASSERT_EQ(held.size(), std::min(written.size(), capacity)) << "message " << i;
            }
        }
        sink.Clear();
        EXPECT_TRUE(sink.Messages().empty());
        EXPECT_EQ(sink.Dropped(), 0u);
        sink.Write("after clear\n");
        EXPECT_EQ(Texts(sink), std::vector<std::string>{"after clear\n"});
    }
}

TEST_F(DebugOutputTest, EachMessageKeepsItsTimeThreadAndProcess) {
    DebugOutput sink(machine_.Clock(), false, 8);
    machine_.Clock().Sleep(250);
    sink.Write("from the system\n");
    auto program = machine_.CreateProcessRecord({"YolCpl.exe", {}});
    ThreadId programThread = 0;
    Thread(machine_, "panel", [&] {
        MachineScope inProgram(machine_, program.get());
        programThread = CurrentThreadId();
        machine_.Clock().Sleep(500);
        sink.Write("from the panel\n");
    }).Join();
    const auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].timeMs, 250u);
    EXPECT_EQ(messages[0].threadId, CurrentThreadId());
    EXPECT_EQ(messages[0].process, ThisProcess().Name());
    EXPECT_GE(messages[1].timeMs, 750u);
    EXPECT_EQ(messages[1].threadId, programThread);
    EXPECT_NE(messages[1].threadId, messages[0].threadId);
    EXPECT_EQ(messages[1].process, "YolCpl.exe");
}

// More writers' names than the sink keeps: the oldest messages go until a name is free, and every
// message held still names its own writer.
TEST_F(DebugOutputTest, MoreProcessesThanNamesDropTheOldestMessages) {
    constexpr std::size_t kWriters = DebugOutput::kProcessNames + 8;
    DebugOutput sink(machine_.Clock(), false, 100);
    std::vector<std::shared_ptr<Process>> programs;
    for (std::size_t round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < kWriters; ++i) {
            const std::string name = "Program" + std::to_string(i) + ".exe";
            if (programs.size() <= i)
                programs.push_back(machine_.CreateProcessRecord({name, {}}));
            MachineScope inProgram(machine_, programs[i].get());
            sink.Write(name);
        }
    }
    const auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), DebugOutput::kProcessNames);
    for (const DebugMessage& message : messages)
        EXPECT_EQ(message.process, message.text);
    EXPECT_EQ(messages.back().text, "Program" + std::to_string(kWriters - 1) + ".exe");
    EXPECT_EQ(sink.Dropped(), 2 * kWriters - DebugOutput::kProcessNames);
}

TEST_F(DebugOutputTest, WritersOnSeveralThreadsEachKeepTheirOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    for (const std::size_t capacity : {std::size_t{kThreads * kEach}, std::size_t{64}}) {
        SCOPED_TRACE(capacity);
        DebugOutput sink(machine_.Clock(), false, capacity);
        std::vector<Thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back(machine_, "writer", [&sink, t] {
                for (int i = 0; i < kEach; ++i)
                    sink.Write(std::to_string(t) + " " + std::to_string(i) + "\n");
            });
        }
        for (Thread& writer : writers)
            writer.Join();

        const auto messages = sink.Messages();
        EXPECT_EQ(messages.size() + sink.Dropped(), std::size_t{kThreads * kEach});
        EXPECT_EQ(messages.size(), std::min<std::size_t>(capacity, kThreads * kEach));
        std::vector<int> next(kThreads, -1);
        std::vector<ThreadId> ids(kThreads, 0);
        for (const DebugMessage& message : messages) {
            const int t = std::stoi(message.text);
            const int i = std::stoi(message.text.substr(message.text.find(' ')));
            EXPECT_GT(i, next[t]) << message.text;
            next[t] = i;
            if (ids[t] == 0)
                ids[t] = message.threadId;
            EXPECT_EQ(message.threadId, ids[t]) << message.text;
        }
        if (capacity == kThreads * kEach) {
            for (int t = 0; t < kThreads; ++t)
                EXPECT_EQ(next[t], kEach - 1);
        }
    }
}

TEST_F(DebugOutputTest, WritingAllocatesNothing) {
    DebugOutput sink(machine_.Clock(), false, 16);
    const std::string shortText(40, 's');
    const std::string longText(kCut + 100, 'l');
    long allocations = 0;
    const auto write = [&](std::string_view text) {
        const long before = yol::testing::AllocationsOnThisThread();
        sink.Write(text);
        allocations += yol::testing::AllocationsOnThisThread() - before;
    };
    auto program = machine_.CreateProcessRecord({"YolDiag.exe", {}});
    for (int i = 0; i < 200; ++i) {
        write(i % 7 == 0 ? longText : shortText);
        if (i % 50 == 0) {
            MachineScope inProgram(machine_, program.get());
            write(shortText);  // a process new to the sink
        }
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(sink.Dropped(), 0u);
}

}  // namespace
}  // namespace platform
