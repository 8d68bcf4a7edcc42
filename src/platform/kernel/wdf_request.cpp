#include "platform/kernel/wdf_request.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel_services.h"
#include "platform/kernel/wdf_io_target.h"
#include "platform/kernel/wdf_queue.h"

namespace platform::kernel {

std::shared_ptr<WdfRequest> WdfRequest::InternalIoctl(std::uint32_t code, void* userBuffer,
                                                      std::uint32_t inputLength,
                                                      std::uint32_t outputLength, void* type3Input,
                                                      Completion onComplete) {
    auto request = std::make_shared<WdfRequest>();
    request->irp_.UserBuffer = userBuffer;
    auto& p = request->irp_.Stack.Parameters.DeviceIoControl;
    p.IoControlCode = code;
    p.InputBufferLength = inputLength;
    p.OutputBufferLength = outputLength;
    p.Type3InputBuffer = type3Input;
    request->onComplete_ = std::move(onComplete);
    return request;
}

std::shared_ptr<WdfRequest> WdfRequest::DeviceIoctl(std::uint32_t code, const void* input,
                                                    std::uint32_t inputLength,
                                                    std::uint32_t outputLength,
                                                    Completion onComplete) {
    auto request = std::make_shared<WdfRequest>();
    std::vector<std::uint8_t>& buffer = request->systemBuffer_;
    buffer.assign(std::max(inputLength, outputLength), 0);
    if (input != nullptr && inputLength != 0)
        std::memcpy(buffer.data(), input, inputLength);
    IRP& irp = request->irp_;
    irp.Stack.MajorFunction = IRP_MJ_DEVICE_CONTROL;
    irp.UserBuffer = buffer.empty() ? nullptr : buffer.data();
    irp.AssociatedIrp.SystemBuffer = irp.UserBuffer;
    auto& p = irp.Stack.Parameters.DeviceIoControl;
    p.IoControlCode = code;
    p.InputBufferLength = inputLength;
    p.OutputBufferLength = outputLength;
    request->onComplete_ = std::move(onComplete);
    return request;
}

bool WdfRequest::Complete(NTSTATUS status) {
    bool expected = false;
    if (!completed_.compare_exchange_strong(expected, true)) {
        DbgPrint("framework: request %p completed twice\n", static_cast<void*>(this));
        return false;
    }
    irp_.IoStatus.Status = status;
    std::shared_ptr<WdfRequest> keep = std::move(self);
    queue = nullptr;
    if (WdfIoTarget* sentTarget = sentTo.exchange(nullptr))
        NotifyTargetOfCompletion(*sentTarget, *this);
    if (onComplete_)
        onComplete_(*this);
    if (completionRoutine != nullptr)
        completionRoutine(this, target, nullptr, completionContext);
    return true;
}

bool WdfRequest::Reuse() {
    if (!completed_.load())
        return false;
    irp_.IoStatus = IO_STATUS_BLOCK{};
    completed_.store(false);
    return true;
}

void WdfRequest::ResetForReuse(NTSTATUS status) {
    irp_.IoStatus = IO_STATUS_BLOCK{status, 0};
    irp_.NextStack = IO_STACK_LOCATION{};
    irp_.AssociatedIrp.SystemBuffer = nullptr;
    formattedTransfer = nullptr;
    completed_.store(false);
}

NTSTATUS WdfRequestReuse(WDFREQUEST request, const WDF_REQUEST_REUSE_PARAMS* params) {
    if (request == nullptr || request->sentTo.load() != nullptr)
        return STATUS_INVALID_DEVICE_STATE;
    request->ResetForReuse(params != nullptr ? params->Status : STATUS_SUCCESS);
    return STATUS_SUCCESS;
}

bool WdfRequest::Cancel() {
    WdfQueue* holder = queue;
    if (holder == nullptr)
        return false;
    std::shared_ptr<WdfRequest> owner;
    if (!holder->Remove(this, &owner))
        return false;
    Complete(STATUS_CANCELLED);
    return true;
}

void WdfRequestComplete(WDFREQUEST request, NTSTATUS status) {
    if (request != nullptr)
        request->Complete(status);
}

void WdfRequestCompleteWithInformation(WDFREQUEST request, NTSTATUS status,
                                       std::uintptr_t information) {
    if (request == nullptr)
        return;
    request->SetInformation(information);
    request->Complete(status);
}

void WdfRequestSetInformation(WDFREQUEST request, std::uintptr_t information) {
    if (request != nullptr)
        request->SetInformation(information);
}

std::uintptr_t WdfRequestGetInformation(WDFREQUEST request) {
    return request != nullptr ? request->Information() : 0;
}

namespace {

enum class BufferSide { Input, Output };

// The request's one user buffer, refused when the side asked for is empty or shorter than needed.
NTSTATUS RetrieveUserBuffer(WDFREQUEST request, BufferSide side, std::size_t minimumRequired,
                            void** buffer, std::size_t* length) {
    if (request == nullptr || buffer == nullptr)
        return STATUS_INVALID_PARAMETER;
    IRP& irp = request->Irp();
    const auto& parameters = irp.Stack.Parameters.DeviceIoControl;
    const std::size_t available =
        side == BufferSide::Output ? parameters.OutputBufferLength : parameters.InputBufferLength;
    if (irp.UserBuffer == nullptr || available == 0 || available < minimumRequired)
        return STATUS_BUFFER_TOO_SMALL;
    *buffer = irp.UserBuffer;
    if (length != nullptr)
        *length = available;
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS WdfRequestGetStatus(WDFREQUEST request) {
    return request != nullptr ? request->Status() : STATUS_INVALID_PARAMETER;
}

PIRP WdfRequestWdmGetIrp(WDFREQUEST request) {
    return request != nullptr ? &request->Irp() : nullptr;
}

NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST request, std::size_t minimumRequired,
                                        void** buffer, std::size_t* length) {
    return RetrieveUserBuffer(request, BufferSide::Output, minimumRequired, buffer, length);
}

NTSTATUS WdfRequestRetrieveInputBuffer(WDFREQUEST request, std::size_t minimumRequired,
                                       void** buffer, std::size_t* length) {
    return RetrieveUserBuffer(request, BufferSide::Input, minimumRequired, buffer, length);
}

NTSTATUS WdfRequestRetrieveOutputMemory(WDFREQUEST request, WDFMEMORY* memory) {
    if (request == nullptr || memory == nullptr)
        return STATUS_INVALID_PARAMETER;
    void* buffer = nullptr;
    std::size_t length = 0;
    NTSTATUS status = WdfRequestRetrieveOutputBuffer(request, 1, &buffer, &length);
    if (!NT_SUCCESS(status))
        return status;
    request->outputMemory_ = std::make_unique<WdfMemory>(buffer, length);
    *memory = request->outputMemory_.get();
    return STATUS_SUCCESS;
}

void WdfRequestSetCompletionRoutine(WDFREQUEST request, PFN_WDF_REQUEST_COMPLETION_ROUTINE routine,
                                    void* context) {
    if (request == nullptr)
        return;
    request->completionRoutine = routine;
    request->completionContext = context;
}

}  // namespace platform::kernel
