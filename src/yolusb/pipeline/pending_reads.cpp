/*
 * Lends the next pending read of the device's queue to a report writer and finishes it afterwards:
 * TakePendingRead keeps the request in reports.currentRequest, and CompleteTakenRead completes
 * that same request with the length written, so each take must be paired with its completion
 * before the next take.
 */
#include "yolusb/pipeline/pending_reads.h"

#include "drivershared/error_log_entry.h"
#include "drivershared/hid_requests.h"

namespace yolusb {

using namespace platform::kernel;

std::uint8_t* TakePendingRead(ReportState& reports, std::size_t minimum, std::size_t* size,
                              PDRIVER_OBJECT errorLog) {
    const yoldrv::TakenRead read = yoldrv::TakeNextRead(reports.readQueue, minimum);
    // A refused read is logged only when the caller passes a driver object.
    if (read.refused && errorLog != nullptr)
        LogDriverError(errorLog);
    if (read.buffer == nullptr)
        return nullptr;
    // Kept here because CompleteTakenRead takes no request of its own.
    reports.currentRequest = read.request;
    if (size != nullptr)
        *size = read.length;
    return read.buffer;
}

void CompleteTakenRead(ReportState& reports, std::size_t length) {
    yoldrv::CompleteRead(reports.currentRequest, length);
}

void LogDriverError(PDRIVER_OBJECT driverObject) {
    yoldrv::WriteErrorLogEntry(driverObject, static_cast<std::uint32_t>(IO_ERR_DRIVER_ERROR),
                               u"STATUS_INVALID_DEVICE_REQUEST\n");
}

}  // namespace yolusb
