/*
 * Keeps one ProcessReaders per process id in a component of the machine. A set is created the
 * first time its process asks for it, and this code never removes one. RegistrationLock serializes
 * the registrations of one process on that set's registration mutex.
 */
#include "devicelib/readers/reader_state.h"

#include <map>
#include <mutex>

#include "platform/core/machine.h"

namespace devicelib::readers {

using platform::win32::FALSE;

// Every program's readers on one machine, by process id.
class MachineReaders {
  public:
    explicit MachineReaders(platform::Machine&) {}

    // operator[] inserts an empty entry for a new id, which is then filled under mutex_, so two
    // callers asking for the same id get the same set.
    std::shared_ptr<ProcessReaders> Of(std::uint32_t processId) {
        std::lock_guard lock(mutex_);
        auto& readers = byProcess_[processId];
        if (readers == nullptr) {
            readers = std::make_shared<ProcessReaders>();
        }
        return readers;
    }

  private:
    std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<ProcessReaders>> byProcess_;
};

ProcessReaders::ProcessReaders()
    : registration(platform::win32::CreateMutexA(nullptr, FALSE, nullptr)) {}

ProcessReaders::~ProcessReaders() {
    // The handle is closed only while the machine still exists, as in ReaderRun's destructor.
    if (registration != nullptr && platform::TryThisMachine() != nullptr) {
        platform::win32::CloseHandle(registration);
    }
}

RegistrationLock::RegistrationLock(ProcessReaders& readers)
    : mutex_(readers.registration),
      held_(platform::win32::WaitForSingleObject(mutex_, platform::win32::INFINITE) ==
            platform::win32::WAIT_OBJECT_0) {}

RegistrationLock::~RegistrationLock() {
    if (held_) {
        platform::win32::ReleaseMutex(mutex_);
    }
}

std::shared_ptr<ProcessReaders> ShareThisProcessReaders() {
    return platform::ThisMachine().Component<MachineReaders>().Of(platform::ThisProcess().Id());
}

ProcessReaders& ThisProcessReaders() {
    // The map keeps its own share of the set, so this reference stays valid after the temporary
    // share is dropped.
    return *ShareThisProcessReaders();
}

}  // namespace devicelib::readers
