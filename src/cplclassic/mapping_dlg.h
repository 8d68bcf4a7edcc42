// The Mapping dialog: each touchscreen's touchscreen number and monitor number (the DeviceID and
// MonitorID bytes of its DeviceConfig) chosen from two drop-down lists and written on Apply or OK;
// Identify shows the chosen monitor's number on that monitor for two seconds.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/desktop/win32_controls.h"
#include "platform/framework/dialog.h"
#include "yol/device_config.h"

namespace cplclassic {

using namespace platform::win32;

// The monitors in the system's enumeration order, at most kMaxMonitors.
inline constexpr std::size_t kMaxMonitors = 64;
std::vector<RECT> EnumerateMonitors();

class CMappingDlg : public platform::framework::CDialog {
  public:
    // The main dialog's touchscreens: their count, the current one, their configurations (changed
    // by Apply when a write succeeds) and their paths.
    CMappingDlg(int count, int current, std::vector<yol::DeviceConfig>& configs,
                const std::vector<std::array<char, 260>>& paths,
                platform::framework::CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* message) override;

  private:
    struct Pending {
        int monitor = -1;
        int touchscreen = -1;
        bool changed = false;
    };
    void FillMappingList();
    void ShowPending();
    void UpdateMappingChange(int index);
    void ApplyMapping();
    void Identify();
    bool AnyChange() const;

    int count_;
    int current_;
    std::vector<yol::DeviceConfig>& configs_;
    const std::vector<std::array<char, 260>>& paths_;
    std::vector<Pending> pending_;
    std::vector<RECT> monitors_;
    HIMAGELIST images_ = nullptr;
};

// The monitor's number in large digits on that monitor, closed by its two-second timer or Escape.
class CMonitorShowDlg : public platform::framework::CDialog {
  public:
    CMonitorShowDlg(std::string text, RECT monitor, platform::framework::CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;

  private:
    void Paint();
    std::string text_;
    RECT monitor_;
};

}  // namespace cplclassic
