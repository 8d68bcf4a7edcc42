/*
 * Plays a panel scenario against the control panel program inside the simulated machine and
 * returns its "panel" JSON line. PlayPanel first installs an answerer for message boxes. It then
 * either hands the classic program to PlayClassicPanel, or installs and starts YolCpl through
 * PanelDriver, plays the plan's steps with PlaySteps and reads a final snapshot of the window.
 * PanelDriver feeds input through the desktop, notification-area and menu components, and waits by
 * polling with WaitUntil, which checks PlayStop on every slice. The panel is ended through its
 * tray menu last, after the message boxes are listed.
 */
#include "panel_play.h"

#include <array>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "controlpanel/app/panel_artwork.h"
#include "controlpanel/app/panel_ids.h"
#include "controlpanel/app/panel_snapshot.h"
#include "controlpanel/app/panel_window.h"
#include "controlpanel/app/yolcpl_app.h"
#include "output_places.h"
#include "panel_steps.h"
#include "panelshared/language_texts.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/menus.h"
#include "platform/shell/shell_records.h"
#include "platform/shell/win32_shell.h"
#include "play_stop.h"

namespace yolsim {

namespace {

using platform::window::Desktop;
namespace win32 = platform::win32;
namespace app = controlpanel::app;

// WaitUntil's poll slice; with the default limit of kPanelWaitMs that is at most 500 polls plus a
// final check.
constexpr std::uint32_t kPanelPollMs = 10;
constexpr std::uint32_t kPanelWaitMs = 5000;
constexpr std::uint32_t kPanelSettleMs = 100;
constexpr std::uint32_t kKeySettleMs = 600;
// A report takes its ten seconds of frames and the device's answers before them.
constexpr std::uint32_t kReportWaitMs = 60000;

// A message box's default button: the one of MB_DEFBUTTON1..3 (bits 8 and 9) among its set's
// buttons, the first when the set has no such button.
int DefaultButton(win32::UINT type) {
    constexpr std::array<std::array<int, 3>, 6> kButtonSets = {{
        {win32::IDOK, 0, 0},
        {win32::IDOK, win32::IDCANCEL, 0},
        {win32::IDABORT, win32::IDRETRY, win32::IDIGNORE},
        {win32::IDYES, win32::IDNO, win32::IDCANCEL},
        {win32::IDYES, win32::IDNO, 0},
        {win32::IDRETRY, win32::IDCANCEL, 0},
    }};
    // The low type bits pick the button set; a set beyond the table gives IDOK.
    const std::size_t set = type & win32::MB_TYPEMASK;
    if (set >= kButtonSets.size())
        return win32::IDOK;
    // For example, the yes-no-cancel set with its second default button gives index 1, so IDNO. A
    // default index pointing at an empty slot (0), or index 3, gives the set's first button.
    const std::size_t index = (type >> 8) & 3;
    const auto& buttons = kButtonSets[set];
    return index < buttons.size() && buttons[index] != 0 ? buttons[index] : buttons[0];
}

const char* AnswerName(int answer) {
    for (const auto& [name, id] : kMessageBoxAnswers)
        if (id == answer)
            return name;
    // An answer not listed in kMessageBoxAnswers is shown as "none".
    return "none";
}

// Every message box a program shows while the scenario runs is answered: with the scenario's
// answers in the order the boxes show, then with each box's default button. Nothing waits for a
// person who is not there.
void AnswerMessageBoxes(platform::Machine& machine, const std::vector<int>& answers) {
    struct Given {
        std::mutex mutex;
        std::deque<int> answers;
    };
    // Shared with the answerer lambda, so the queue outlives this function; the mutex makes each
    // check-and-pop whole if boxes are answered from several threads.
    auto given = std::make_shared<Given>();
    given->answers.assign(answers.begin(), answers.end());
    machine.Component<platform::shell::MessageBoxes>().SetAnswerer(
        [given](const platform::shell::MessageBoxRecord& box) {
            std::lock_guard lock(given->mutex);
            if (given->answers.empty())
                return DefaultButton(box.type);
            const int answer = given->answers.front();
            given->answers.pop_front();
            return answer;
        });
}

// The boxes shown, for the "panel" line.
nlohmann::ordered_json MessageBoxLines(platform::Machine& machine) {
    nlohmann::ordered_json boxes = nlohmann::ordered_json::array();
    for (const auto& box : machine.Component<platform::shell::MessageBoxes>().Records())
        boxes.push_back(
            {{"text", box.text}, {"caption", box.caption}, {"answer", AnswerName(box.answer)}});
    return boxes;
}

bool WaitUntil(platform::Machine& machine, const std::function<bool()>& done,
               std::uint32_t limitMs = kPanelWaitMs) {
    // Polls done every kPanelPollMs of machine time, up to limitMs, calling PlayStop's Check
    // between polls. The last check after the loop counts a condition met during the final sleep.
    for (std::uint32_t waited = 0; waited < limitMs; waited += kPanelPollMs) {
        if (done())
            return true;
        machine.Component<PlayStop>().Check();
        machine.Clock().Sleep(kPanelPollMs);
    }
    return done();
}

// Holds the started YolCpl process and its window. Start must run first, because Ended, End,
// Picture and Snapshot all use program_ and window_.
class PanelDriver {
  public:
    PanelDriver(platform::Machine& machine, std::filesystem::path picturesDir, PanelToucher touch,
                PanelTouchscreenOf touchscreenOf)
        : machine_(machine),
          dir_(std::move(picturesDir)),
          touch_(std::move(touch)),
          touchscreenOf_(std::move(touchscreenOf)) {
        if (!dir_.empty()) {
            std::error_code ec;
            // An error making the folder is ignored here; writing a picture into it fails later.
            std::filesystem::create_directories(dir_, ec);
        }
    }

    bool Start() {
        program_ = machine_.StartProgram({app::kProgramFile, {}}, [] { return app::RunYolCpl(); });
        // The window is looked up again on every poll until it is found and visible; window_ keeps
        // the last lookup.
        return WaitUntil(machine_, [this] {
            window_ = app::FindPanelWindow();
            return window_ != nullptr && win32::IsWindowVisible(window_) != 0;
        });
    }

    // Runs one step; false when it could not be given (no item of that code is shown).
    bool Run(const PanelStep& step) {
        auto& desktop = machine_.Component<Desktop>();
        // Steps that return directly (Report, Calibrate and tray menu choices) skip the settle
        // sleep at the end and do their own waiting.
        switch (step.kind) {
            case PanelStep::Kind::Click:
                if (!ClickCode(step.code))
                    return false;
                break;
            case PanelStep::Kind::Report:
                return Report();
            case PanelStep::Kind::Calibrate:
                return Calibrate(step.calibration);
            case PanelStep::Kind::ClickAt:
                Click({step.x, step.y});
                break;
            case PanelStep::Kind::Wheel:
                desktop.InjectWheel(step.notches);
                break;
            case PanelStep::Kind::CloseBox:
                if (!desktop.PressCloseBox(window_))
                    return false;
                break;
            case PanelStep::Kind::MinimizeBox:
                if (!desktop.PressMinimizeBox(window_))
                    return false;
                break;
            case PanelStep::Kind::Tray:
                if (step.trayAction == "double_click")
                    Tray(win32::WM_LBUTTONDBLCLK);
                else
                    return Choose(step.trayAction == "exit" ? app::kExitCommand
                                                            : app::kSettingCommand);
                break;
            case PanelStep::Kind::Touch:
                if (!touch_ || !touch_(step.monitor, step.touchX, step.touchY))
                    return false;
                break;
            case PanelStep::Kind::Key: {
                // Any key name other than "enter" is sent as Escape, as a press followed by a
                // release.
                const win32::WPARAM key = step.key == "enter" ? win32::VK_RETURN : win32::VK_ESCAPE;
                desktop.InjectKey(key, true);
                desktop.InjectKey(key, false);
                machine_.Clock().Sleep(kKeySettleMs);  // a walk waiting in slices sees it
                break;
            }
        }
        machine_.Clock().Sleep(kPanelSettleMs);
        return true;
    }

    // Ends the panel through "E&xit" unless it ended already.
    bool End() {
        if (Ended())
            return true;
        // The menu choice's result is ignored; success is judged only by the process ending within
        // kPanelWaitMs.
        Choose(app::kExitCommand);
        return program_->Wait(kPanelWaitMs) == platform::WaitResult::Signaled;
    }
    // A zero timeout polls the process without blocking.
    bool Ended() const { return program_->Wait(0) == platform::WaitResult::Signaled; }

    void Picture(const std::string& what) {
        if (dir_.empty() || Ended())
            return;
        SavePanelPicture(machine_, window_, dir_, taken_, what);
    }

    // Every monitor as the desktop shows it.
    void MonitorPictures(const std::string& what) {
        if (dir_.empty())
            return;
        auto& desktop = machine_.Component<Desktop>();
        // Monitors are numbered from 0 until MonitorPicture returns null. Each picture takes the
        // next number from taken_, the counter Picture's pictures also use, giving names such as
        // "panel-03-end-monitor1.png".
        for (std::size_t monitor = 0;; ++monitor) {
            auto picture = desktop.MonitorPicture(monitor);
            if (!picture)
                break;
            char name[96];
            // snprintf cuts a name longer than the buffer instead of overrunning it.
            std::snprintf(name, sizeof name, "panel-%02u-%s-monitor%zu.png", taken_++, what.c_str(),
                          monitor);
            if (!Desktop::SavePng(picture.get(), dir_ / name))
                throw OutputWriteError("cannot write " + (dir_ / name).string());
        }
    }

    bool Snapshot(app::PanelSnapshot& snapshot) {
        // False once the program has ended or the window cannot be read.
        return !Ended() && app::ReadPanelSnapshot(window_, snapshot);
    }

    // Lines in the report file the last report step left; -1 before one.
    int ReportLines() const { return reportLines_; }
    const nlohmann::ordered_json& Calibrations() const { return calibrations_; }

  private:
    // Finds the item with this code in a fresh snapshot and clicks its centre, which is in client
    // coordinates; false when the snapshot fails or no item has the code.
    bool ClickCode(int code) {
        app::PanelSnapshot snapshot;
        win32::POINT centre{};
        if (!app::ReadPanelSnapshot(window_, snapshot) ||
            !app::ItemCentreOfCode(snapshot, code, centre))
            return false;
        Click(centre);
        return true;
    }

    // Opens the detection tab, presses the detect button, then waits up to kReportWaitMs for the
    // information line to match the finished or the failed text. Returns whether either text
    // showed.
    bool Report() {
        if (!ClickCode(app::kTabDetection))
            return false;
        machine_.Clock().Sleep(kPanelSettleMs);
        if (!ClickCode(app::kDetectCode))
            return false;
        machine_.Clock().Sleep(1000);
        Picture("report-running");
        // The texts of a finished report and of one that could not be written.
        const std::string folder = machine_.Files().ToWindowsPath(machine_.Files().ProgramFolder());
        std::string finished;
        std::string failed;
        panelshared::ReadLanguageText(folder, 189, finished);
        panelshared::ReadLanguageText(folder, 169, failed);
        const bool ended = WaitUntil(
            machine_,
            [&] {
                app::PanelSnapshot snapshot;
                return Snapshot(snapshot) &&
                       (snapshot.informationLine == finished || snapshot.informationLine == failed);
            },
            kReportWaitMs);
        // Lines are counted even after a timeout; a missing file leaves 0, which differs from the
        // -1 that means no report step ran.
        std::ifstream file(machine_.Files().TempFolder() / "TempResult.txt");
        reportLines_ = 0;
        for (std::string line; std::getline(file, line);)
            ++reportLines_;
        machine_.Clock().Sleep(kPanelSettleMs);
        return ended;
    }

    // The whole-screen or the region button, then the finger on the calibration window's targets;
    // the panel reads its list again after a confirmed calibration.
    bool Calibrate(const CalibrationPlan& plan) {
        // The device must map to a controller. Zero areas picks the whole-screen button, any other
        // count the region button.
        PanelTouchscreen touchscreen = touchscreenOf_(plan.device);
        if (touchscreen.controller == nullptr ||
            !ClickCode(plan.areas == 0 ? app::kWholeScreenCalibrationCode
                                       : app::kRegionCalibrationCode))
            return false;
        touchscreen.setting.picturesDir = dir_;
        const CalibrationWindows played = PlayCalibrationWindows(
            machine_, *touchscreen.controller, plan, touchscreen.setting,
            "panel-calibration" + std::to_string(calibrations_.size()), [this] { return Ended(); });
        machine_.Clock().Sleep(kPanelSettleMs);
        app::PanelSnapshot snapshot;
        const bool shown = Snapshot(snapshot);
        // Every calibration is recorded, even one that showed no window; reset_enabled is false
        // when the snapshot cannot be read.
        calibrations_.push_back(
            {{"areas", plan.areas},
             {"points", played.points},
             {"windows", played.windows},
             {"touches", played.touches},
             {"reset_enabled", shown && snapshot.items[app::kResetItem].enabled}});
        return !played.windows.empty();
    }

    void Click(win32::POINT client) {
        // Converts the point to screen coordinates in place, then injects a left press and release
        // there.
        win32::ClientToScreen(window_, &client);
        auto& desktop = machine_.Component<Desktop>();
        desktop.InjectPointer(client, Desktop::PointerAction::LeftDown);
        desktop.InjectPointer(client, Desktop::PointerAction::LeftUp);
    }
    void Tray(win32::UINT mouseMessage) {
        machine_.Component<platform::shell::NotificationArea>().Click(window_, app::kTrayIconId,
                                                                      mouseMessage);
    }
    // A right-button release on the tray icon opens its menu. This waits until the menu tracker
    // has shown one more menu than before, then chooses the command; false when no menu appears
    // within kPanelWaitMs or the choice fails.
    bool Choose(win32::UINT command) {
        auto& menus = machine_.Component<platform::window::MenuTracking>();
        const std::size_t before = menus.Shown().size();
        Tray(win32::WM_RBUTTONUP);
        if (!WaitUntil(machine_, [&] { return menus.Shown().size() > before; }))
            return false;
        const bool chosen = menus.Choose(command);
        machine_.Clock().Sleep(kPanelSettleMs);
        return chosen;
    }

    platform::Machine& machine_;
    std::filesystem::path dir_;
    PanelToucher touch_;
    std::shared_ptr<platform::Process> program_;
    win32::HWND window_ = nullptr;
    unsigned taken_ = 0;
    int reportLines_ = -1;
    PanelTouchscreenOf touchscreenOf_;
    nlohmann::ordered_json calibrations_ = nlohmann::ordered_json::array();
};

}  // namespace

nlohmann::ordered_json PlayPanel(platform::Machine& machine, const PanelPlan& plan,
                                 const std::filesystem::path& picturesDir,
                                 const std::function<void(const std::string&)>& status,
                                 const PanelToucher& touch,
                                 const PanelTouchscreenOf& touchscreenOf) {
    AnswerMessageBoxes(machine, plan.messageBoxAnswers);
    if (plan.program == PanelProgram::YolCplClassic) {
        nlohmann::ordered_json line = PlayClassicPanel(machine, plan, picturesDir, status);
        // operator[] adds the "panel" object if the classic line lacks one.
        line["panel"]["message_boxes"] = MessageBoxLines(machine);
        return line;
    }
    machine.Component<Desktop>();
    if (!app::InstallControlPanel(machine))
        throw std::runtime_error("panel: cannot install the language file");
    PanelDriver panel(machine, picturesDir, touch, touchscreenOf);
    if (!panel.Start())
        throw std::runtime_error("panel: YolCpl never showed its window");
    status("YolCpl started");
    panel.Picture("shown");
    // The number of steps played, reported as "steps".
    const std::size_t done = PlaySteps(machine, panel, plan, status);
    nlohmann::ordered_json result;
    result["steps"] = done;
    app::PanelSnapshot snapshot;
    // The snapshot keys appear only while the panel still runs and its window can be read;
    // otherwise they are left out.
    if (panel.Snapshot(snapshot)) {
        result["touchscreens"] = snapshot.entries;
        result["selected"] = snapshot.selectedEntry;
        result["version_line"] = snapshot.versionLine;
        result["information_line"] = snapshot.informationLine;
        result["tab"] = snapshot.currentTab;
        result["sub_tab"] = snapshot.currentSubTab;
        result["theme"] = snapshot.currentTheme;
        result["hidden_in_tray"] = snapshot.hiddenToTray;
        result["mapping"] = snapshot.attach.active ? "running" : "idle";
        result["reset_enabled"] = snapshot.items[app::kResetItem].enabled;
    }
    // report_lines appears only after a report step.
    if (panel.ReportLines() >= 0)
        result["report_lines"] = panel.ReportLines();
    if (!panel.Calibrations().empty())
        result["calibrations"] = panel.Calibrations();
    result["message_boxes"] = MessageBoxLines(machine);
    // End runs after the message boxes are listed, so boxes shown while exiting are not in the
    // line; "ended" is whether the program ended within kPanelWaitMs.
    result["ended"] = panel.End();
    return nlohmann::ordered_json{{"panel", result}};
}

}  // namespace yolsim
