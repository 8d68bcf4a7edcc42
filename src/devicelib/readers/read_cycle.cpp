/*
 * Carries out the steps of ReadCycle::Read. Begin clears the buffer, resets the event and starts
 * an overlapped ReadFile. WaitSlice waits one kReadSliceMs slice on that event, and Transferred
 * takes the byte count the system records in the OVERLAPPED. Abandon cancels a read that is still
 * pending. The one event and OVERLAPPED are reused by each read of the thread that owns the cycle.
 */
#include "devicelib/readers/read_cycle.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/hid/win32_hid.h"

namespace devicelib::readers {

using namespace platform::win32;

// The event is manual-reset, so a completed read's signal stays set until the next Begin resets
// it.
ReadCycle::ReadCycle() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    if (event_ != nullptr) {
        SetEvent(event_);
    }
}

ReadCycle::~ReadCycle() {
    if (event_ != nullptr) {
        CloseHandle(event_);
    }
}

ReadCycle::Started ReadCycle::Begin(HANDLE handle, std::uint8_t* buffer, DWORD capacity,
                                    DWORD length) {
    // The whole capacity is cleared, not just the read length; a 47-byte read into a 64-byte
    // buffer leaves bytes 47..63 at zero.
    std::memset(buffer, 0, capacity);
    ResetEvent(event_);
    // A fresh OVERLAPPED for each read keeps the file offset at zero and drops the state of the
    // previous read.
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_;
    // With an OVERLAPPED, no byte-count pointer is passed; the count is taken later from
    // InternalHigh through Transferred.
    if (ReadFile(handle, buffer, std::min(length, capacity), nullptr, &overlapped_)) {
        return Started::Completed;
    }
    return GetLastError() == ERROR_IO_PENDING ? Started::Pending : Started::Failed;
}

ReadCycle::SliceResult ReadCycle::WaitSlice() {
    switch (WaitForSingleObject(event_, kReadSliceMs)) {
        case WAIT_OBJECT_0:
            return SliceResult::Done;
        case WAIT_TIMEOUT:
            return SliceResult::TimedOut;
        default:
            return SliceResult::Failed;
    }
}

DWORD ReadCycle::Transferred() {
    // The system writes InternalHigh when the read completes, so it is loaded atomically rather
    // than read as a plain field.
    return static_cast<DWORD>(
        std::atomic_ref<ULONG_PTR>(overlapped_.InternalHigh).load(std::memory_order_acquire));
}

void ReadCycle::Abandon(HANDLE handle, Started started) {
    // A read that completed or failed at once has nothing outstanding to cancel.
    if (started != Started::Pending) {
        return;
    }
    CancelIo(handle);
    // A closed handle completed the read already; a cancelled one completes now.
    WaitForSingleObject(event_, kStopWaitMs);
}

}  // namespace devicelib::readers
