// The light status test: the touchscreen is put into the debug work mode, its debug collection is
// read for ten seconds and every raw frame goes into the report; the work mode it had before
// comes back on every path.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "controlpanel/app/diagnostics_report.h"
#include "corelib/yol_lib_core.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "platform/core/thread.h"
#include "platform/hid/win32_hid.h"
#include "yol/reports.h"
#include "yol/work_mode.h"

namespace controlpanel::app::detail {

using namespace platform::win32;

namespace {

constexpr DWORD kLightTestMs = 10000;
constexpr DWORD kReadSliceMs = 60;
constexpr std::size_t kValuesPerLine = 16;

// The work mode a touchscreen is in when nothing has changed it: from Windows 7 on the system's
// own reader of the touch collection asks for touch reports.
std::uint8_t NormalWorkMode(const DiagnoseTarget& target) {
    const bool win7OrLater = target.major > 6 || (target.major == 6 && target.minor >= 1);
    return static_cast<std::uint8_t>(win7OrLater ? yol::WorkMode::Touch : yol::WorkMode::Mouse);
}

// One raw frame of the debug collection: a time stamp, then the bytes, sixteen to a line.
void PrintDebugFrame(ReportWriter& out, const std::uint8_t* frame) {
    char time[255] = {};
    GetCurrentTimeString(time, sizeof time);
    out.Print("\n%s\n", time);
    const std::size_t told = static_cast<std::size_t>(frame[yol::kVendorReportLength - 2]) << 8 |
                             frame[yol::kVendorReportLength - 1];
    const std::size_t count = std::min(told, yol::RawFrameReport::kMaxTransfer);
    char line[kValuesPerLine * 3 + 1];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(line + used, sizeof line - used, "%02x ", frame[i + 3]);
        used += 3;
        if ((i + 1) % kValuesPerLine == 0) {
            out.Write("%s", line);
            out.Print("\n");
            used = 0;
        }
    }
    if (used > 0) {
        out.Write("%s", line);
    }
    out.Print("\n");
}

// DebugDataReceivedThreadProc: reads the debug collection until told to stop or a read fails
// (the handle was closed, or the touchscreen went away).
class DebugFrameReader {
  public:
    DebugFrameReader(HANDLE debug, ReportWriter& out, ReportStop& stop)
        : debug_(debug), out_(out), stop_(stop) {
        thread_ = platform::Thread("DebugDataReceivedThreadProc", [this] { Run(); });
    }
    ~DebugFrameReader() { CloseAndJoin(); }
    DebugFrameReader(const DebugFrameReader&) = delete;
    DebugFrameReader& operator=(const DebugFrameReader&) = delete;

    void RequestStop() { stopping_ = true; }
    // Closes the debug handle, which ends a pending read, and waits for the thread; whether the
    // close succeeded.
    bool CloseAndJoin() {
        stopping_ = true;
        bool closed = false;
        if (debug_ != nullptr) {
            closed = CloseDevice_HID(debug_) != 0;
            debug_ = nullptr;
        }
        if (thread_.Joinable()) {
            thread_.Join();
        }
        return closed;
    }
    // A read failed before the test was over.
    bool Lost() const { return lost_; }

  private:
    void Run() {
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        const HANDLE debug = debug_;
        while (event != nullptr && !stopping_ && ReadOne(debug, event)) {
            PrintDebugFrame(out_, frame_);
        }
        if (!stopping_) {
            lost_ = true;
            stop_.Set();  // nothing more will come: the test need not wait out its time
        }
        OutputDebugStringA("DebugDataReceivedThreadProc--end.\n");
        if (event != nullptr) {
            CloseHandle(event);
        }
    }

    bool ReadOne(HANDLE debug, HANDLE event) {
        std::memset(frame_, 0, sizeof frame_);
        ResetEvent(event);
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        if (ReadFile(debug, frame_, sizeof frame_, nullptr, &overlapped) == FALSE &&
            GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        DWORD waited = WAIT_TIMEOUT;
        while ((waited = WaitForSingleObject(event, kReadSliceMs)) == WAIT_TIMEOUT) {
        }
        if (waited != WAIT_OBJECT_0) {
            CancelIo(debug);
            return false;
        }
        DWORD read = 0;
        return GetOverlappedResult(debug, &overlapped, &read, FALSE) != FALSE;
    }

    HANDLE debug_;
    ReportWriter& out_;
    ReportStop& stop_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> lost_{false};
    std::uint8_t frame_[yol::kVendorReportLength] = {};
    platform::Thread thread_;
};

}  // namespace

void DiagnoseLightStatus(ReportWriter& out, const DiagnoseTarget& target, ReportStop& stop) {
    out.Print("\nLightStatus Diagnose start...\n");
    OpenedTouchscreen device(target.devicePath);
    if (!device.IsOpen()) {
        out.Print("Open the main TouchScreen device failed.\n");
        out.Print("LightStatus Diagnose finished.\n");
        return;
    }
    out.Print("Open the main TouchScreen device success.\n");
    // The mode to return to: the one read, else the one this system keeps a touchscreen in.
    std::uint8_t saved = 0;
    if (Yol_GetWorkMode(device.Handle(), &saved) == 0) {
        out.Print("Get work mode failed.\n");
        saved = NormalWorkMode(target);
    }
    Yol_SetWorkMode(device.Handle(), static_cast<std::uint8_t>(yol::WorkMode::Debug), 0);
    std::uint32_t inputLength = 0;
    HANDLE debug = OpenHidDeviceByDevicePath(target.devicePath.c_str(), &inputLength);
    bool closed = true;
    if (debug == nullptr || debug == INVALID_HANDLE_VALUE) {
        out.Print("Open the debug TouchScreen device failed.\n");
        if (Yol_SetWorkMode(device.Handle(), saved, 0) == 0) {
            out.Print("Restore the work mode failed.\n");
        }
    } else {
        out.Print("Open the debug TouchScreen device success.\n");
        DebugFrameReader reader(debug, out, stop);
        stop.Wait(kLightTestMs);
        reader.RequestStop();
        const bool restored = Yol_SetWorkMode(device.Handle(), saved, 0) != 0;
        closed = reader.CloseAndJoin();
        if (reader.Lost()) {
            out.Print("Read the debug TouchScreen device failed.\n");
        }
        if (!restored) {
            out.Print("Restore the work mode failed.\n");
        }
    }
    closed = device.Close() && closed;
    out.Print(closed ? "close the TouchScreen device success.\n"
                     : "close the TouchScreen device failed.\n");
    out.Print("LightStatus Diagnose finished.\n");
}

}  // namespace controlpanel::app::detail
