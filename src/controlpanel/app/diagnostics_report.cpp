// The report's file and its sections: system version, the tablet input service, the system's touch
// attributes, the command echo test, the device's parameters and its software versions. Each
// failing step writes its line and the report goes on.
#include "controlpanel/app/diagnostics_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/hid/win32_hid.h"
#include "platform/services/win32_services.h"
#include "yol/command_packet_codec.h"
#include "yol/device_config.h"
#include "yol/driver_config.h"
#include "yol/screen_property.h"
#include "yol/work_mode.h"

namespace controlpanel::app {

using namespace platform::win32;

namespace {

// What the information line shows of a line at most.
constexpr std::size_t kShownLine = 1023;

// What the information line shows of a printed text: its first line that says something, without
// the tabs and blanks around it. A block of many lines (the settings, the physical parameters)
// shows its heading; the whole block is in the file.
std::string ShownLine(const std::string& text) {
    // The set holds no '\n', so a line break is never taken as text.
    constexpr char kBlank[] = " \t\r";
    std::size_t start = 0;
    while (start < text.size()) {
        // end is the current line's break, or the text's end for the last line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::size_t first = text.find_first_not_of(kBlank, start);
        // A first non-blank at or past end means this line is blank, so the loop moves to the next
        // one. For "\n\tDriver Config :\n\tmode" the result is "Driver Config :".
        if (first < end) {
            const std::size_t last = text.find_last_not_of(kBlank, end - 1);
            // Cut to kShownLine characters; an empty or all-blank text returns empty.
            return text.substr(first, std::min(last + 1 - first, kShownLine));
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

// --- The file -------------------------------------------------------------------------------

ReportWriter::ReportWriter(platform::crt::File* file, LineSink show)
    : file_(file), show_(std::move(show)) {}

// The writer owns the file: it closes it on destruction.
ReportWriter::~ReportWriter() {
    platform::crt::fclose(file_);
}

// Formats in two passes, one to measure and one to write. The copy is needed because the measuring
// pass consumes its argument list. A format error or empty output gives an empty string. The extra
// byte holds vsnprintf's terminator, which is then popped.
std::string ReportWriter::Format(const char* format, va_list arguments) {
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    return text;
}

void ReportWriter::Put(const std::string& text) {
    // The mutex keeps texts from different threads whole in the file. Flushing after each text
    // leaves everything written on disk even if the report stops early.
    std::lock_guard lock(mutex_);
    platform::crt::fputs(text.c_str(), file_);
    platform::crt::fflush(file_);
}

void ReportWriter::Print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = Format(format, arguments);
    va_end(arguments);
    Put(text);
    // Print also passes the shown line to the sink when one is set; Write goes to the file only.
    if (show_) {
        show_(ShownLine(text));
    }
}

void ReportWriter::Write(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = Format(format, arguments);
    va_end(arguments);
    Put(text);
}

// A manual-reset event that starts unset, so once Set is called every later Wait sees it.
ReportStop::ReportStop() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

ReportStop::~ReportStop() {
    if (event_ != nullptr) {
        CloseHandle(event_);
    }
}

void ReportStop::Set() {
    SetEvent(event_);
}

bool ReportStop::Wait(DWORD ms) const {
    // Returns true when the event was set within ms. It also returns true when the event could not
    // be created, so waiters then behave as if stopped.
    return event_ == nullptr || WaitForSingleObject(event_, ms) == WAIT_OBJECT_0;
}

std::string ReportPathInTempFolder() {
    char folder[MAX_PATH] = {};
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; both
    // cases give an empty path.
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) {
        return {};
    }
    std::string path(folder, length);
    if (path.back() != '\\') {
        path += '\\';
    }
    path += "TempResult.txt";
    // Empty when the full path would not fit in MAX_PATH.
    return path.size() < MAX_PATH ? path : std::string();
}

namespace detail {

// handle_ is set only after a successful open with a handle that is neither null nor
// INVALID_HANDLE_VALUE. An empty path is never opened.
OpenedTouchscreen::OpenedTouchscreen(const std::string& path) {
    YolDeviceHandle handle = nullptr;
    if (!path.empty() && Yol_OpenTouchScreen(path.c_str(), &handle) != 0 && handle != nullptr &&
        handle != INVALID_HANDLE_VALUE) {
        handle_ = handle;
    }
}

OpenedTouchscreen::~OpenedTouchscreen() {
    Close();
}

// Returns false when nothing is open. The handle is dropped even when closing fails, so a second
// Close, or the destructor's Close, does nothing.
bool OpenedTouchscreen::Close() {
    if (handle_ == nullptr) {
        return false;
    }
    const bool closed = Yol_CloseTouchScreen(handle_) != 0;
    handle_ = nullptr;
    return closed;
}

}  // namespace detail

namespace {

using detail::OpenedTouchscreen;

constexpr std::uint8_t kEchoCode = 0x71;
constexpr std::uint8_t kEchoSelector = 0x81;
constexpr int kEchoReads = 5;

const char* TrueFalse(std::uint8_t value) {
    return value != 0 ? "TRUE" : "FALSE";
}

// A device's text of at most `size` bytes.
std::string Bounded(const void* bytes, std::size_t size) {
    const auto* text = static_cast<const char*>(bytes);
    return std::string(text, strnlen(text, size));
}

// The bytes as "0x%.2X " each followed by a line end.
std::string ByteLines(const std::uint8_t* bytes, std::size_t count) {
    std::string lines;
    char one[8];
    for (std::size_t i = 0; i < count; ++i) {
        // Each byte goes on its own line, so 0x0A gives "0x0A \n".
        std::snprintf(one, sizeof one, "0x%.2X \n", bytes[i]);
        lines += one;
    }
    return lines;
}

void OpenLine(ReportWriter& out, bool open) {
    out.Print(open ? "Open the TouchScreen device success.\n"
                   : "Open the TouchScreen device failed.\n");
}

void CloseLine(ReportWriter& out, OpenedTouchscreen& device) {
    out.Print(device.Close() ? "close the TouchScreen device success.\n"
                             : "close the TouchScreen device failed.\n");
}

void DiagnoseSystemVersion(ReportWriter& out, const DiagnoseTarget& target) {
    out.Print("****************************\nMicrosoft Windows [Version %d.%d.%d]\n",
              static_cast<int>(target.major), static_cast<int>(target.minor),
              static_cast<int>(target.build));
    out.Print("\nTouchScreen Driver version is %s.\n", target.driverVersion.c_str());
}

const char* ServiceStateLine(DWORD state) {
    switch (state) {
        case SERVICE_STOPPED:
            return "Service state stopped.\n";
        case SERVICE_START_PENDING:
            return "Service state start pending.\n";
        case SERVICE_STOP_PENDING:
            return "Service state stop pending.\n";
        case SERVICE_RUNNING:
            return "Service state running.\n";
        case SERVICE_CONTINUE_PENDING:
            return "Service state continue pending.\n";
        case SERVICE_PAUSE_PENDING:
            return "Service state pause pending.\n";
        case SERVICE_PAUSED:
            return "Service state pause.\n";
        default:
            return "Service state invalid.\n";
    }
}

void DiagnoseService(ReportWriter& out) {
    out.Print("\nService Diagnose start...\n");
    // GENERIC_EXECUTE is enough to open the service. A failure here ends this section with its
    // finish line.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, GENERIC_EXECUTE);
    if (manager == nullptr) {
        out.Print("open SCManager failed.\n");
        out.Print("Service Diagnose finished.\n");
        return;
    }
    out.Print("open SCManager sucess.\n");
    SC_HANDLE service = OpenServiceA(manager, "TabletInputService",
                                     SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS);
    out.Print(service != nullptr ? "OpenService success.\n" : "OpenService failed.\n");
    SERVICE_STATUS status{};
    // The state is queried only when the service opened.
    if (service != nullptr && QueryServiceStatus(service, &status) != FALSE) {
        out.Print("Get Service state success.\n");
        out.Print("%s", ServiceStateLine(status.dwCurrentState));
    } else {
        out.Print("Get Service state failed.\n");
    }
    out.Print(CloseServiceHandle(manager) != FALSE ? "Close SCManager success.\n"
                                                   : "Close SCManager failed.\n");
    if (service != nullptr) {
        out.Print(CloseServiceHandle(service) != FALSE ? "Close service success.\n"
                                                       : "Close service failed.\n");
    }
    out.Print("Service Diagnose finished.\n");
}

void DiagnoseDeviceAttributes(ReportWriter& out) {
    out.Print("\nDevice attributes Diagnose start...\n");
    // SM_DIGITIZER is zero when the system reports no touch input at all, and the capability bits
    // are tested only when it is nonzero.
    const int digitizer = GetSystemMetrics(SM_DIGITIZER);
    if (digitizer != 0) {
        out.Print("The TouchScreen device could be touched.\n");
        out.Print((digitizer & NID_READY) != 0 ? "The TouchScreen device is ready.\n"
                                               : "The TouchScreen device is not ready.\n");
        out.Print((digitizer & NID_MULTI_INPUT) != 0 ? "The TouchScreen device is multi-touch.\n"
                                                     : "The TouchScreen device is single-touch.\n");
        out.Print((digitizer & NID_INTEGRATED_TOUCH) != 0
                      ? "The TouchScreen device is Integrated touch.\n"
                      : "The TouchScreen device isnot Integrated touch.\n");
        out.Print("The TouchScreen device support %d points.\n",
                  GetSystemMetrics(SM_MAXIMUMTOUCHES));
    } else {
        out.Print("The TouchScreen device could not be touched.\n");
    }
    out.Print("Device attributes Diagnose finished.\n");
}

// The echo test: the mode command sent as a feature report, its answer read back.
bool DiagnoseCommunication(ReportWriter& out, const DiagnoseTarget& target) {
    out.Print("\nCommunication Diagnose start...\n");
    OpenedTouchscreen device(target.devicePath);
    OpenLine(out, device.IsOpen());
    yol::CommandPacket packet{};
    const std::uint8_t coordinateMode = 0;
    // Command with count 1, code 0x71, selector 0x81 and a single data byte of 0.
    yol::BuildCommandPacket(1, kEchoCode, kEchoSelector, std::span(&coordinateMode, 1), packet);
    auto* sent = reinterpret_cast<std::uint8_t*>(&packet);
    // Only the first 7 bytes of the packet are logged, but the whole packet is sent.
    out.Print("%s", ByteLines(sent, 7).c_str());
    const bool delivered =
        device.IsOpen() && HidD_SetFeature(device.Handle(), sent, sizeof packet) != FALSE;
    out.Print(delivered ? "Send command packet success.\n" : "Send command packet failed.\n");
    // The device gets 100 ms before the first read. Then up to five reads follow, 20 ms apart, and
    // the loop stops at the first correct answer.
    Sleep(100);
    bool correct = false;
    for (int attempt = 0; attempt < kEchoReads && !correct; ++attempt) {
        Sleep(20);
        // The first byte of a HID feature buffer is the report ID, so the reply buffer starts with
        // the command report's ID.
        std::uint8_t reply[yol::kCommandPacketSize] = {yol::kCommandReportId, 0x20};
        if (!device.IsOpen() || HidD_GetFeature(device.Handle(), reply, sizeof reply) == FALSE) {
            out.Print("Get command packet failed.\n");
            continue;
        }
        out.Print("%s", ByteLines(reply, 6).c_str());
        // An answer is correct when its third byte echoes 0x71 and the high nibble of its second
        // byte is 1. For example, 0x13 there gives 1.
        correct = reply[2] == kEchoCode && (reply[1] >> 4) == 1;
        out.Print(correct ? "Command packet get is correct.\n" : "Command packet get is wrong.\n");
    }
    CloseLine(out, device);
    out.Print("Communication Diagnose finished.\n");
    return correct;
}

const char* ModeText(std::uint8_t mode, const panelshared::WindowsFlags& flags) {
    switch (mode) {
        case 0:
            return "Click On Touch";
        case 1:
            return "Click On Release";
        case 2:
            // Mode 2 is named after the kind of Windows, so the same value reads "Touch Mode" on
            // touch Windows and "Mouse Mode" otherwise.
            return flags.IsTouchWindows() ? "Touch Mode" : "Mouse Mode";
        default:
            return "Error";
    }
}

const char* BeepModeText(std::uint8_t mode) {
    switch (mode) {
        case 0:
            return "Beep On Touch";
        case 1:
            return "Beep On Release";
        case 2:
            return "Both";
        default:
            return "Error";
    }
}

void PrintDriverConfig(ReportWriter& out, void* handle, const panelshared::WindowsFlags& flags) {
    yol::DriverConfig c{};
    // For this call a zero return is a failure.
    if (Yol_GetDriverConfig(handle, &c) == 0) {
        out.Print("Get Driver Config failed.\n");
        return;
    }
    out.Print(
        "Driver Config :\n\tmode : %s\n\tEnableTouch : %s\n\tEnableRightClick : "
        "%s\n\tCalibrateType : %s\n\tEnableDoubleClick : %s\n\tHideCursor : %s\n\tEnableBeep : "
        "%s\n\tBeepType : %s\n\tBeepMode : %s\n\tBeepFrequency : %d\n\tBeepDuration : "
        "%d\n\tSmoothness : %d\n\tRightClickTime : %d\n\tRightClickArea : %d\n\tDoubleClickTime "
        ": %d\n\tDoubleClickArea : %d\n\tAntijamming : %s\n\tEnableAntishake : %s\n",
        ModeText(c.Mode, flags), TrueFalse(c.EnableTouch), TrueFalse(c.EnableRightClick),
        c.CalibrateType != 0 ? "25 points" : "4 points", TrueFalse(c.EnableDoubleClick),
        TrueFalse(c.HideCursor), TrueFalse(c.EnableBeep),
        c.BeepType != 0 ? "Sound card" : "PC speaker", BeepModeText(c.BeepMode),
        static_cast<int>(c.BeepFrequency), static_cast<int>(c.BeepDuration),
        static_cast<int>(c.Smoothness), static_cast<int>(c.RightClickTime),
        static_cast<int>(c.RightClickArea), static_cast<int>(c.DoubleClickTime),
        static_cast<int>(c.DoubleClickArea), TrueFalse(c.Antijamming),
        TrueFalse(c.EnableAntishake));
}

void PrintDeviceConfig(ReportWriter& out, void* handle) {
    yol::DeviceConfig c{};
    if (GetDeviceConfig(handle, &c) == 0) {
        out.Print("Get Device Config failed.\n");
        return;
    }
    std::string areas;
    // The three extended touch areas are printed after the default area.
    for (int i = 0; i < 3; ++i) {
        const yol::TouchArea& a = c.ExtendTouchArea[i];
        char text[256];
        std::snprintf(text, sizeof text,
                      " \n \tExtendTouchArea[%d].MinX : %d\n \tExtendTouchArea[%d].MinY : %d\n "
                      "\tExtendTouchArea[%d].MaxX : %d\n \tExtendTouchArea[%d].MaxY : %d\n",
                      i, a.MinX, i, a.MinY, i, a.MaxX, i, a.MaxY);
        areas += text;
    }
    out.Print(
        "Device Config :\n\tDeviceID : %u\n\tMonitorID : %u\n\tDefaultTouchArea.MinX : "
        "%d\n\tDefaultTouchArea.MinY : %d\n\tDefaultTouchArea.MaxX : %d\n\tDefaultTouchArea.MaxY "
        ": %d\n\tCalibrateStatus : %u\n%s",
        c.DeviceID, c.MonitorID, c.DefaultTouchArea.MinX, c.DefaultTouchArea.MinY,
        c.DefaultTouchArea.MaxX, c.DefaultTouchArea.MaxY, c.CalibrateStatus, areas.c_str());
}

const char* WorkModeText(std::uint8_t mode) {
    // 0xF1 to 0xF6 map in order, so 0xF4 gives "Calibration". 0xF7 reads "Unknown", and any other
    // value reads "Error".
    if (mode == 0xF7) {
        return "Unknown";
    }
    if (mode < 0xF1 || mode > 0xF6) {
        return "Error";
    }
    static constexpr const char* kTexts[] = {"Mouse",       "Touch", "Raw data",
                                             "Calibration", "Debug", "IRM"};
    return kTexts[mode - 0xF1];
}

void PrintCpuId(ReportWriter& out, void* handle) {
    std::uint8_t id[24] = {};
    if (Yol_GetDeviceCpuID(handle, id) == 0) {
        out.Print("Get Device CpuID failed.\n");
        return;
    }
    std::string text;
    char one[4];
    // Only bytes 23 down to 12 are printed, highest first. That makes 24 hex digits, with a dash
    // after the fourth and eighth bytes, in groups of 8.
    for (int i = 23, printed = 0; i >= 12; --i) {
        std::snprintf(one, sizeof one, "%02X", id[i]);
        text += one;
        ++printed;
        if (printed == 4 || printed == 8) {
            text += '-';
        }
    }
    out.Print("CPU Id : %s\n", text.c_str());
}

const char* InterfaceText(std::uint8_t type) {
    static constexpr const char* kTexts[] = {"YOL Driver", "WinCE Driver", "Windows Driver",
                                             "Linux Driver", "Mac-OS Driver"};
    // Values 0 to 4 index the table; anything larger reads "Error Driver".
    return type < 5 ? kTexts[type] : "Error Driver";
}

const char* DefaultOriginText(std::uint8_t origin) {
    static constexpr const char* kTexts[] = {"left_up", "right_up", "left_down", "right_down"};
    // Values 1 to 4 index the table; 0 and anything above 4 read "error".
    return origin >= 1 && origin <= 4 ? kTexts[origin - 1] : "error";
}

const char* PhysicalOriginText(std::uint8_t origin) {
    static constexpr const char* kTexts[] = {
        "non-adjacent long and adjacent short", "adjacent long and non-adjacent short",
        "adjacent long and short", "non-adjacent long and short"};
    return origin >= 1 && origin <= 4 ? kTexts[origin - 1] : "error";
}

void PrintPhysicalParameters(ReportWriter& out, void* handle) {
    yol::ScreenProperty p{};
    if (Yol_GetScreenPhysicalParams(handle, &p) == 0) {
        out.Print("Get TouchScreen Physical Parameters failed.\n");
        return;
    }
    // The white-board fields are always printed as zeros.
    out.Print(
        "Physic Parameters :\n\tDefaultOrigin : %s\n\tPhysicalOrigin : %s\n\twidth : "
        "%d\n\theight : %d\n\thorizontal light : %d\n\tvertical light : %d\n\tmax points : "
        "%d\n\tscan method : %d\n\tscan interval : %d\n\tCustomized : %d\n\thorizontal left "
        "invalid interval : %.2f\n\thorizontal right invalid interval : %.2f\n\tvertical top "
        "invalid interval : %.2f\n\tvertical bottom invalid interval : %.2f\n\thorizontal light "
        "interval : %.2f\n\tvertical light interval : %.2f\n\tmargin used under windows 8 : "
        "%.2f\n\toffset used under windows 8 : %.2f\t\nWhite board :\n\tnCount : %d\n\tnPos : "
        "%d\n\tdLeftInterv : %.2f\n\tdDownInterv : %.2f\n\tdUpInterv : %.2f\n\tdMidInterv : "
        "%.2f\n\tdWidth : %.2f\n\tdHeight : %.2f\n\tdRightInterv : %.2f\n\tnScrWidth : "
        "%d\n\tnScrHeight : %d\n",
        DefaultOriginText(p.DefaultOriginValue()), PhysicalOriginText(p.PhysicalOriginValue()),
        static_cast<int>(p.Width), static_cast<int>(p.Height), p.HorizontalLight, p.VerticalLight,
        p.MaxPoints, p.ScanMethod, p.ScanInterval, p.Customized,
        p.HorizontalLeftInvalidInterval.Signed(), p.HorizontalRightInvalidInterval.Signed(),
        p.VerticalTopInvalidInterval.Signed(), p.VerticalBottomInvalidInterval.Signed(),
        p.HorizontalLightInterval.Signed(), p.VerticalLightInterval.Signed(), p.Win8Margin.Signed(),
        p.Win8Offset.Signed(), 0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0);
}

// Every read runs only when the device opened; a failed read writes its own line and the next read
// still runs. The open and finish lines are written in either case.
void DiagnoseParameters(ReportWriter& out, const DiagnoseTarget& target) {
    out.Print("\nReadParameters Diagnose start...\n");
    OpenedTouchscreen device(target.devicePath);
    OpenLine(out, device.IsOpen());
    if (device.IsOpen()) {
        void* handle = device.Handle();
        std::uint16_t productId = 0;
        if (GetProductID_H(handle, &productId, 0) != 0) {
            // 0x1A prints as "YOL_PRODUCTID_0x001A".
            out.Print("TouchScreen ProductId is YOL_PRODUCTID_0x00%X\n", productId);
        } else {
            out.Print("Get product id failed.\n");
        }
        PrintDriverConfig(out, handle, target.flags);
        PrintDeviceConfig(out, handle);
        std::uint8_t mode = 0;
        if (Yol_GetWorkMode(handle, &mode) != 0) {
            out.Print("work mode : %s.\n", WorkModeText(mode));
        } else {
            out.Print("Get work mode failed.\n");
        }
        PrintCpuId(out, handle);
        std::uint8_t type = 0;
        // For this call a zero return means the interface type was read.
        if (Yol_GetProductInterfaceType(handle, &type) == 0) {
            out.Print("Interface type : %s.\n", InterfaceText(type));
        } else {
            out.Print("Get Product Interface ClassType failed.\n");
        }
        PrintPhysicalParameters(out, handle);
        CloseLine(out, device);
    }
    out.Print("ReadParameters Diagnose finished.\n");
}

void DiagnoseSoftwareVersion(ReportWriter& out, const DiagnoseTarget& target) {
    out.Print("\nSoftwareVersion Diagnose start...\n");
    OpenedTouchscreen device(target.devicePath);
    OpenLine(out, device.IsOpen());
    void* handle = device.Handle();
    char text[64] = {};
    if (device.IsOpen()) {
        // A single firmware read with its result unchecked; the buffer starts zeroed, so a failed
        // read prints an empty version.
        GetFirewareVersion(handle, 0, text, nullptr);
    }
    out.Print("TouchScreen MCU version is %s.\n", Bounded(text, sizeof text).c_str());
    // The buffer is reused for the cable version, so it is cleared before that read.
    std::memset(text, 0, sizeof text);
    std::uint16_t cable = 0;
    if (device.IsOpen() && GetUSBCableVersion(handle, &cable) != 0 && cable != 0) {
        std::snprintf(text, sizeof text, "%x.%x", cable >> 8, cable & 0xFF);
    }
    out.Print("TouchScreen USB version is %s.\n", text);
    std::uint8_t barcode[64] = {};
    std::string shown;
    if (device.IsOpen() && Yol_GetProductBarcodeSNEx(handle, barcode) == 0) {
        shown = Bounded(barcode, sizeof barcode);
    }
    // The same barcode rule as the version line: keep the extended barcode only when it ends in
    // 'S' or 'N', otherwise fall back to the classic one.
    if (shown.empty() || (shown.back() != 'S' && shown.back() != 'N')) {
        std::memset(barcode, 0, sizeof barcode);
        shown = device.IsOpen() && Yol_GetProductBarcodeSN(handle, barcode) == 0
                    ? Bounded(barcode, sizeof barcode)
                    : std::string();
    }
    out.Print("TouchScreen Barcode is %s.\n", shown.c_str());
    if (device.IsOpen()) {
        CloseLine(out, device);
    }
    out.Print("SoftwareVersion Diagnose finished.\n");
}

}  // namespace

// The sections run in a fixed order. Device attributes are checked only on touch Windows.
// Parameters and software versions need a correct echo. The light-status section always runs last
// and is the only one given the stop event.
void WriteDiagnosticsReport(ReportWriter& out, const DiagnoseTarget& target, ReportStop& stop) {
    DiagnoseSystemVersion(out, target);
    DiagnoseService(out);
    if (target.flags.IsTouchWindows()) {
        DiagnoseDeviceAttributes(out);
    }
    if (DiagnoseCommunication(out, target)) {
        DiagnoseParameters(out, target);
        DiagnoseSoftwareVersion(out, target);
    }
    detail::DiagnoseLightStatus(out, target, stop);
}

}  // namespace controlpanel::app
