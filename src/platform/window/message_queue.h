// One thread's message queue: messages posted to it, messages sent to it by other threads and
// waiting for their reply, its quit request, and the sources that make messages on demand (the
// desktop adds timers and paint as sources).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "platform/window/window_types.h"

namespace platform::window {

using win32::HWND;
using win32::LPARAM;
using win32::LRESULT;
using win32::MSG;
using win32::UINT;
using win32::WPARAM;

// Which messages a GetMessage or PeekMessage call takes: for a window (null: any of the thread's
// windows and its thread messages; kThreadMessagesOnly: thread messages only) and a message range
// (0, 0: every message).
struct MessageFilter {
    static inline const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(std::intptr_t{-1});
    HWND window = nullptr;
    UINT first = 0;
    UINT last = 0;

    bool Accepts(const MSG& message) const;
};

// A message sent from another thread. The sender waits for `replied`; the receiver's thread runs
// the window procedure and sets it. `payload` keeps what lParam points at alive until then, so a
// sender that stops waiting leaves nothing dangling.
struct SentMessage {
    SentMessage(Clock& clock, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                std::shared_ptr<const void> payload)
        : window(window),
          message(message),
          wParam(wParam),
          lParam(lParam),
          payload(std::move(payload)),
          replied(clock, EventType::ManualReset) {}

    const HWND window;
    const UINT message;
    const WPARAM wParam;
    const LPARAM lParam;
    const std::shared_ptr<const void> payload;
    Event replied;
    LRESULT result = 0;  // written before `replied` is set
    // Set for a call to the receiving thread itself (a low-level hook): run in place of a window
    // procedure, and only when the sender still waits.
    std::function<LRESULT()> threadCall;

    // Who has the message: the receiver takes it to run it, or the sender gives up waiting first.
    // A message given up without a payload is never run (its lParam may point at the sender's
    // stack); once taken, it runs to its end.
    enum class Hold { Waiting, Taken, Abandoned };
    bool TryTake() { return Change(Hold::Waiting, Hold::Taken); }
    bool TryAbandon() { return Change(Hold::Waiting, Hold::Abandoned); }

  private:
    bool Change(Hold from, Hold to) { return hold_.compare_exchange_strong(from, to); }
    std::atomic<Hold> hold_{Hold::Waiting};
};

// Makes messages on demand when nothing is posted (timers, paint). Called on the queue's thread
// with no lock of the queue held.
class MessageSource {
  public:
    virtual ~MessageSource() = default;
    // A message for the filter, taken from the source when `remove`; false when none is due.
    virtual bool Take(const MessageFilter& filter, bool remove, MSG& message) = 0;
    // When the next message falls due (us since boot); kNoDeadline when nothing is scheduled.
    virtual std::int64_t NextDueUs() const { return kNoDeadline; }
};

class ThreadQueue {
  public:
    // owner: the queue's platform thread, null for a thread bound with MachineScope.
    ThreadQueue(Clock& clock, ThreadId thread, std::shared_ptr<ThreadObject> owner);

    ThreadId Thread() const { return thread_; }
    // False once the owning platform thread has ended.
    bool IsAlive() const;
    // The thread object to wait on for the owner's end; null for a bound thread.
    const std::shared_ptr<ThreadObject>& Owner() const { return owner_; }

    void Post(const MSG& message);
    void PostQuit(int exitCode);
    // Takes the first posted message the filter accepts (WM_QUIT once nothing else is posted).
    bool TakePosted(const MessageFilter& filter, bool remove, MSG& message);
    // Drops what was posted to a window that is gone.
    void DiscardPostedFor(HWND window);

    void Send(std::shared_ptr<SentMessage> message);
    // The oldest message sent to this thread; null when none waits.
    std::shared_ptr<SentMessage> TakeSent();

    void AddSource(std::shared_ptr<MessageSource> source);
    void RemoveSource(const MessageSource* source);
    bool TakeFromSources(const MessageFilter& filter, bool remove, MSG& message);
    std::int64_t NextSourceDueUs() const;

    // Where the pointer was when the last message taken from the queue was made.
    win32::POINT LastPointer() const {
        std::lock_guard lock(mutex_);
        return lastPointer_;
    }
    void SetLastPointer(win32::POINT point) {
        std::lock_guard lock(mutex_);
        lastPointer_ = point;
    }

    // Set by every post, send, quit request and by Wake; each wait of the owner takes it.
    Event& InputArrived() { return inputArrived_; }
    // Set by every send; taken by the owner while it waits for a reply of its own.
    Event& SentArrived() { return sentArrived_; }
    // For sources: something became due outside the queue's own traffic.
    void Wake() { inputArrived_.Set(); }

  private:
    const ThreadId thread_;
    const std::shared_ptr<ThreadObject> owner_;
    mutable std::mutex mutex_;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    std::vector<std::shared_ptr<MessageSource>> sources_;
    bool quitPosted_ = false;
    win32::POINT lastPointer_{0, 0};
    int quitCode_ = 0;
    Event inputArrived_;
    Event sentArrived_;
};

}  // namespace platform::window
