#pragma once
// The calling thread's binding to a machine: the only process-wide state of the platform.

#include <cstdint>

namespace platform {

class Machine;
class Process;
class ThreadObject;
class Clock;

namespace detail {

struct ThreadBinding {
    Machine* machine = nullptr;
    Process* process = nullptr;
    ThreadObject* thread = nullptr;  // set on platform threads
    Clock* participantOf = nullptr;  // the clock counting this thread as a participant
    std::uint32_t threadId = 0;      // 0: not yet given one
    std::uint32_t lastError = 0;
};

ThreadBinding& CurrentBinding();

}  // namespace detail
}  // namespace platform
