// The calibration-data reader: touches of calibration mode, read through the caller's handle or
// through a handle of the library's own on the collection that carries report 0x36.
#include <cstring>
#include <vector>

#include "devicelib/discovery/command_probe.h"
#include "devicelib/discovery/devpath_registry.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/discovery/interface_walk.h"
#include "devicelib/readers/read_cycle.h"
#include "devicelib/readers/reader_exports.h"
#include "devicelib/readers/reader_state.h"
#include "devicelib/readers/report_parsing.h"
#include "devicelib/system/system_exports.h"
#include "devicelib/transport/debug_line.h"
#include "platform/hid/win32_hid.h"
#include "yol/product_ids.h"

namespace devicelib::readers {

using namespace platform::win32;

namespace {

constexpr DWORD kCallerReadLength = 2048;

bool IsValidHandle(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The input report length of an open collection; 0 when its capabilities cannot be read.
DWORD InputReportLength(HANDLE handle) {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(handle, &preparsed)) {
        return 0;
    }
    HIDP_CAPS caps{};
    const bool ok = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    // The preparsed data is freed whether or not the caps call succeeded.
    HidD_FreePreparsedData(preparsed);
    return ok ? caps.InputReportByteLength : 0;
}

}  // namespace

class CalibRun : public ReaderRun {
  public:
    std::atomic<TouchRecordCallback> callback{nullptr};
    std::atomic<HANDLE> reading{INVALID_HANDLE_VALUE};
    // True only when the library opened the reading handle itself; only then is that handle closed
    // on unregister or on a failed start.
    bool ownHandle = false;
    DWORD inputLength = 0;   // of the collection the library opened
    DWORD reportLength = 0;  // of the caller's collection, to take a read report by report
    std::uint16_t productId = 0;
    int probe = 0;
    bool win81 = false;
    std::vector<std::uint8_t> buffer;

    bool Win8Family() const { return yol::IsWin8ProductId(productId); }
    // The callback is loaded once per record inside CallIfRunning, so a cleared callback is
    // skipped.
    void Deliver(yol::TouchRecord& record) {
        CallIfRunning([&] {
            if (auto call = callback.load()) {
                call(&record);
            }
        });
    }
    RecordSink Sink() {
        return RecordSink{[](void* self, yol::TouchRecord& record) {
                              static_cast<CalibRun*>(self)->Deliver(record);
                          },
                          this};
    }
    // One report as the reader received it.
    void HandleReport(Bytes report) {
        // Win8-family reports drop their first byte before parsing, and a one-byte report is
        // ignored.
        if (Win8Family()) {
            if (report.size() > 1) {
                ParseWin8CalibRecord(report.subspan(1), Sink());
            }
        } else if (!ownHandle && (report.empty() || report[0] != yol::kVendorReportId)) {
            ParseCalibDataReport(report, Sink());
        } else {
            ParseCalibWrapReport(report, Sink());
        }
    }
    // A read may hold several whole reports of the collection; each is taken on its own.
    void HandleRead(Bytes read) {
        const DWORD each = ownHandle ? inputLength : reportLength;
        // A read no longer than one report, or a read with an unknown report length, is handled as
        // a single report.
        if (each == 0 || read.size() <= each) {
            HandleReport(read);
            return;
        }
        // Splits by whole reports: a 200-byte read of 64-byte reports gives reports at 0, 64 and
        // 128, and the 8-byte tail is dropped.
        for (std::size_t at = 0; at + each <= read.size(); at += each) {
            HandleReport(read.subspan(at, each));
        }
    }
};

namespace {

DWORD CalibDataReceivedThreadProc(std::shared_ptr<ReaderRun> shared) {
    auto& run = static_cast<CalibRun&>(*shared);
    ReadCycle cycle;
    // The handle is loaded once; a missing handle or read cycle ends the thread at once.
    const HANDLE handle = run.reading.load();
    if (!cycle.Valid() || !IsValidHandle(handle)) {
        return 0;
    }
    // The library's own handle is read one input report at a time; the caller's handle allows up
    // to 2048 bytes per read.
    const DWORD length = run.ownHandle ? run.inputLength : kCallerReadLength;
    // Unregister swaps reading to INVALID_HANDLE_VALUE, which also ends this wait.
    auto keepWaiting = [&run] { return run.Running() && IsValidHandle(run.reading.load()); };
    while (keepWaiting()) {
        const auto bytes =
            cycle.Read(handle, run.buffer.data(), static_cast<DWORD>(run.buffer.size()), length,
                       keepWaiting, [] { WriteDebugLine("CalibDataReceivedThreadProctimeout\n"); });
        if (!bytes) {
            break;
        }
        run.HandleRead(Bytes(run.buffer.data(), std::min<std::size_t>(*bytes, run.buffer.size())));
    }
    return 0;
}

// Opens the library's own handle on the collection that carries calibration data.
void OpenOwnHandle(CalibRun& run) {
    char path[260] = {};
    ReadDevPathFromRegistry(path);
    std::uint32_t inputLength = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Without a stored device path, the collection is found by the vendor report ID; otherwise the
    // stored path is opened.
    if (path[0] == '\0') {
        WriteDebugLine("Yol_RegisterCalibDataCallback...use ReportID to open.\n");
        handle = OpenHidDeviceByReportId(&inputLength, yol::kVendorReportId, 1);
    } else {
        WriteDebugLine("Yol_RegisterCalibDataCallback...use regStoreBuf path to open.\n");
        WriteDebugLineBounded(sizeof path + 2, "%s\n", path);
        handle = OpenHidDeviceByDevicePath(path, &inputLength);
    }
    run.ownHandle = true;
    run.reading = IsValidHandle(handle) ? handle : INVALID_HANDLE_VALUE;
    // Capped at the vendor report length, which also bounds the buffer allocated at registration.
    run.inputLength = std::min<DWORD>(inputLength, yol::kVendorReportLength);
}

}  // namespace

}  // namespace devicelib::readers

using namespace devicelib::readers;

std::int32_t Yol_RegisterCalibDataCallback(YolReaderHandle handle, TouchRecordCallback callback) {
    if (!IsValidHandle(handle)) {
        return 0;
    }
    ProcessReaders& readers = ThisProcessReaders();
    RegistrationLock lock(readers);
    // Only one calibration registration is allowed at a time; a second call returns 0 until the
    // first is unregistered.
    if (readers.calib != nullptr) {
        return 0;
    }
    auto run = std::make_shared<CalibRun>();
    // When the identity cannot be read, the product ID remembered from an earlier registration is
    // used.
    if (const auto identity = devicelib::ReadDeviceIdentity(handle)) {
        readers.calibProductId = identity->productId;
    }
    run->productId = readers.calibProductId;
    run->win81 = IsWin81OrLater() != 0;
    run->probe = devicelib::ProbeCommandReportId();
    // The caller's handle is read directly only before Windows 8.1, outside the Win8 family, and
    // when the probe returns 0. Otherwise the library opens its own handle.
    if (!run->win81 && !run->Win8Family() && run->probe == 0) {
        devicelib::WriteDebugLine("Yol_RegisterCalibDataCallback...use common device.\n");
        run->reading = handle;
        run->reportLength = InputReportLength(handle);
    } else {
        OpenOwnHandle(*run);
    }
    run->buffer.assign(run->ownHandle ? std::max<DWORD>(run->inputLength, 1) : kCallerReadLength,
                       0);
    run->callback = callback;
    // The run is stored only after its thread has started; on failure, only a handle the library
    // opened is closed.
    if (!ReaderRun::Start(run, &CalibDataReceivedThreadProc)) {
        if (run->ownHandle && IsValidHandle(run->reading.load())) {
            CloseHandle(run->reading.load());
        }
        return 0;
    }
    readers.calib = std::move(run);
    return 1;
}

std::int32_t Yol_UnRegisterCalibDataCallback() {
    ProcessReaders& readers = ThisProcessReaders();
    RegistrationLock lock(readers);
    if (readers.calib == nullptr) {
        return 0;
    }
    // Moving the run out leaves readers.calib empty, so the next registration is accepted.
    auto run = std::move(readers.calib);
    run->Stop();
    run->callback = nullptr;
    // Exchanging rather than loading gives the handle to a single closer and makes the thread's
    // wait condition fail.
    const HANDLE reading = run->reading.exchange(INVALID_HANDLE_VALUE);
    if (run->ownHandle && IsValidHandle(reading)) {
        CloseHandle(reading);  // never the caller's
    }
    return 1;
}
