// I/O queues: a parallel queue hands each request to its handler at once; a manual queue holds
// requests until the driver takes them.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/growing_ring.h"
#include "platform/kernel/wdf_request.h"

namespace platform::kernel {

class WdfDevice;
using WDFDEVICE = WdfDevice*;

enum WDF_IO_QUEUE_DISPATCH_TYPE {
    WdfIoQueueDispatchSequential = 1,
    WdfIoQueueDispatchParallel = 2,
    WdfIoQueueDispatchManual = 3,
};

enum WDF_TRI_STATE { WdfFalse = 0, WdfTrue = 1, WdfUseDefault = 2 };

using PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL = void (*)(WDFQUEUE queue, WDFREQUEST request,
                                                             std::size_t outputBufferLength,
                                                             std::size_t inputBufferLength,
                                                             std::uint32_t ioControlCode);

using PFN_WDF_IO_QUEUE_IO_DEVICE_CONTROL = PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL;

struct WDF_IO_QUEUE_CONFIG {
    WDF_IO_QUEUE_DISPATCH_TYPE DispatchType = WdfIoQueueDispatchParallel;
    WDF_TRI_STATE PowerManaged = WdfUseDefault;
    bool DefaultQueue = false;
    PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL EvtIoInternalDeviceControl = nullptr;
    // Device controls a program sends through DeviceIoControl.
    PFN_WDF_IO_QUEUE_IO_DEVICE_CONTROL EvtIoDeviceControl = nullptr;
};

inline void WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(WDF_IO_QUEUE_CONFIG* config,
                                                   WDF_IO_QUEUE_DISPATCH_TYPE type) {
    *config = WDF_IO_QUEUE_CONFIG{};
    config->DispatchType = type;
    config->DefaultQueue = true;
}
inline void WDF_IO_QUEUE_CONFIG_INIT(WDF_IO_QUEUE_CONFIG* config, WDF_IO_QUEUE_DISPATCH_TYPE type) {
    *config = WDF_IO_QUEUE_CONFIG{};
    config->DispatchType = type;
}

class WdfQueue : public WdfObject {
  public:
    WdfQueue(WdfDevice& device, const WDF_IO_QUEUE_CONFIG& config);

    WdfDevice& Device() const { return device_; }
    const WDF_IO_QUEUE_CONFIG& Config() const { return config_; }

    // Presents a request: to the handler of a dispatching queue, into the list of a manual one.
    // A queue without a handler for the request completes it with STATUS_INVALID_DEVICE_REQUEST.
    void Dispatch(std::shared_ptr<WdfRequest> request);
    NTSTATUS Hold(WDFREQUEST request);
    NTSTATUS RetrieveNext(WDFREQUEST* request);
    // Removes a held request; false when it is not held here.
    bool Remove(WdfRequest* request, std::shared_ptr<WdfRequest>* owner);
    // Completes every held request with STATUS_CANCELLED and refuses new ones.
    void Purge();
    std::size_t HeldCount() const;

  private:
    // Held requests in arrival order: holding and taking requests at frame rate allocates and
    // frees nothing.
    static constexpr std::size_t kInitialHeldCapacity = 128;

    WdfDevice& device_;
    const WDF_IO_QUEUE_CONFIG config_;
    mutable std::mutex mutex_;
    GrowingRing<std::shared_ptr<WdfRequest>> held_{kInitialHeldCapacity};
    bool purged_ = false;
};

NTSTATUS WdfIoQueueCreate(WDFDEVICE device, const WDF_IO_QUEUE_CONFIG* config,
                          const WDF_OBJECT_ATTRIBUTES* attributes, WDFQUEUE* queue);
WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE queue);
NTSTATUS WdfRequestForwardToIoQueue(WDFREQUEST request, WDFQUEUE queue);
NTSTATUS WdfIoQueueRetrieveNextRequest(WDFQUEUE queue, WDFREQUEST* request);
void WdfIoQueuePurgeSynchronously(WDFQUEUE queue);

}  // namespace platform::kernel
