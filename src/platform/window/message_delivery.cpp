// Posting, sending, taking and dispatching messages.
#include <array>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/window/window_manager.h"

namespace platform::window {

namespace {

// Sets the thread's last error and returns the given failure value, so each failure path is a
// single return.
template <class T>
T Fail(win32::DWORD error, T result) {
    win32::SetLastError(error);
    return result;
}

// A null filter window or the thread-messages marker needs no lookup; any other handle must name
// an existing window.
bool IsFilterWindowValid(WindowManager& manager, const MessageFilter& filter) {
    return filter.window == nullptr || filter.window == MessageFilter::kThreadMessagesOnly ||
           manager.Find(filter.window) != nullptr;
}

}  // namespace

LRESULT WindowManager::CallProcedure(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The procedure is loaded once, so one call uses one value even if it is replaced meanwhile; a
    // window without a procedure answers 0.
    const WNDPROC procedure = window.procedure.load();
    return procedure != nullptr ? procedure(window.handle, message, wParam, lParam) : 0;
}

// --- Posting -------------------------------------------------------------------------------------

bool WindowManager::Post(HWND handle, UINT message, WPARAM wParam, LPARAM lParam,
                         win32::POINT pointer) {
    // The message time is the clock's value truncated to a DWORD.
    const auto time = static_cast<win32::DWORD>(machine_.Clock().Now());
    // A broadcast posts to each top-level window and reports success even when there are none.
    if (handle == win32::HWND_BROADCAST) {
        for (const auto& window : TopLevelWindows()) {
            window->queue->Post(MSG{window->handle, message, wParam, lParam, time, {}});
        }
        return true;
    }
    if (handle == nullptr) {
        // A null window posts a thread message to the caller's own queue.
        return PostThread(CurrentThreadId(), message, wParam, lParam);
    }
    auto window = Find(handle);
    if (window == nullptr) {
        return Fail(win32::ERROR_INVALID_WINDOW_HANDLE, false);
    }
    window->queue->Post(MSG{handle, message, wParam, lParam, time, pointer});
    return true;
}

bool WindowManager::PostThread(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam) {
    // The caller's own queue is created on demand; another thread's queue must already exist.
    auto queue = thread == CurrentThreadId() ? CurrentQueue() : QueueOf(thread);
    if (queue == nullptr) {
        return Fail(win32::ERROR_INVALID_THREAD_ID, false);
    }
    const auto time = static_cast<win32::DWORD>(machine_.Clock().Now());
    queue->Post(MSG{nullptr, message, wParam, lParam, time, {}});
    return true;
}

void WindowManager::PostQuit(int exitCode) {
    CurrentQueue()->PostQuit(exitCode);
}

// --- Sending -------------------------------------------------------------------------------------

bool WindowManager::Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam,
                         std::uint32_t timeoutMs, LRESULT* result,
                         std::shared_ptr<const void> payload) {
    // Lets callers pass a null result pointer; the result is 0 whenever the send fails.
    LRESULT ignored = 0;
    LRESULT& out = result != nullptr ? *result : ignored;
    out = 0;
    if (handle == win32::HWND_BROADCAST) {
        // Each window gets the whole time-out; one that does not answer does not stop the rest.
        for (const auto& window : TopLevelWindows()) {
            LRESULT each = 0;
            // A broadcast ignores each window's result and failure and returns true.
            SendToWindow(window, message, wParam, lParam, timeoutMs, &each, payload);
        }
        return true;
    }
    auto window = Find(handle);
    if (window == nullptr) {
        return Fail(win32::ERROR_INVALID_WINDOW_HANDLE, false);
    }
    return SendToWindow(window, message, wParam, lParam, timeoutMs, &out, std::move(payload));
}

bool WindowManager::SendNotify(HWND handle, UINT message, WPARAM wParam, LPARAM lParam,
                               std::shared_ptr<const void> payload) {
    std::vector<std::shared_ptr<Window>> targets;
    if (handle == win32::HWND_BROADCAST) {
        targets = TopLevelWindows();
    } else if (auto window = Find(handle)) {
        targets.push_back(std::move(window));
    } else {
        return Fail(win32::ERROR_INVALID_WINDOW_HANDLE, false);
    }
    for (const auto& window : targets) {
        // A window on the calling thread is called directly, so its procedure has run before
        // SendNotify returns; others get the message queued without any wait.
        if (window->queue->Thread() == CurrentThreadId()) {
            CallProcedure(*window, message, wParam, lParam);
        } else {
            window->queue->Send(std::make_shared<SentMessage>(machine_.Clock(), window->handle,
                                                              message, wParam, lParam, payload));
        }
    }
    return true;
}

bool WindowManager::SendToWindow(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam,
                                 LPARAM lParam, std::uint32_t timeoutMs, LRESULT* result,
                                 std::shared_ptr<const void> payload) {
    // Same thread: a direct call, with no queue and no time-out.
    if (window->queue->Thread() == CurrentThreadId()) {
        *result = CallProcedure(*window, message, wParam, lParam);
        return true;
    }
    // The caller's queue lets WaitForReply handle messages sent to this thread while it waits.
    auto self = CurrentQueue();
    auto sent = std::make_shared<SentMessage>(machine_.Clock(), window->handle, message, wParam,
                                              lParam, std::move(payload));
    window->queue->Send(sent);
    if (!WaitForReply(*self, *sent, *window->queue, machine_.Clock().DeadlineAfterMs(timeoutMs))) {
        return false;
    }
    *result = sent->result;
    return true;
}

bool WindowManager::CallOnThread(ThreadId thread, std::function<LRESULT()> call,
                                 std::uint32_t timeoutMs, LRESULT* result) {
    if (thread == CurrentThreadId()) {
        *result = call();
        return true;
    }
    auto target = QueueOf(thread);
    if (target == nullptr) {
        return Fail(win32::ERROR_INVALID_THREAD_ID, false);
    }
    auto self = CurrentQueue();
    // A SentMessage with no window carries the call instead; Reply runs threadCall rather than a
    // window procedure.
    auto sent = std::make_shared<SentMessage>(machine_.Clock(), nullptr, 0, 0, 0, nullptr);
    sent->threadCall = std::move(call);
    target->Send(sent);
    if (!WaitForReply(*self, *sent, *target, machine_.Clock().DeadlineAfterMs(timeoutMs))) {
        return false;
    }
    *result = sent->result;
    return true;
}

bool WindowManager::WaitForReply(ThreadQueue& self, SentMessage& sent, const ThreadQueue& target,
                                 std::int64_t deadlineUs) {
    // Slot 0 is the reply, slot 1 messages sent to this thread, and slot 2 the target thread's
    // owner, which signals when that thread ends; with no owner, only the first two are waited on.
    std::array<Waitable*, 3> objects{&sent.replied, &self.SentArrived(), target.Owner().get()};
    const std::size_t count = target.Owner() != nullptr ? 3 : 2;
    for (;;) {
        // What others send to this thread meanwhile is handled here, so two threads that send
        // to each other do not wait for each other forever.
        HandleSentMessages();
        const WaitOutcome outcome =
            machine_.Clock().WaitUntil(std::span(objects.data(), count), deadlineUs);
        if (outcome.result == WaitResult::Signaled && outcome.index == 0) {
            return true;
        }
        // Another thread sent here: loop to handle it, keeping the same deadline.
        if (outcome.result == WaitResult::Signaled && outcome.index == 1) {
            continue;
        }
        // TryAbandon fails once the receiver has taken the message; without a payload, lParam may
        // point at the caller's own memory, so the wait goes on with no deadline until the reply.
        if (outcome.result == WaitResult::Timeout && !sent.TryAbandon() &&
            sent.payload == nullptr) {
            // The receiver is running it: its lParam must stay valid until it returns.
            deadlineUs = kNoDeadline;
            continue;
        }
        // Timed out, the receiving thread ended, or the machine is going.
        sent.TryAbandon();
        if (sent.replied.IsSet()) {
            return true;
        }
        // Any failed wait other than a time-out is reported as an invalid window handle.
        return Fail(outcome.result == WaitResult::Timeout ? win32::ERROR_TIMEOUT
                                                          : win32::ERROR_INVALID_WINDOW_HANDLE,
                    false);
    }
}

void WindowManager::Reply(SentMessage& sent) {
    // A thread call its caller abandoned is skipped, but replied is set in either case, so a
    // waiting sender always wakes.
    if (sent.threadCall) {
        if (sent.TryTake()) {
            sent.result = sent.threadCall();
        }
        sent.replied.Set();
        return;
    }
    // A message whose sender gave up runs only when it owns what its lParam points at.
    if (sent.TryTake() || sent.payload != nullptr) {
        if (auto window = Find(sent.window)) {
            sent.result = CallProcedure(*window, sent.message, sent.wParam, sent.lParam);
        }
    }
    sent.replied.Set();
}

bool WindowManager::HandleSentMessages() {
    auto queue = CurrentQueue();
    bool handled = false;
    // Handles every pending sent message; the result is true when at least one was handled.
    while (auto sent = queue->TakeSent()) {
        Reply(*sent);
        handled = true;
    }
    return handled;
}

// --- Taking --------------------------------------------------------------------------------------

bool WindowManager::TakeMessage(ThreadQueue& queue, const MessageFilter& filter, bool remove,
                                MSG& message) {
    // A posted message whose window was destroyed after posting is dropped along with every other
    // message for that handle, and the search goes on.
    while (queue.TakePosted(filter, remove, message)) {
        if (message.hwnd == nullptr || Find(message.hwnd) != nullptr) {
            if (remove) {
                // Only a removed message updates the thread's last pointer position; a peek
                // without removal leaves it as it was.
                queue.SetLastPointer(message.pt);
            }
            return true;
        }
        queue.DiscardPostedFor(message.hwnd);  // posted just as its window went
    }
    // Posted messages come before anything the queue's sources produce.
    return queue.TakeFromSources(filter, remove, message);
}

int WindowManager::Get(MSG& message, const MessageFilter& filter) {
    if (!IsFilterWindowValid(*this, filter)) {
        return Fail(win32::ERROR_INVALID_WINDOW_HANDLE, -1);
    }
    auto queue = CurrentQueue();
    for (;;) {
        // Sent messages are handled before each attempt, so a thread blocked in Get still answers
        // its senders.
        HandleSentMessages();
        if (TakeMessage(*queue, filter, true, message)) {
            // WM_QUIT returns 0 to end the caller's loop; any other message returns 1.
            return message.message == win32::WM_QUIT ? 0 : 1;
        }
        Waitable* input[] = {&queue->InputArrived()};
        // Wakes on new input or when the queue's next source falls due.
        const WaitOutcome outcome = machine_.Clock().WaitUntil(input, queue->NextSourceDueUs());
        if (outcome.result == WaitResult::Failed) {
            // The machine is shutting down: end the loop as a quit would.
            message = MSG{nullptr, win32::WM_QUIT, 0, 0, 0, {}};
            return 0;
        }
    }
}

bool WindowManager::Peek(MSG& message, const MessageFilter& filter, UINT options) {
    if (!IsFilterWindowValid(*this, filter)) {
        return Fail(win32::ERROR_INVALID_WINDOW_HANDLE, false);
    }
    auto queue = CurrentQueue();
    // Unlike Get, Peek handles sent messages once and never waits.
    HandleSentMessages();
    return TakeMessage(*queue, filter, (options & win32::PM_REMOVE) != 0, message);
}

LRESULT WindowManager::Dispatch(const MSG& message) {
    // A thread message has no procedure to call, so the result is 0.
    if (message.hwnd == nullptr) {
        return 0;
    }
    auto window = Find(message.hwnd);
    if (window == nullptr) {
        return Fail<LRESULT>(win32::ERROR_INVALID_WINDOW_HANDLE, 0);
    }
    // Only the window's own thread may dispatch to it.
    if (window->queue->Thread() != CurrentThreadId()) {
        return Fail<LRESULT>(win32::ERROR_WINDOW_OF_OTHER_THREAD, 0);
    }
    return CallProcedure(*window, message.message, message.wParam, message.lParam);
}

}  // namespace platform::window
