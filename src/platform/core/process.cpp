#include "platform/core/process.h"

#include "platform/core/thread.h"

namespace platform {

Process::Process(std::uint32_t id, std::string name, std::filesystem::path moduleFolder,
                 bool declaresCurrentSystem)
    : id_(id),
      name_(std::move(name)),
      moduleFolder_(std::move(moduleFolder)),
      declaresCurrentSystem_(declaresCurrentSystem),
      currentFolder_(moduleFolder_) {}

std::filesystem::path Process::CurrentFolder() const {
    std::lock_guard lock(mutex_);
    return currentFolder_;
}

void Process::SetCurrentFolder(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    currentFolder_ = std::move(folder);
}

std::shared_ptr<ThreadObject> Process::MainThread() const {
    std::lock_guard lock(mutex_);
    return mainThread_;
}

void Process::SetMainThread(std::shared_ptr<ThreadObject> thread) {
    std::lock_guard lock(mutex_);
    mainThread_ = std::move(thread);
}

WaitResult Process::Wait(std::uint32_t timeoutMs) const {
    const std::shared_ptr<ThreadObject> main = MainThread();
    if (main == nullptr) {
        return WaitResult::Failed;
    }
    return WaitForSingle(*main, timeoutMs);
}

std::optional<std::uint32_t> Process::ExitCode() const {
    const std::shared_ptr<ThreadObject> main = MainThread();
    if (main == nullptr || !main->HasFinished()) {
        return std::nullopt;
    }
    return main->ExitCode();
}

}  // namespace platform
