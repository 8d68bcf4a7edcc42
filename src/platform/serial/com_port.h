// One COM port as the serial port driver serves it under "\??\COMn": one handle at a time, the
// create, cleanup and close of that handle, buffered reads and writes, and the device controls
// that set the line (baud rate, line control, handflow, FIFO, timeouts, purge, the basic
// settings a driver saves and restores). What it sends and receives goes over its line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/kernel/wdf_io_target.h"
#include "platform/serial/ntddser.h"
#include "platform/serial/serial_line.h"

namespace platform::serial {

class ComPort final : public kernel::NamedDevice, public LineListener {
  public:
    // Bytes the port keeps for reads that have not come yet.
    static constexpr std::size_t kReceiveBufferBytes = 4096;
    // Reads a port holds at once; more are refused.
    static constexpr std::size_t kPendingReadLimit = 8;

    ComPort(int number, std::unique_ptr<SerialLine> line);
    ~ComPort() override;
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    int Number() const { return number_; }
    LineSettings Settings() const;
    SERIAL_BASIC_SETTINGS BasicSettings() const;
    bool IsCreated() const;  // between IRP_MJ_CREATE and IRP_MJ_CLOSE
    bool HasHandle() const;  // a target has it open
    std::uint64_t DroppedBytes() const;

    // --- NamedDevice ----------------------------------------------------------------------
    kernel::NTSTATUS OpenHandle() override;
    void CloseHandle() override;
    void Dispatch(kernel::WdfRequest& request) override;
    void Cancel(kernel::WdfRequest& request) override;

    // --- LineListener ---------------------------------------------------------------------
    void OnBytes(std::span<const std::uint8_t> bytes) override;
    void OnReadError(kernel::NTSTATUS status) override;
    void OnLineState(bool connected) override;

  private:
    struct Completion {
        kernel::WdfRequest* request;
        kernel::NTSTATUS status;
        std::uintptr_t information;
    };
    // Completions gathered under the lock and run after it is released.
    struct CompletionList {
        std::array<Completion, kPendingReadLimit + 1> items{};
        std::size_t count = 0;
        void Add(kernel::WdfRequest* r, kernel::NTSTATUS s, std::uintptr_t info) {
            items[count++] = Completion{r, s, info};
        }
        void Run();
    };

    void DispatchRead(kernel::WdfRequest& request, CompletionList& done);
    void DispatchWrite(kernel::WdfRequest& request, CompletionList& done);
    kernel::NTSTATUS DeviceControl(kernel::WdfRequest& request, std::uintptr_t& information);
    kernel::NTSTATUS InternalControl(kernel::WdfRequest& request, std::uintptr_t& information);
    // Under the lock.
    void TakeBytes(std::uint8_t* out, std::size_t length);
    void SatisfyReadsLocked(CompletionList& done);
    void CancelReadsLocked(CompletionList& done, kernel::NTSTATUS status);
    bool ApplyLocked(const LineSettings& settings);

    const int number_;
    std::unique_ptr<SerialLine> line_;
    mutable std::mutex mutex_;
    bool handle_ = false;
    bool created_ = false;
    LineSettings settings_{};
    SERIAL_BASIC_SETTINGS basic_{};
    std::uint32_t fifoControl_ = 0;
    std::array<std::uint8_t, kReceiveBufferBytes> receive_{};
    std::size_t receiveHead_ = 0;
    std::size_t receiveCount_ = 0;
    std::uint64_t dropped_ = 0;
    std::array<kernel::WdfRequest*, kPendingReadLimit> reads_{};
    std::size_t readCount_ = 0;
    int pendingErrors_ = 0;  // failed reads the line reported while none was waiting
    bool lineDown_ = false;
};

}  // namespace platform::serial
