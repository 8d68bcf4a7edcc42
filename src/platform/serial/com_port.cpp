/*
 * Serves one COM port. Requests arrive through Dispatch, bytes and line events arrive from the
 * SerialLine through the LineListener calls, and all port state sits behind one mutex. Reads wait
 * in a fixed queue of up to kPendingReadLimit requests and are filled in order from a ring buffer
 * of received bytes, each only once its whole length is there. Every path gathers the requests it
 * finishes in a CompletionList while holding the lock and completes them only after releasing it.
 * OpenHandle and CloseHandle guard a single handle; IRP_MJ_CREATE and IRP_MJ_CLOSE mark the port
 * created, which reads and writes require.
 */
#include "platform/serial/com_port.h"

#include <algorithm>
#include <cstring>

namespace platform::serial {

using namespace platform::kernel;

namespace {

// The settings a port is left in by IOCTL_SERIAL_INTERNAL_BASIC_SETTINGS: no time-outs, no
// handshake, FIFOs at their defaults.
constexpr SERIAL_BASIC_SETTINGS kBasicSettings{{0, 0, 0, 0, 0}, {0, 0, 0, 0}, 16, 16};

// Copies a fixed-size value out of the request's system buffer. Returns false, leaving out
// untouched, when the input is shorter than T or there is no buffer.
template <class T>
bool ReadInput(const IRP& irp, T& out) {
    const auto& p = irp.NextStack.Parameters.DeviceIoControl;
    if (p.InputBufferLength < sizeof(T) || irp.AssociatedIrp.SystemBuffer == nullptr)
        return false;
    std::memcpy(&out, irp.AssociatedIrp.SystemBuffer, sizeof(T));
    return true;
}

// Copies the value into the system buffer and reports its size as the request's information. A
// short output buffer or no buffer gives STATUS_BUFFER_TOO_SMALL and leaves information as it was.
template <class T>
NTSTATUS WriteOutput(IRP& irp, const T& value, std::uintptr_t& information) {
    const auto& p = irp.NextStack.Parameters.DeviceIoControl;
    if (p.OutputBufferLength < sizeof(T) || irp.AssociatedIrp.SystemBuffer == nullptr)
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(irp.AssociatedIrp.SystemBuffer, &value, sizeof(T));
    information = sizeof(T);
    return STATUS_SUCCESS;
}

// The byte count a read request asks for, taken from the IRP's read parameters.
std::uint32_t ReadLength(const WdfRequest& request) {
    return const_cast<WdfRequest&>(request).Irp().NextStack.Parameters.Read.Length;
}

}  // namespace

// Completes each gathered request with its status and information, in the order they were added,
// then empties the list. Callers run it only after releasing mutex_.
void ComPort::CompletionList::Run() {
    for (std::size_t i = 0; i < count; ++i) {
        items[i].request->SetInformation(items[i].information);
        items[i].request->Complete(items[i].status);
    }
    count = 0;
}

ComPort::ComPort(int number, std::unique_ptr<SerialLine> line)
    : number_(number), line_(std::move(line)) {
    // The basic settings are in place before the line starts, since from Start on the line may
    // call back into the port.
    basic_ = kBasicSettings;
    line_->Start(*this);
}

ComPort::~ComPort() {
    // The line is stopped first so it no longer delivers to this port; reads still waiting then
    // complete as cancelled.
    line_->Stop();
    CompletionList done;
    {
        std::lock_guard lock(mutex_);
        CancelReadsLocked(done, STATUS_CANCELLED);
    }
    done.Run();
}

LineSettings ComPort::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

SERIAL_BASIC_SETTINGS ComPort::BasicSettings() const {
    std::lock_guard lock(mutex_);
    return basic_;
}

bool ComPort::IsCreated() const {
    std::lock_guard lock(mutex_);
    return created_;
}

bool ComPort::HasHandle() const {
    std::lock_guard lock(mutex_);
    return handle_;
}

std::uint64_t ComPort::DroppedBytes() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

NTSTATUS ComPort::OpenHandle() {
    bool down = false;
    {
        std::lock_guard lock(mutex_);
        if (handle_)
            return STATUS_ACCESS_DENIED;  // a COM port serves one handle at a time
        handle_ = true;
        // The line-down flag is read under the lock but acted on after it is released.
        down = lineDown_;
    }
    // A line that went down is opened again for the new handle; outside the lock, since the
    // line's reader, which it stops, may be telling the port something.
    if (down && !line_->Reopen()) {
        // A line that cannot be reopened leaves the port without a handle, so a later open can try
        // again.
        std::lock_guard lock(mutex_);
        handle_ = false;
        return STATUS_DEVICE_NOT_CONNECTED;
    }
    return STATUS_SUCCESS;
}

void ComPort::CloseHandle() {
    CompletionList done;
    {
        std::lock_guard lock(mutex_);
        // Closing the handle cleans up and closes what it created.
        CancelReadsLocked(done, STATUS_CANCELLED);
        created_ = false;
        handle_ = false;
    }
    done.Run();
}

// Reads and writes finish their requests through the list and return early. Every other major
// function completes the request here, after the gathered completions have run.
void ComPort::Dispatch(WdfRequest& request) {
    CompletionList done;
    const IO_STACK_LOCATION& stack = request.Irp().NextStack;
    std::uintptr_t information = 0;
    NTSTATUS status = STATUS_SUCCESS;
    switch (stack.MajorFunction) {
        case IRP_MJ_CREATE: {
            std::lock_guard lock(mutex_);
            if (created_) {
                status = STATUS_ACCESS_DENIED;
            } else {
                created_ = true;
                // A new create starts with an empty receive buffer and no pending read errors,
                // discarding whatever arrived before it.
                receiveCount_ = 0;
                pendingErrors_ = 0;
            }
            break;
        }
        case IRP_MJ_CLEANUP: {
            std::lock_guard lock(mutex_);
            // Cleanup cancels waiting reads but leaves created_ set until IRP_MJ_CLOSE.
            CancelReadsLocked(done, STATUS_CANCELLED);
            break;
        }
        case IRP_MJ_CLOSE: {
            std::lock_guard lock(mutex_);
            created_ = false;
            break;
        }
        case IRP_MJ_READ:
            DispatchRead(request, done);
            done.Run();
            return;
        case IRP_MJ_WRITE:
            DispatchWrite(request, done);
            done.Run();
            return;
        case IRP_MJ_DEVICE_CONTROL:
            status = DeviceControl(request, information);
            break;
        case IRP_MJ_INTERNAL_DEVICE_CONTROL:
            status = InternalControl(request, information);
            break;
        default:
            status = STATUS_INVALID_DEVICE_REQUEST;
            break;
    }
    done.Run();
    request.SetInformation(information);
    request.Complete(status);
}

void ComPort::DispatchRead(WdfRequest& request, CompletionList& done) {
    const std::uint32_t length = ReadLength(request);
    std::lock_guard lock(mutex_);
    if (!created_) {
        done.Add(&request, STATUS_INVALID_DEVICE_STATE, 0);
        return;
    }
    if (length > 0 && request.Irp().AssociatedIrp.SystemBuffer == nullptr) {
        done.Add(&request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    if (lineDown_) {
        done.Add(&request, STATUS_DEVICE_NOT_CONNECTED, 0);
        return;
    }
    // An error the line reported while no read was waiting goes to the next read that arrives with
    // the queue empty. Each such read consumes one error, before any buffered bytes are looked at.
    if (readCount_ == 0 && pendingErrors_ > 0) {
        --pendingErrors_;
        done.Add(&request, STATUS_DEVICE_DATA_ERROR, 0);
        return;
    }
    // A ninth read while eight already wait is refused instead of queued.
    if (readCount_ == kPendingReadLimit) {
        done.Add(&request, STATUS_INSUFFICIENT_RESOURCES, 0);
        return;
    }
    // The read joins the back of the queue, then the whole queue is tried. With 5 bytes buffered,
    // a 3-byte read completes and leaves 2; a following 4-byte read waits.
    reads_[readCount_++] = &request;
    SatisfyReadsLocked(done);
}

// Only the created check takes the lock, so the line's Write runs without mutex_ held. A
// zero-length write succeeds without touching the line.
void ComPort::DispatchWrite(WdfRequest& request, CompletionList& done) {
    IRP& irp = request.Irp();
    const std::uint32_t length = irp.NextStack.Parameters.Write.Length;
    {
        std::lock_guard lock(mutex_);
        if (!created_) {
            done.Add(&request, STATUS_INVALID_DEVICE_STATE, 0);
            return;
        }
    }
    if (length > 0 && irp.AssociatedIrp.SystemBuffer == nullptr) {
        done.Add(&request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(irp.AssociatedIrp.SystemBuffer);
    if (length > 0 && !line_->Write({bytes, length})) {
        done.Add(&request, STATUS_DEVICE_NOT_CONNECTED, 0);
        return;
    }
    done.Add(&request, STATUS_SUCCESS, length);
}

// Runs wholly under mutex_. A set request changes settings_ only when the line accepts it, so a
// refused baud rate or line control leaves the port as it was.
NTSTATUS ComPort::DeviceControl(WdfRequest& request, std::uintptr_t& information) {
    IRP& irp = request.Irp();
    std::lock_guard lock(mutex_);
    switch (irp.NextStack.Parameters.DeviceIoControl.IoControlCode) {
        case IOCTL_SERIAL_SET_BAUD_RATE: {
            SERIAL_BAUD_RATE baud{};
            if (!ReadInput(irp, baud))
                return STATUS_BUFFER_TOO_SMALL;
            // A rate IsStandardBaudRate rejects is refused before the line is asked.
            if (!IsStandardBaudRate(baud.BaudRate))
                return STATUS_INVALID_PARAMETER;
            LineSettings next = settings_;
            next.baudRate = baud.BaudRate;
            return ApplyLocked(next) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
        }
        case IOCTL_SERIAL_GET_BAUD_RATE:
            return WriteOutput(irp, SERIAL_BAUD_RATE{settings_.baudRate}, information);
        case IOCTL_SERIAL_SET_LINE_CONTROL: {
            SERIAL_LINE_CONTROL control{};
            if (!ReadInput(irp, control))
                return STATUS_BUFFER_TOO_SMALL;
            // Accepts word lengths 5 to 8, parity up to SPACE_PARITY and stop bits up to
            // STOP_BITS_2; anything else is refused without asking the line.
            if (control.WordLength < 5 || control.WordLength > 8 || control.Parity > SPACE_PARITY ||
                control.StopBits > STOP_BITS_2)
                return STATUS_INVALID_PARAMETER;
            LineSettings next = settings_;
            next.wordLength = control.WordLength;
            next.parity = control.Parity;
            next.stopBits = control.StopBits;
            return ApplyLocked(next) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
        }
        case IOCTL_SERIAL_GET_LINE_CONTROL:
            return WriteOutput(
                irp,
                SERIAL_LINE_CONTROL{settings_.stopBits, settings_.parity, settings_.wordLength},
                information);
        case IOCTL_SERIAL_GET_HANDFLOW:
            return WriteOutput(irp, basic_.HandFlow, information);
        case IOCTL_SERIAL_SET_HANDFLOW:
            // Handflow, timeouts and FIFO control are only stored here; the line is not told of
            // them.
            return ReadInput(irp, basic_.HandFlow) ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
        case IOCTL_SERIAL_GET_TIMEOUTS:
            return WriteOutput(irp, basic_.Timeouts, information);
        case IOCTL_SERIAL_SET_TIMEOUTS:
            return ReadInput(irp, basic_.Timeouts) ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
        case IOCTL_SERIAL_SET_FIFO_CONTROL:
            return ReadInput(irp, fifoControl_) ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
        case IOCTL_SERIAL_PURGE: {
            std::uint32_t mask = 0;
            if (!ReadInput(irp, mask))
                return STATUS_BUFFER_TOO_SMALL;
            // RXCLEAR empties the receive buffer by zeroing its count, leaving the head where it
            // is, and drops pending read errors.
            if (mask & SERIAL_PURGE_RXCLEAR) {
                receiveCount_ = 0;
                pendingErrors_ = 0;
            }
            if (mask & SERIAL_PURGE_RXABORT) {
                // Cancelled reads complete after this request, outside the lock.
                CompletionList cancelled;
                CancelReadsLocked(cancelled, STATUS_CANCELLED);
                // The guard still owns the mutex. It is released so the cancelled reads can
                // complete, then taken back so the guard can release it on return.
                mutex_.unlock();
                cancelled.Run();
                mutex_.lock();
            }
            return STATUS_SUCCESS;
        }
        default:
            return STATUS_INVALID_DEVICE_REQUEST;
    }
}

// BASIC_SETTINGS hands back the current basic settings and only then puts the port in
// kBasicSettings, so a too-small buffer leaves them unchanged. RESTORE_SETTINGS writes a saved
// block back, so the pair can return the port to its earlier state.
NTSTATUS ComPort::InternalControl(WdfRequest& request, std::uintptr_t& information) {
    IRP& irp = request.Irp();
    std::lock_guard lock(mutex_);
    switch (irp.NextStack.Parameters.DeviceIoControl.IoControlCode) {
        case IOCTL_SERIAL_INTERNAL_BASIC_SETTINGS: {
            const NTSTATUS status = WriteOutput(irp, basic_, information);
            if (NT_SUCCESS(status))
                basic_ = kBasicSettings;
            return status;
        }
        case IOCTL_SERIAL_INTERNAL_RESTORE_SETTINGS:
            return ReadInput(irp, basic_) ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
        default:
            return STATUS_INVALID_DEVICE_REQUEST;
    }
}

// Completes a read only if it is still in the queue; a request that is not found is left alone.
// The reads behind it move up one place and keep their order.
void ComPort::Cancel(WdfRequest& request) {
    {
        std::lock_guard lock(mutex_);
        auto* end = reads_.begin() + readCount_;
        auto* found = std::find(reads_.begin(), end, &request);
        if (found == end)
            return;
        std::copy(found + 1, end, found);
        --readCount_;
    }
    request.SetInformation(0);
    request.Complete(STATUS_CANCELLED);
}

// Each byte is stored at head plus count, modulo the buffer size. With head 4090 and count 10, the
// next byte lands at index 4. Once 4096 bytes are buffered, each further byte only increments
// dropped_.
void ComPort::OnBytes(std::span<const std::uint8_t> bytes) {
    CompletionList done;
    {
        std::lock_guard lock(mutex_);
        for (std::uint8_t b : bytes) {
            if (receiveCount_ == receive_.size()) {
                ++dropped_;  // the buffer overran: the newest bytes are lost
                continue;
            }
            receive_[(receiveHead_ + receiveCount_) % receive_.size()] = b;
            ++receiveCount_;
        }
        SatisfyReadsLocked(done);
    }
    done.Run();
}

// With reads waiting, the oldest one fails with the line's status. With none, the error is counted
// and fails a later read in DispatchRead.
void ComPort::OnReadError(NTSTATUS status) {
    CompletionList done;
    {
        std::lock_guard lock(mutex_);
        if (readCount_ == 0) {
            ++pendingErrors_;
        } else {
            WdfRequest* first = reads_[0];
            std::copy(reads_.begin() + 1, reads_.begin() + readCount_, reads_.begin());
            --readCount_;
            done.Add(first, status, 0);
        }
    }
    done.Run();
}

// A dropped line fails every waiting read with STATUS_DEVICE_NOT_CONNECTED, and DispatchRead
// refuses new reads while it stays down. Coming back up only clears the flag.
void ComPort::OnLineState(bool connected) {
    CompletionList done;
    {
        std::lock_guard lock(mutex_);
        lineDown_ = !connected;
        if (lineDown_)
            CancelReadsLocked(done, STATUS_DEVICE_NOT_CONNECTED);
    }
    done.Run();
}

// Requires length to be at most receiveCount_, which SatisfyReadsLocked checks first; the head
// wraps at the end of the buffer.
void ComPort::TakeBytes(std::uint8_t* out, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = receive_[receiveHead_];
        receiveHead_ = (receiveHead_ + 1) % receive_.size();
    }
    receiveCount_ -= length;
}

// Fills reads strictly in queue order: the first read longer than the buffered bytes stops the
// loop, even if a later, shorter read could be filled. The filled reads are then removed by
// shifting the rest to the front.
void ComPort::SatisfyReadsLocked(CompletionList& done) {
    std::size_t satisfied = 0;
    while (satisfied < readCount_) {
        WdfRequest* read = reads_[satisfied];
        const std::uint32_t length = ReadLength(*read);
        if (length > receiveCount_)
            break;
        TakeBytes(static_cast<std::uint8_t*>(read->Irp().AssociatedIrp.SystemBuffer), length);
        done.Add(read, STATUS_SUCCESS, length);
        ++satisfied;
    }
    if (satisfied == 0)
        return;
    std::copy(reads_.begin() + satisfied, reads_.begin() + readCount_, reads_.begin());
    readCount_ -= satisfied;
}

// Each waiting read gets the given status with zero information, and the queue is emptied.
void ComPort::CancelReadsLocked(CompletionList& done, NTSTATUS status) {
    for (std::size_t i = 0; i < readCount_; ++i)
        done.Add(reads_[i], status, 0);
    readCount_ = 0;
}

// settings_ follows the line: it changes only after the line has applied the new settings.
bool ComPort::ApplyLocked(const LineSettings& settings) {
    if (!line_->Apply(settings))
        return false;
    settings_ = settings;
    return true;
}

}  // namespace platform::serial
