// The Detection tab's buttons: Detect writes the report on a worker, Save copies it under a name
// the user chooses, Feedback mails it.
#include <cstring>

#include "controlpanel/app/panel_ids.h"
#include "controlpanel/app/panel_window.h"
#include "controlpanel/app/report_mail.h"
#include "controlpanel/app/report_run.h"
#include "corelib/yol_lib_core.h"
#include "panelshared/language_texts.h"
#include "platform/core/win32_base.h"
#include "platform/core/win32_file.h"
#include "platform/core/win32_profile.h"
#include "platform/framework/wait_cursor.h"
#include "platform/shell/win32_shell.h"

namespace controlpanel::app {

using namespace platform::win32;

namespace {

// Language text keys for the information line and the overwrite question, looked up with
// panelshared::GetLanguageText.
constexpr int kTextNoReport = 155;
constexpr int kTextCannotCreate = 169;
constexpr int kTextFinished = 189;
constexpr int kTextOverwriteCaption = 153;
constexpr int kTextOverwriteQuestion = 154;
constexpr int kTextNotSaved = 192;

// True only for an existing path that is not a folder. A missing path or a failed lookup gives
// INVALID_FILE_ATTRIBUTES and so false.
bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The window disabled and the wait cursor shown for the life of the object.
class BusyWindow {
  public:
    // The wait cursor member is built before this body runs, and the window is disabled after it.
    // The destructor re-enables the window on every return path of SaveReport and SendReport.
    explicit BusyWindow(HWND window) : window_(window) { EnableWindow(window_, FALSE); }
    ~BusyWindow() { EnableWindow(window_, TRUE); }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

  private:
    HWND window_;
    platform::framework::CWaitCursor wait_;
};

}  // namespace

// --- The worker ------------------------------------------------------------------------------

DiagnoseRun::DiagnoseRun(HWND window, std::string reportPath, DiagnoseTarget target)
    : window_(window), reportPath_(std::move(reportPath)), target_(std::move(target)) {
    // The thread is created suspended so its priority is raised before any of the report is
    // written. If creation fails, thread_ stays null and Started() reports false.
    thread_ = CreateThread(nullptr, 0, &DiagnoseRun::ThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (thread_ != nullptr) {
        SetThreadPriority(thread_, THREAD_PRIORITY_HIGHEST);
        ResumeThread(thread_);
    }
}

// Setting stop_ lets WriteDiagnosticsReport end early. The wait keeps line_, stop_ and the target
// alive until the worker has returned.
DiagnoseRun::~DiagnoseRun() {
    if (thread_ != nullptr) {
        stop_.Set();
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
}

DWORD DiagnoseRun::ThreadProc(LPVOID run) {
    static_cast<DiagnoseRun*>(run)->Run();
    return 0;
}

// "w+" truncates any earlier report. An empty path and a failed open both end the run with
// kTextCannotCreate, with no file written.
void DiagnoseRun::Run() {
    platform::crt::File* file =
        reportPath_.empty() ? nullptr : platform::crt::fopen(reportPath_.c_str(), "w+");
    if (file == nullptr) {
        PostMessageA(window_, kReportDone, kTextCannotCreate, 0);
        return;
    }
    {
        // The inner scope ends the writer's lifetime before the finished message is posted.
        ReportWriter out(file, [this](const std::string& line) { Show(line); });
        WriteDiagnosticsReport(out, target_, stop_);
    }
    PostMessageA(window_, kReportDone, kTextFinished, 0);
}

// Runs on the worker for each line written. For example, if three lines come before the window
// gets the first message, only one kReportLine is posted and the window shows the third.
void DiagnoseRun::Show(const std::string& line) {
    {
        std::lock_guard lock(lineMutex_);
        line_ = line;
    }
    // One message at a time: the window takes the latest line when it gets to it.
    if (!linePosted_.exchange(true)) {
        PostMessageA(window_, kReportLine, 0, 0);
    }
}

// The flag is cleared before the line is read. A Show that lands after the clear then posts again
// rather than leaving its line unseen.
std::string DiagnoseRun::TakeLine() {
    linePosted_ = false;
    std::lock_guard lock(lineMutex_);
    return line_;
}

// --- The panel's side ------------------------------------------------------------------------

void CYolCplDlg::GetReportPath() {
    reportPath = ReportPathInTempFolder();
}

// Needs a selected touchscreen. The report path is named once and kept for later runs, Save and
// Feedback.
void CYolCplDlg::StartDiagnose() {
    const TouchscreenRecord* selected = SelectedDevice();
    if (selected == nullptr) {
        ShowInformation(panelshared::kTextNoTouchscreen);
        return;
    }
    if (diagnose_ != nullptr) {
        return;  // one report at a time (the window is disabled meanwhile)
    }
    if (reportPath.empty()) {
        GetReportPath();
    }
    DiagnoseTarget target;
    target.devicePath = selected->path;
    target.flags = flags;
    const OSVERSIONINFOA version = Yol_GetWindowsVersion();
    target.major = version.dwMajorVersion;
    target.minor = version.dwMinorVersion;
    target.build = version.dwBuildNumber;
    target.driverVersion = panelshared::GetLanguageText(84);
    // The window stays disabled and the cursor saved until OnReportDone, which every run reaches
    // through kReportDone or the failed start below.
    EnableWindow(m_hWnd, FALSE);
    reportCursor_ = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    diagnose_ = std::make_unique<DiagnoseRun>(m_hWnd, reportPath, std::move(target));
    if (!diagnose_->Started()) {
        OnReportDone(kTextCannotCreate);
    }
}

// A kReportLine that arrives after the run has been reset finds diagnose_ null and is ignored.
void CYolCplDlg::OnReportLine() {
    if (diagnose_ != nullptr) {
        items[kInformationLineItem].text = diagnose_->TakeLine();
        Invalidate(FALSE);  // a long line reaches above the item's own place
    }
}

// The reset waits in ~DiagnoseRun for the worker to finish before the window is enabled again.
void CYolCplDlg::OnReportDone(int textKey) {
    diagnose_.reset();
    ShowInformation(textKey);
    SetCursor(reportCursor_);
    EnableWindow(m_hWnd, TRUE);
    Invalidate(TRUE);
}

bool CYolCplDlg::ReportExists() {
    if (reportPath.empty() || !FileExists(reportPath)) {
        ShowInformation(kTextNoReport);
        return false;
    }
    return true;
}

// The information line is cleared first, so a cancelled dialog leaves it empty rather than showing
// an old message.
void CYolCplDlg::SaveReport() {
    BusyWindow busy(m_hWnd);
    items[kInformationLineItem].text.clear();
    if (!ReportExists()) {
        return;
    }
    char chosen[MAX_PATH] = "Yol_Report.txt";
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hWnd;
    dialog.lpstrFilter = "Text File (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = sizeof chosen;
    dialog.lpstrDefExt = "txt";
    dialog.Flags = OFN_HIDEREADONLY;
    if (GetSaveFileNameA(&dialog) == FALSE) {
        return;
    }
    if (FileExists(chosen) &&
        MessageBoxA(m_hWnd, panelshared::GetLanguageText(kTextOverwriteQuestion).c_str(),
                    panelshared::GetLanguageText(kTextOverwriteCaption).c_str(),
                    MB_YESNO) != IDYES) {
        return;
    }
    // The last argument FALSE lets CopyFileA replace an existing file, which the user has already
    // agreed to above.
    if (CopyFileA(reportPath.c_str(), chosen, FALSE) == FALSE) {
        // A folder that is gone or closed to writing: say so rather than nothing.
        ShowInformation(kTextNotSaved);
    }
}

void CYolCplDlg::SendReport() {
    BusyWindow busy(m_hWnd);
    items[kInformationLineItem].text.clear();
    if (!ReportExists()) {
        return;
    }
    const MailOutcome outcome = SendReportMail(m_hWnd, reportPath);
    // A fixed text wins over a language key. When both are empty, as after a cancelled mail, the
    // line stays cleared.
    if (!outcome.text.empty()) {
        items[kInformationLineItem].text = outcome.text;
    } else if (outcome.textKey != 0) {
        ShowInformation(outcome.textKey);
    }
}

}  // namespace controlpanel::app
