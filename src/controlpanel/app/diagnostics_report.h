// The diagnostics report of the Detection tab: a plain-text file of the selected touchscreen and
// of the system, written section by section on a worker thread, each line also shown on the
// information line. One section switches the touchscreen into the debug work mode for ten seconds
// and records the raw frames it sends.
#pragma once

#include <cstdarg>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "panelshared/windows_flags.h"
#include "platform/core/crt_file.h"
#include "platform/core/win32_types.h"

namespace controlpanel::app {

// The report's file and where its lines are shown. Both threads of the report write through it.
class ReportWriter {
  public:
    using LineSink = std::function<void(const std::string&)>;
    // Takes the open file; `show` gets each line printed with Print.
    ReportWriter(platform::crt::File* file, LineSink show);
    ~ReportWriter();  // closes the file
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // Writes the text and flushes; shows its first line (at most 1023 characters).
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes and flushes only.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    std::string Format(const char* format, va_list arguments);
    void Put(const std::string& text);

    std::mutex mutex_;
    platform::crt::File* file_;
    LineSink show_;
};

// What the report is about.
struct DiagnoseTarget {
    std::string devicePath;  // the selected touchscreen's collection as the list holds it
    panelshared::WindowsFlags flags;
    std::uint32_t major = 0;  // Windows version
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::string driverVersion;  // language text 84
};

// The stop event of a report: the light test waits on it for its ten seconds; it is set when the
// debug reader loses the touchscreen or the program ends.
class ReportStop {
  public:
    ReportStop();
    ~ReportStop();
    ReportStop(const ReportStop&) = delete;
    ReportStop& operator=(const ReportStop&) = delete;
    void Set();
    // True when set within `ms`.
    bool Wait(platform::win32::DWORD ms) const;

  private:
    platform::win32::HANDLE event_;
};

// Writes every section, in order.
void WriteDiagnosticsReport(ReportWriter& out, const DiagnoseTarget& target, ReportStop& stop);

// "<temporary folder>\TempResult.txt"; empty when the folder is unknown or the path would not
// fit in 260 bytes.
std::string ReportPathInTempFolder();

}  // namespace controlpanel::app

namespace controlpanel::app::detail {

// A touchscreen opened by its path for the length of a section.
class OpenedTouchscreen {
  public:
    explicit OpenedTouchscreen(const std::string& path);
    ~OpenedTouchscreen();
    OpenedTouchscreen(const OpenedTouchscreen&) = delete;
    OpenedTouchscreen& operator=(const OpenedTouchscreen&) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    void* Handle() const { return handle_; }
    // Closes now; whether the close succeeded (false when nothing was open).
    bool Close();

  private:
    void* handle_ = nullptr;
};

// The light status test: ten seconds of raw frames in the debug work mode.
void DiagnoseLightStatus(ReportWriter& out, const DiagnoseTarget& target, ReportStop& stop);

}  // namespace controlpanel::app::detail
