// Kernel events, fast mutexes and system threads, all waiting on the machine's clock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/kernel/kernel_services.h"
#include "platform/kernel/ntstatus.h"

namespace platform {
class Event;
class FastMutex;
}  // namespace platform

namespace platform::kernel {

inline constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;

enum EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 };
enum KWAIT_REASON { Executive = 0 };

struct KEVENT {
    std::shared_ptr<Event> event;
};
using PKEVENT = KEVENT*;

void KeInitializeEvent(PKEVENT event, EVENT_TYPE type, BOOLEAN signaled);
// Returns the previous state.
LONG KeSetEvent(PKEVENT event, LONG increment, BOOLEAN wait);
void KeClearEvent(PKEVENT event);
LONG KeResetEvent(PKEVENT event);
LONG KeReadStateEvent(PKEVENT event);
// Null timeout: no limit; negative: relative, in 100 ns units. STATUS_SUCCESS or STATUS_TIMEOUT.
NTSTATUS KeWaitForSingleObject(PKEVENT event, KWAIT_REASON reason, KPROCESSOR_MODE mode,
                               BOOLEAN alertable, const LARGE_INTEGER* timeout);

struct FAST_MUTEX {
    std::unique_ptr<FastMutex> mutex;
};
using PFAST_MUTEX = FAST_MUTEX*;

void ExInitializeFastMutex(PFAST_MUTEX mutex);
void ExAcquireFastMutex(PFAST_MUTEX mutex);
void ExReleaseFastMutex(PFAST_MUTEX mutex);

using HANDLE = void*;
using PKSTART_ROUTINE = void (*)(void* context);

// Starts a thread of the system process; the handle (closed with ZwClose) can be waited on.
NTSTATUS PsCreateSystemThread(HANDLE* thread, std::uint32_t access, void* attributes,
                              HANDLE process, void* clientId, PKSTART_ROUTINE start, void* context);
NTSTATUS ZwClose(HANDLE handle);
// Waits for a system thread to end (null timeout: no limit).
NTSTATUS KeWaitForThread(HANDLE thread, const LARGE_INTEGER* timeout);

}  // namespace platform::kernel
