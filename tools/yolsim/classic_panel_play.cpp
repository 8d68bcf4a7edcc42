// YolCplClassic in a scenario: its dialogs driven by clicks on their controls (by id, in the
// dialog on top) or at points of them, and by keys; pictured as the dialog on top; ended by
// cancelling the dialogs above the main one and pressing Exit.
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "cplclassic/classic_app.h"
#include "cplclassic/classic_ids.h"
#include "cplclassic/classic_main_dlg.h"
#include "cplclassic/classic_resources.h"
#include "panel_play.h"
#include "panel_steps.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_controls.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/window/win32_window.h"
#include "play_stop.h"

namespace yolsim {

namespace {

namespace win32 = platform::win32;
using platform::window::Desktop;

constexpr std::uint32_t kClassicPollMs = 10;
constexpr std::uint32_t kClassicWaitMs = 5000;
constexpr std::uint32_t kClassicSettleMs = 100;
// The longest a step's work may take (the About box reads the touchscreen first).
constexpr std::uint32_t kSettleBoundMs = 60000;
constexpr int kMostDialogsToClose = 8;

struct NamedKey {
    const char* name;
    win32::WPARAM key;
};
constexpr NamedKey kKeys[] = {{"enter", win32::VK_RETURN},
                              {"escape", win32::VK_ESCAPE},
                              {"tab", win32::VK_TAB},
                              {"up", win32::VK_UP},
                              {"down", win32::VK_DOWN}};

class ClassicPanelDriver {
  public:
    ClassicPanelDriver(platform::Machine& machine, std::filesystem::path picturesDir)
        : machine_(machine), dir_(std::move(picturesDir)) {
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(dir_, ec);
        }
    }

    bool Start() {
        const std::filesystem::path folder = cplclassic::InstallClassicPanel(machine_);
        if (folder.empty())
            throw std::runtime_error("panel: cannot install the classic panel's language file");
        program_ = machine_.StartProgram({cplclassic::kProgramFile, folder, false},
                                         [] { return cplclassic::YolCplClassicMain(); });
        return WaitUntil([this] {
            win32::EnumWindows(&FindMain, reinterpret_cast<win32::LPARAM>(&main_));
            return main_ != nullptr;
        });
    }

    // Runs one step; false when it could not be given (no such control on the dialog on top).
    bool Run(const PanelStep& step) {
        const win32::HWND top = OnTop();
        switch (step.kind) {
            case PanelStep::Kind::Click: {
                const win32::HWND control = win32::GetDlgItem(top, step.code);
                if (control == nullptr || win32::IsWindowVisible(control) == 0)
                    return false;
                win32::RECT rect{};
                win32::GetClientRect(control, &rect);
                Click(control, {rect.right / 2, rect.bottom / 2});
                break;
            }
            case PanelStep::Kind::ClickAt:
                Click(top, {step.x, step.y});
                break;
            case PanelStep::Kind::MinimizeBox:
                if (!machine_.Component<Desktop>().PressMinimizeBox(top))
                    return false;
                break;
            case PanelStep::Kind::Key:
                for (const NamedKey& key : kKeys) {
                    if (step.key == key.name) {
                        auto& desktop = machine_.Component<Desktop>();
                        desktop.InjectKey(key.key, true);
                        desktop.InjectKey(key.key, false);
                    }
                }
                break;
            default:
                return false;
        }
        Settle();
        return true;
    }

    bool Ended() const { return program_->Wait(0) == platform::WaitResult::Signaled; }

    bool End() {
        for (int i = 0; i < kMostDialogsToClose && !Ended(); ++i) {
            const win32::HWND top = OnTop();
            if (top == main_)
                break;
            win32::PostMessageA(top, win32::WM_COMMAND, win32::IDCANCEL, 0);
            WaitUntil([&] { return Ended() || OnTop() != top; });
        }
        if (!Ended())
            win32::PostMessageA(win32::GetDlgItem(main_, cplclassic::kExitButton), win32::BM_CLICK,
                                0, 0);
        return program_->Wait(kClassicWaitMs) == platform::WaitResult::Signaled;
    }

    // The dialog on top as DIR/panel-NN-<what>.png.
    void Picture(const std::string& what) {
        if (dir_.empty() || Ended())
            return;
        SavePanelPicture(machine_, OnTop(), dir_, taken_, what);
    }
    // The classic panel's keys stay in its dialogs: the dialog's picture shows them.
    void MonitorPictures(const std::string&) {}

    void Describe(nlohmann::ordered_json& result) {
        if (Ended())
            return;
        const win32::HWND list = win32::GetDlgItem(main_, cplclassic::kTouchscreenList);
        const auto count = win32::SendMessageA(list, win32::LVM_GETITEMCOUNT, 0, 0);
        std::vector<std::string> items;
        for (win32::LRESULT i = 0; i < count && i < cplclassic::kMaxTouchscreens; ++i) {
            std::array<char, 64> text{};
            win32::LVITEMA item{};
            item.pszText = text.data();
            item.cchTextMax = static_cast<int>(text.size());
            win32::SendMessageA(list, win32::LVM_GETITEMTEXTA, static_cast<win32::WPARAM>(i),
                                reinterpret_cast<win32::LPARAM>(&item));
            items.emplace_back(text.data());
        }
        result["touchscreens"] = items;
        result["selected"] = win32::SendMessageA(
            list, win32::LVM_GETNEXTITEM, static_cast<win32::WPARAM>(-1), win32::LVNI_SELECTED);
        std::array<char, 128> title{};
        win32::GetWindowTextA(OnTop(), title.data(), static_cast<int>(title.size()));
        result["window"] = title.data();
    }

  private:
    bool WaitUntil(const std::function<bool()>& done) {
        for (std::uint32_t waited = 0; waited < kClassicWaitMs; waited += kClassicPollMs) {
            if (done())
                return true;
            machine_.Component<PlayStop>().Check();
            machine_.Clock().Sleep(kClassicPollMs);
        }
        return done();
    }

    static win32::BOOL FindMain(win32::HWND window, win32::LPARAM param) {
        if (win32::GetPropA(window, cplclassic::kMainWindowProperty) != nullptr &&
            win32::IsWindowVisible(window) != 0) {
            *reinterpret_cast<win32::HWND*>(param) = window;
            return win32::FALSE;
        }
        return win32::TRUE;
    }

    // The program's window a person works in: its dialogs nest, so the one made last of its
    // visible windows is in front.
    struct Front {
        win32::DWORD process = 0;
        win32::HWND window = nullptr;
    };
    static win32::BOOL LastVisible(win32::HWND window, win32::LPARAM param) {
        auto* front = reinterpret_cast<Front*>(param);
        win32::DWORD process = 0;
        win32::GetWindowThreadProcessId(window, &process);
        if (process == front->process && win32::IsWindowVisible(window) != 0)
            front->window = window;
        return win32::TRUE;
    }
    win32::HWND OnTop() const {
        Front front;
        win32::GetWindowThreadProcessId(main_, &front.process);
        win32::EnumWindows(&LastVisible, reinterpret_cast<win32::LPARAM>(&front));
        return front.window != nullptr ? front.window : main_;
    }

    void Click(win32::HWND window, win32::POINT client) {
        win32::ClientToScreen(window, &client);
        auto& desktop = machine_.Component<Desktop>();
        desktop.InjectPointer(client, Desktop::PointerAction::LeftDown);
        desktop.InjectPointer(client, Desktop::PointerAction::LeftUp);
    }

    // The step has been handled. Time stands still while the panel has input to take, so after
    // a pause its thread is either back at rest or inside what the step started (a button's
    // work runs once the pointer is let go); a message sent to it is answered only once it takes
    // messages again: when the work is done, or the dialog it opened is up.
    void Settle() {
        machine_.Clock().Sleep(kClassicSettleMs);
        win32::DWORD_PTR answer = 0;
        win32::SendMessageTimeoutA(main_, win32::WM_NULL, 0, 0, win32::SMTO_NORMAL, kSettleBoundMs,
                                   &answer);
    }

    platform::Machine& machine_;
    std::filesystem::path dir_;
    std::shared_ptr<platform::Process> program_;
    win32::HWND main_ = nullptr;
    unsigned taken_ = 0;
};

}  // namespace

nlohmann::ordered_json PlayClassicPanel(platform::Machine& machine, const PanelPlan& plan,
                                        const std::filesystem::path& picturesDir,
                                        const std::function<void(const std::string&)>& status) {
    machine.Component<Desktop>();
    ClassicPanelDriver panel(machine, picturesDir);
    if (!panel.Start())
        throw std::runtime_error("panel: YolCplClassic never showed its window");
    status("YolCplClassic started");
    panel.Picture("shown");
    const std::size_t done = PlaySteps(machine, panel, plan, status);
    nlohmann::ordered_json result;
    result["program"] = "YolCplClassic";
    result["steps"] = done;
    panel.Describe(result);
    result["ended"] = panel.End();
    return nlohmann::ordered_json{{"panel", result}};
}

}  // namespace yolsim
