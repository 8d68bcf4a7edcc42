// A diagnostics report under way: the worker thread that writes it (at the highest priority, as
// the report must not lag the frames it records) and the line it last showed, handed to the main
// window's thread, which alone touches the window's items.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "controlpanel/app/diagnostics_report.h"
#include "platform/window/window_types.h"

namespace controlpanel::app {

// Posted by the worker: a new line for the information line (take it with TakeLine), and the
// end of the report (wParam: the language text to show).
inline constexpr platform::win32::UINT kReportLine = platform::win32::WM_USER + 118;
inline constexpr platform::win32::UINT kReportDone = platform::win32::WM_USER + 119;

class DiagnoseRun {
  public:
    DiagnoseRun(platform::win32::HWND window, std::string reportPath, DiagnoseTarget target);
    // Ends the light test early and waits for the worker.
    ~DiagnoseRun();
    DiagnoseRun(const DiagnoseRun&) = delete;
    DiagnoseRun& operator=(const DiagnoseRun&) = delete;

    bool Started() const { return thread_ != nullptr; }
    std::string TakeLine();

  private:
    static platform::win32::DWORD ThreadProc(platform::win32::LPVOID run);
    void Run();
    void Show(const std::string& line);

    const platform::win32::HWND window_;
    const std::string reportPath_;
    const DiagnoseTarget target_;
    ReportStop stop_;
    std::mutex lineMutex_;
    std::string line_;
    std::atomic<bool> linePosted_{false};
    platform::win32::HANDLE thread_ = nullptr;
};

}  // namespace controlpanel::app
