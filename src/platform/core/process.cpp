#include "platform/core/process.h"

#include "platform/core/thread.h"

namespace platform {

Process::Process(std::uint32_t id, std::string name, std::filesystem::path moduleFolder)
    : id_(id), name_(std::move(name)), moduleFolder_(std::move(moduleFolder)) {}

WaitResult Process::Wait(std::uint32_t timeoutMs) const {
    if (mainThread_ == nullptr) {
        return WaitResult::Failed;
    }
    return WaitForSingle(*mainThread_, timeoutMs);
}

std::optional<std::uint32_t> Process::ExitCode() const {
    if (mainThread_ == nullptr || !mainThread_->HasFinished()) {
        return std::nullopt;
    }
    return mainThread_->ExitCode();
}

}  // namespace platform
