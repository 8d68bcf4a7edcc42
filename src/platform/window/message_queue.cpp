/*
 * Implements the per-thread queue. Other threads add posted and sent messages under one mutex,
 * then set InputArrived (and SentArrived for sends) once the lock is released. The owning thread
 * takes them back through filtered lookups. Posted messages are searched oldest first. The quit
 * request is kept as a flag and only comes out as a made-up WM_QUIT once the posted deque is
 * empty. Sources are asked from a copy of the list made under the lock, so a source can call Wake
 * or AddSource without blocking on the same mutex.
 */
#include "platform/window/message_queue.h"

#include <algorithm>

namespace platform::window {

bool MessageFilter::Accepts(const MSG& message) const {
    if (window == kThreadMessagesOnly) {
        if (message.hwnd != nullptr) {
            return false;
        }
    } else if (window != nullptr && message.hwnd != window) {
        return false;
    }
    // Range 0,0 means no range test; otherwise both ends are inclusive. For example, first 0x100
    // and last 0x109 accept both 0x100 and 0x109.
    if (first == 0 && last == 0) {
        return true;
    }
    return message.message >= first && message.message <= last;
}

ThreadQueue::ThreadQueue(Clock& clock, ThreadId thread, std::shared_ptr<ThreadObject> owner)
    : thread_(thread),
      owner_(std::move(owner)),
      inputArrived_(clock, EventType::AutoReset),
      sentArrived_(clock, EventType::AutoReset) {}

bool ThreadQueue::IsAlive() const {
    return owner_ == nullptr || !owner_->HasFinished();
}

void ThreadQueue::Post(const MSG& message) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(message);
    }
    // Set after the lock is released, so a woken owner does not block at once on a mutex still
    // held here.
    inputArrived_.Set();
}

void ThreadQueue::PostQuit(int exitCode) {
    {
        std::lock_guard lock(mutex_);
        // A second quit before the first is taken only replaces the exit code; a single WM_QUIT
        // results.
        quitPosted_ = true;
        quitCode_ = exitCode;
    }
    inputArrived_.Set();
}

bool ThreadQueue::TakePosted(const MessageFilter& filter, bool remove, MSG& message) {
    std::lock_guard lock(mutex_);
    // The first accepted message in arrival order; messages the filter rejects stay queued ahead
    // of it without holding it back.
    auto it = std::find_if(posted_.begin(), posted_.end(),
                           [&filter](const MSG& m) { return filter.Accepts(m); });
    if (it != posted_.end()) {
        message = *it;
        if (remove) {
            posted_.erase(it);
        }
        return true;
    }
    // The quit request comes once the queue holds nothing else, whatever the filter.
    if (quitPosted_ && posted_.empty()) {
        // Made fresh on each call, with a null hwnd and the exit code in wParam; without remove
        // the flag stays set, so the next call returns it again.
        message = MSG{nullptr, win32::WM_QUIT, static_cast<WPARAM>(quitCode_), 0, 0, {}};
        if (remove) {
            quitPosted_ = false;
        }
        return true;
    }
    return false;
}

void ThreadQueue::DiscardPostedFor(HWND window) {
    std::lock_guard lock(mutex_);
    std::erase_if(posted_, [window](const MSG& m) { return m.hwnd == window; });
}

void ThreadQueue::Send(std::shared_ptr<SentMessage> message) {
    {
        std::lock_guard lock(mutex_);
        sent_.push_back(std::move(message));
    }
    sentArrived_.Set();
    inputArrived_.Set();
}

std::shared_ptr<SentMessage> ThreadQueue::TakeSent() {
    std::lock_guard lock(mutex_);
    if (sent_.empty()) {
        return nullptr;
    }
    // Oldest first: sends are handled in the order they arrived.
    auto message = std::move(sent_.front());
    sent_.pop_front();
    return message;
}

void ThreadQueue::AddSource(std::shared_ptr<MessageSource> source) {
    {
        std::lock_guard lock(mutex_);
        sources_.push_back(std::move(source));
    }
    inputArrived_.Set();
}

void ThreadQueue::RemoveSource(const MessageSource* source) {
    std::lock_guard lock(mutex_);
    std::erase_if(sources_, [source](const auto& s) { return s.get() == source; });
}

bool ThreadQueue::TakeFromSources(const MessageFilter& filter, bool remove, MSG& message) {
    std::vector<std::shared_ptr<MessageSource>> sources;
    {
        std::lock_guard lock(mutex_);
        // The copy keeps every source alive until the loop ends, even one removed meanwhile.
        sources = sources_;
    }
    for (const auto& source : sources) {
        // The first source, in the order added, that yields a message wins; later sources are not
        // asked.
        if (source->Take(filter, remove, message)) {
            return true;
        }
    }
    return false;
}

std::int64_t ThreadQueue::NextSourceDueUs() const {
    std::lock_guard lock(mutex_);
    std::int64_t due = kNoDeadline;
    for (const auto& source : sources_) {
        // The earliest of all due times; with no sources the result stays kNoDeadline.
        due = std::min(due, source->NextDueUs());
    }
    return due;
}

}  // namespace platform::window
