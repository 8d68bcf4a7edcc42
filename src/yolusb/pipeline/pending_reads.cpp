#include "yolusb/pipeline/pending_reads.h"

#include "drivershared/error_log_entry.h"
#include "drivershared/hid_requests.h"

namespace yolusb {

using namespace platform::kernel;

std::uint8_t* TakePendingRead(DEVICE_CONTEXT& ctx, std::size_t minimum, std::size_t* size,
                              PDRIVER_OBJECT errorLog) {
    const yoldrv::TakenRead read = yoldrv::TakeNextRead(ctx.readQueue, minimum);
    if (read.refused && errorLog != nullptr)
        LogDriverError(errorLog);
    if (read.buffer == nullptr)
        return nullptr;
    ctx.currentRequest = read.request;
    if (size != nullptr)
        *size = read.length;
    return read.buffer;
}

void CompleteTakenRead(DEVICE_CONTEXT& ctx, std::size_t length) {
    yoldrv::CompleteRead(ctx.currentRequest, length);
}

PDRIVER_OBJECT ErrorLogOf(const DEVICE_CONTEXT& ctx) {
    return WdfDriverWdmGetDriverObject(WdfDeviceGetDriver(ctx.device));
}

void LogDriverError(PDRIVER_OBJECT driverObject) {
    yoldrv::WriteErrorLogEntry(driverObject, static_cast<std::uint32_t>(IO_ERR_DRIVER_ERROR),
                               u"STATUS_INVALID_DEVICE_REQUEST\n");
}

}  // namespace yolusb
