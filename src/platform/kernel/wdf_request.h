// I/O requests: buffers, the IRP view the HID minidriver requests use, completion.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/kernel/ntstatus.h"
#include "platform/kernel/wdf_memory.h"
#include "platform/kernel/wdf_object.h"

namespace platform::kernel {

class WdfQueue;
class WdfRequest;
using WDFREQUEST = WdfRequest*;
using WDFQUEUE = WdfQueue*;
class WdfIoTarget;
using WDFIOTARGET = WdfIoTarget*;

struct IO_STATUS_BLOCK {
    NTSTATUS Status = STATUS_PENDING;
    std::uintptr_t Information = 0;
};

// Major function codes of a request's stack location.
inline constexpr std::uint8_t IRP_MJ_CREATE = 0x00;
inline constexpr std::uint8_t IRP_MJ_CLOSE = 0x02;
inline constexpr std::uint8_t IRP_MJ_READ = 0x03;
inline constexpr std::uint8_t IRP_MJ_WRITE = 0x04;
inline constexpr std::uint8_t IRP_MJ_DEVICE_CONTROL = 0x0E;
inline constexpr std::uint8_t IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F;
inline constexpr std::uint8_t IRP_MJ_CLEANUP = 0x12;

struct IO_STACK_LOCATION {
    std::uint8_t MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    struct {
        struct {
            std::uint32_t OutputBufferLength = 0;
            std::uint32_t InputBufferLength = 0;
            std::uint32_t IoControlCode = 0;
            void* Type3InputBuffer = nullptr;
        } DeviceIoControl;
        struct {
            std::uint32_t Length = 0;
        } Read;
        struct {
            std::uint32_t Length = 0;
        } Write;
    } Parameters;
};

struct IRP {
    void* UserBuffer = nullptr;
    IO_STATUS_BLOCK IoStatus;
    IO_STACK_LOCATION Stack;
    // What a driver formats for the target below it: that target's current location.
    IO_STACK_LOCATION NextStack;
    struct {
        void* SystemBuffer = nullptr;  // buffered reads, writes and device controls
    } AssociatedIrp;
};
using PIRP = IRP*;
using PIO_STACK_LOCATION = IO_STACK_LOCATION*;

inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp) {
    return &irp->Stack;
}
inline PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp) {
    return &irp->NextStack;
}

// The buffer of a HID feature or output request, pointed to by the IRP's user buffer.
struct HID_XFER_PACKET {
    std::uint8_t* reportBuffer;
    std::uint32_t reportBufferLen;
    std::uint8_t reportId;
};
using PHID_XFER_PACKET = HID_XFER_PACKET*;

// The HID minidriver internal control codes.
inline constexpr std::uint32_t IOCTL_HID_GET_DEVICE_DESCRIPTOR = 0xB0003;
inline constexpr std::uint32_t IOCTL_HID_GET_REPORT_DESCRIPTOR = 0xB0007;
inline constexpr std::uint32_t IOCTL_HID_READ_REPORT = 0xB000B;
inline constexpr std::uint32_t IOCTL_HID_GET_STRING = 0xB0013;
inline constexpr std::uint32_t IOCTL_HID_GET_DEVICE_ATTRIBUTES = 0xB0027;
inline constexpr std::uint32_t IOCTL_HID_SET_FEATURE = 0xB0191;
inline constexpr std::uint32_t IOCTL_HID_GET_FEATURE = 0xB0192;
inline constexpr std::uint32_t IOCTL_HID_SET_OUTPUT_REPORT = 0xB0195;
inline constexpr std::uint32_t IOCTL_HID_GET_INPUT_REPORT = 0xB01A2;

inline constexpr std::uint16_t HID_STRING_ID_IMANUFACTURER = 14;
inline constexpr std::uint16_t HID_STRING_ID_IPRODUCT = 15;
inline constexpr std::uint16_t HID_STRING_ID_ISERIALNUMBER = 16;

using PFN_WDF_REQUEST_COMPLETION_ROUTINE = void (*)(WDFREQUEST request, WDFIOTARGET target,
                                                    void* params, void* context);

// One request. Requests sent from above are owned by their sender through a shared pointer and
// handed to the driver by raw handle; requests the driver creates belong to the object tree.
class WdfRequest : public WdfObject {
  public:
    using Completion = std::function<void(WdfRequest&)>;

    WdfRequest() = default;

    // Describes an internal device control from above.
    static std::shared_ptr<WdfRequest> InternalIoctl(std::uint32_t code, void* userBuffer,
                                                     std::uint32_t inputLength,
                                                     std::uint32_t outputLength, void* type3Input,
                                                     Completion onComplete);

    // Describes a buffered device control from a program: the input is copied into a system
    // buffer of the larger of both lengths, which also takes the driver's output.
    static std::shared_ptr<WdfRequest> DeviceIoctl(std::uint32_t code, const void* input,
                                                   std::uint32_t inputLength,
                                                   std::uint32_t outputLength,
                                                   Completion onComplete);

    IRP& Irp() { return irp_; }
    // The system buffer of a buffered device control (empty for other requests).
    const std::vector<std::uint8_t>& SystemBuffer() const { return systemBuffer_; }
    std::uint32_t IoControlCode() const {
        return irp_.Stack.Parameters.DeviceIoControl.IoControlCode;
    }

    // Completes once; a second completion is a driver fault and is refused.
    bool Complete(NTSTATUS status);
    bool IsCompleted() const { return completed_.load(); }
    // Makes a completed request from above ready to be sent again with the same buffers, so
    // that a sender that keeps reads pending does not build a request for each report.
    bool Reuse();
    // A request the driver created, ready to be formatted and sent again (WdfRequestReuse).
    void ResetForReuse(NTSTATUS status);
    NTSTATUS Status() const { return irp_.IoStatus.Status; }
    std::uintptr_t Information() const { return irp_.IoStatus.Information; }
    void SetInformation(std::uintptr_t info) { irp_.IoStatus.Information = info; }

    // A pending request that its sender gives up on is completed with STATUS_CANCELLED by its
    // queue; false when it was not in a queue any more.
    bool Cancel();

    // For requests the driver formats and sends itself.
    PFN_WDF_REQUEST_COMPLETION_ROUTINE completionRoutine = nullptr;
    void* completionContext = nullptr;
    WdfIoTarget* target = nullptr;
    std::function<NTSTATUS()> formattedTransfer;  // what WdfRequestSend runs
    // The control transfer a USB target formatted the request for: its setup packet and data.
    // Kept here so that the formatted transfer captures no more than the target and the request.
    struct ControlTransfer {
        std::array<std::uint8_t, 8> setup{};
        std::uint8_t* data = nullptr;
        std::size_t length = 0;
    } formattedControl;
    // The target the request was sent to and has not completed yet; told of the completion.
    std::atomic<WdfIoTarget*> sentTo{nullptr};

    // Keeps a sender's request alive while a queue holds it.
    std::shared_ptr<WdfRequest> self;
    // The queue holding it, if any; Cancel reads it on the thread giving up on the request while
    // the queue's own thread may be taking the request out.
    std::atomic<WdfQueue*> queue{nullptr};

  private:
    IRP irp_;
    std::vector<std::uint8_t> systemBuffer_;
    Completion onComplete_;
    std::atomic<bool> completed_{false};
    std::unique_ptr<WdfMemory> outputMemory_;
    friend NTSTATUS WdfRequestRetrieveOutputMemory(WDFREQUEST, WDFMEMORY*);
};

void WdfRequestComplete(WDFREQUEST request, NTSTATUS status);
void WdfRequestCompleteWithInformation(WDFREQUEST request, NTSTATUS status,
                                       std::uintptr_t information);
void WdfRequestSetInformation(WDFREQUEST request, std::uintptr_t information);
std::uintptr_t WdfRequestGetInformation(WDFREQUEST request);
NTSTATUS WdfRequestGetStatus(WDFREQUEST request);
PIRP WdfRequestWdmGetIrp(WDFREQUEST request);
// The request's output is the IRP's user buffer for the internal control codes.
NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST request, std::size_t minimumRequired,
                                        void** buffer, std::size_t* length);
NTSTATUS WdfRequestRetrieveInputBuffer(WDFREQUEST request, std::size_t minimumRequired,
                                       void** buffer, std::size_t* length);
NTSTATUS WdfRequestRetrieveOutputMemory(WDFREQUEST request, WDFMEMORY* memory);

struct WDF_REQUEST_REUSE_PARAMS {
    std::uint32_t Flags = 0;
    NTSTATUS Status = STATUS_SUCCESS;
};
inline void WDF_REQUEST_REUSE_PARAMS_INIT(WDF_REQUEST_REUSE_PARAMS* params, std::uint32_t flags,
                                          NTSTATUS status) {
    params->Flags = flags;
    params->Status = status;
}
inline constexpr std::uint32_t WDF_REQUEST_REUSE_NO_FLAGS = 0;
// A completed request the driver created, made ready to be formatted and sent again; a request
// still outstanding is refused.
NTSTATUS WdfRequestReuse(WDFREQUEST request, const WDF_REQUEST_REUSE_PARAMS* params);

void WdfRequestSetCompletionRoutine(WDFREQUEST request, PFN_WDF_REQUEST_COMPLETION_ROUTINE routine,
                                    void* context);

}  // namespace platform::kernel
