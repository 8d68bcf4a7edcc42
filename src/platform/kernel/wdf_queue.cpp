#include "platform/kernel/wdf_queue.h"

#include <algorithm>

#include "platform/kernel/wdf_device.h"

namespace platform::kernel {

WdfQueue::WdfQueue(WdfDevice& device, const WDF_IO_QUEUE_CONFIG& config)
    : device_(device), config_(config) {}

void WdfQueue::Dispatch(std::shared_ptr<WdfRequest> request) {
    WdfRequest* raw = request.get();
    raw->self = std::move(request);
    if (config_.DispatchType == WdfIoQueueDispatchManual) {
        if (!NT_SUCCESS(Hold(raw)))
            raw->Complete(STATUS_INVALID_DEVICE_STATE);
        return;
    }
    const PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL handler =
        raw->Irp().Stack.MajorFunction == IRP_MJ_DEVICE_CONTROL
            ? config_.EvtIoDeviceControl
            : config_.EvtIoInternalDeviceControl;
    if (handler == nullptr) {
        raw->Complete(STATUS_INVALID_DEVICE_REQUEST);
        return;
    }
    const auto& p = raw->Irp().Stack.Parameters.DeviceIoControl;
    handler(this, raw, p.OutputBufferLength, p.InputBufferLength, p.IoControlCode);
}

NTSTATUS WdfQueue::Hold(WDFREQUEST request) {
    std::lock_guard lock(mutex_);
    if (purged_)
        return STATUS_INVALID_DEVICE_STATE;
    if (!request->self)
        return STATUS_INVALID_PARAMETER;  // not a request from above
    request->queue = this;
    held_.PushBack(request->self);
    return STATUS_SUCCESS;
}

NTSTATUS WdfQueue::RetrieveNext(WDFREQUEST* request) {
    std::lock_guard lock(mutex_);
    if (held_.Empty())
        return STATUS_NO_MORE_ENTRIES;
    // The request's self pointer keeps it alive until completion.
    WdfRequest* raw = held_.PopFront().get();
    raw->queue = nullptr;
    *request = raw;
    return STATUS_SUCCESS;
}

bool WdfQueue::Remove(WdfRequest* request, std::shared_ptr<WdfRequest>* owner) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < held_.Size(); ++i) {
        if (held_.At(i).get() == request) {
            *owner = held_.TakeAt(i);
            request->queue = nullptr;
            return true;
        }
    }
    return false;
}

void WdfQueue::Purge() {
    std::vector<std::shared_ptr<WdfRequest>> cancelled;
    {
        std::lock_guard lock(mutex_);
        purged_ = true;
        cancelled.reserve(held_.Size());
        while (!held_.Empty())
            cancelled.push_back(held_.PopFront());
    }
    for (auto& r : cancelled) {
        r->queue = nullptr;
        r->Complete(STATUS_CANCELLED);
    }
}

std::size_t WdfQueue::HeldCount() const {
    std::lock_guard lock(mutex_);
    return held_.Size();
}

NTSTATUS WdfIoQueueCreate(WDFDEVICE device, const WDF_IO_QUEUE_CONFIG* config,
                          const WDF_OBJECT_ATTRIBUTES* attributes, WDFQUEUE* queue) {
    if (device == nullptr || config == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (config->DefaultQueue && device->DefaultQueue() != nullptr)
        return STATUS_INVALID_DEVICE_STATE;
    auto object = std::make_unique<WdfQueue>(*device, *config);
    object->Initialize(attributes, device);
    WdfQueue* raw = object.get();
    AdoptObject(std::move(object), raw->Parent());
    device->AddQueue(raw);
    if (queue != nullptr)
        *queue = raw;
    return STATUS_SUCCESS;
}

WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE queue) {
    return queue != nullptr ? &queue->Device() : nullptr;
}

NTSTATUS WdfRequestForwardToIoQueue(WDFREQUEST request, WDFQUEUE queue) {
    if (request == nullptr || queue == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (queue->Config().DispatchType != WdfIoQueueDispatchManual)
        return STATUS_INVALID_DEVICE_REQUEST;
    return queue->Hold(request);
}

NTSTATUS WdfIoQueueRetrieveNextRequest(WDFQUEUE queue, WDFREQUEST* request) {
    if (queue == nullptr || request == nullptr)
        return STATUS_INVALID_PARAMETER;
    return queue->RetrieveNext(request);
}

void WdfIoQueuePurgeSynchronously(WDFQUEUE queue) {
    if (queue != nullptr)
        queue->Purge();
}

}  // namespace platform::kernel
