// Message boxes and file dialogs: recorded, answered by the machine's answerer or by a test,
// modal for the caller.
#include <cstring>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/shell/shell_records.h"
#include "platform/shell/win32_shell.h"
#include "platform/window/modal_wait.h"
#include "platform/window/win32_window.h"

namespace platform::shell {

// Shared between Show and Answer. Answer fills result before signalling answered, and Show reads
// result only after seeing the event set.
template <class Record>
struct AnsweredBoxes<Record>::Waiting {
    win32::HANDLE answered = nullptr;
    AnswerType result{};
};

template <class Record>
void AnsweredBoxes<Record>::SetAnswerer(Answerer answerer) {
    std::lock_guard lock(mutex_);
    answerer_ = std::move(answerer);
}

template <class Record>
std::vector<Record> AnsweredBoxes<Record>::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

template <class Record>
bool AnsweredBoxes<Record>::Answer(AnswerType result) {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
        return false;
    }
    // The oldest waiter is removed under the lock before its event is set, so a second Answer goes
    // to the next box rather than this one again.
    auto [index, waiting] = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    records_[index].answer = result;
    waiting->result = std::move(result);
    win32::SetEvent(waiting->answered);
    return true;
}

template <class Record>
typename AnsweredBoxes<Record>::AnswerType AnsweredBoxes<Record>::Show(Record record) {
    std::unique_lock lock(mutex_);
    // The index is taken under the lock, and records_ only grows, so records_[index] stays this
    // box's record.
    const std::size_t index = records_.size();
    records_.push_back(record);
    if (answerer_) {
        // The answerer is copied and the lock released while it runs. Because std::mutex is not
        // recursive, an answerer calling Records or Answer would otherwise deadlock.
        const Answerer answerer = answerer_;
        lock.unlock();
        AnswerType answer = answerer(record);
        lock.lock();
        records_[index].answer = answer;
        return answer;
    }
    auto waiting = std::make_shared<Waiting>();
    // Manual-reset and initially unset; only Answer sets it.
    waiting->answered = win32::CreateEventA(nullptr, win32::TRUE, win32::FALSE, nullptr);
    waiting_.emplace_back(index, waiting);
    lock.unlock();

    // The box's own loop: the owner's windows (and every other of the thread) keep working.
    AnswerType answer = window::PumpUntilSet(waiting->answered) ? waiting->result : AnswerType{};
    lock.lock();
    // Removes this box's entry if Answer never took it. After an Answer the entry is already gone
    // and nothing is erased.
    std::erase_if(waiting_, [&waiting](const auto& entry) { return entry.second == waiting; });
    lock.unlock();
    // Closed only after the entry has left waiting_ under the lock, so no later Answer can set
    // this event.
    win32::CloseHandle(waiting->answered);
    return answer;
}

// The template's members are defined only in this file, so each record type used elsewhere is
// instantiated here.
template class AnsweredBoxes<MessageBoxRecord>;
template class AnsweredBoxes<FileDialogRecord>;

}  // namespace platform::shell

namespace platform::win32 {

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    shell::MessageBoxRecord record;
    record.processId = ThisProcess().Id();
    record.owner = owner;
    record.text = text != nullptr ? text : "";
    record.caption = caption != nullptr ? caption : "Error";
    record.type = type;
    return ThisMachine().Component<shell::MessageBoxes>().Show(std::move(record));
}

}  // namespace platform::win32
