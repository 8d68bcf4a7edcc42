#include "devicelib/readers/reader_run.h"

#include "platform/core/machine.h"

namespace devicelib::readers {

using namespace platform::win32;

namespace {

struct StartPacket {
    std::shared_ptr<ReaderRun> run;
    DWORD (*procedure)(std::shared_ptr<ReaderRun> run);
};

DWORD ReaderThreadStart(LPVOID parameter) {
    std::unique_ptr<StartPacket> packet(static_cast<StartPacket*>(parameter));
    const DWORD code = packet->procedure(packet->run);
    packet->run->SignalExit();
    return code;
}

}  // namespace

ReaderRun::~ReaderRun() {
    // The last share may go as the machine itself goes, when no handle can be closed any more.
    if (gate_ != nullptr && platform::TryThisMachine() != nullptr) {
        CloseHandle(gate_);
    }
}

bool ReaderRun::EnterGate() {
    return WaitForSingleObject(gate_, INFINITE) == WAIT_OBJECT_0;
}

void ReaderRun::LeaveGate() {
    ReleaseMutex(gate_);
}

bool ReaderRun::Start(const std::shared_ptr<ReaderRun>& run,
                      DWORD (*procedure)(std::shared_ptr<ReaderRun> run)) {
    run->gate_ = CreateMutexA(nullptr, FALSE, nullptr);
    run->exitEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (run->gate_ == nullptr || run->exitEvent_ == nullptr) {
        if (run->exitEvent_ != nullptr) {
            CloseHandle(run->exitEvent_);
            run->exitEvent_ = nullptr;
        }
        return false;
    }
    auto packet = std::make_unique<StartPacket>(StartPacket{run, procedure});
    DWORD threadId = 0;
    run->thread_ = CreateThread(nullptr, 0, &ReaderThreadStart, packet.get(), 0, &threadId);
    if (run->thread_ == nullptr) {
        CloseHandle(run->exitEvent_);
        run->exitEvent_ = nullptr;
        return false;
    }
    packet.release();  // the thread owns it now
    return true;
}

void ReaderRun::Stop() {
    run_.store(0);
    WaitForSingleObject(exitEvent_, kStopWaitMs);
    // A callback that began before the flag fell ends before this returns; none begins after.
    if (EnterGate()) {
        LeaveGate();
    }
    exitClosed_.store(true);
    CloseHandle(exitEvent_);
    CloseHandle(thread_);
}

void ReaderRun::SignalExit() {
    // The event is gone once an unregistration gave up waiting; its handle is never reused.
    if (!exitClosed_.load()) {
        SetEvent(exitEvent_);
    }
}

}  // namespace devicelib::readers
