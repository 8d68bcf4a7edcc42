#include "yolusb/report_writer.h"

#include <algorithm>
#include <cstring>

#include "yol/reports.h"
#include "yolusb/driver.h"

namespace yolusb {

using namespace platform::kernel;

std::uint8_t* TakePendingRead(DEVICE_CONTEXT& ctx, std::size_t minimum, std::size_t* size,
                              bool logFailure) {
    WDFREQUEST request = nullptr;
    if (!NT_SUCCESS(WdfIoQueueRetrieveNextRequest(ctx.readQueue, &request)))
        return nullptr;
    void* buffer = nullptr;
    std::size_t length = 0;
    if (!NT_SUCCESS(WdfRequestRetrieveOutputBuffer(request, minimum, &buffer, &length))) {
        if (logFailure)
            LogDriverError(WdfDriverWdmGetDriverObject(WdfDeviceGetDriver(ctx.device)));
        WdfRequestCompleteWithInformation(request, STATUS_INVALID_DEVICE_REQUEST, 0);
        return nullptr;
    }
    std::memset(buffer, 0, length);
    ctx.currentRequest = request;
    if (size != nullptr)
        *size = length;
    return static_cast<std::uint8_t*>(buffer);
}

void CompleteTakenRead(DEVICE_CONTEXT& ctx, std::size_t length) {
    WDFREQUEST request = ctx.currentRequest;
    ctx.currentRequest = nullptr;
    if (request != nullptr)
        WdfRequestCompleteWithInformation(request, STATUS_SUCCESS, length);
}

void SendRawFrameReport(DEVICE_CONTEXT& ctx, const std::uint8_t* transfer, std::size_t length) {
    std::size_t size = 0;
    std::uint8_t* out = TakePendingRead(ctx, yol::kVendorReportLength, &size, false);
    if (out == nullptr)
        return;
    out[0] = yol::kVendorReportId;
    // Bytes 1..2047 at most; the length then overwrites the last two.
    std::memcpy(out + 1, transfer, std::min<std::size_t>(length, yol::kVendorReportLength - 1));
    const auto last = static_cast<std::uint32_t>(ctx.lastTransferLength);
    out[yol::kVendorReportLength - 2] = static_cast<std::uint8_t>(last >> 8);
    out[yol::kVendorReportLength - 1] = static_cast<std::uint8_t>(last);
    CompleteTakenRead(ctx, size);
}

}  // namespace yolusb
