#include "yolusb/report_writer.h"

#include <algorithm>
#include <cstring>

#include "drivershared/hid_requests.h"
#include "yol/reports.h"
#include "yolusb/driver.h"

namespace yolusb {

using namespace platform::kernel;

std::uint8_t* TakePendingRead(DEVICE_CONTEXT& ctx, std::size_t minimum, std::size_t* size,
                              bool logFailure) {
    const yoldrv::TakenRead read = yoldrv::TakeNextRead(ctx.readQueue, minimum);
    if (read.refused && logFailure)
        LogDriverError(WdfDriverWdmGetDriverObject(WdfDeviceGetDriver(ctx.device)));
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
