// The Settings dialog: the selected touchscreen's driver settings as radio buttons, check boxes
// and seven sliders over a pending copy; Default Settings, OK, Cancel and Apply. Applying goes
// through the control panels' shared apply step with the classic panel's version flags.
#pragma once

#include <string>

#include "panelshared/driver_settings.h"
#include "platform/framework/dialog.h"

namespace cplclassic {

class CSettingsDlg : public platform::framework::CDialog {
  public:
    // flags: the classic reading of the Windows version (WindowsFlags::ClassicFromVersion). The
    // path is kept as a copy: the main dialog's list may change under a running dialog.
    CSettingsDlg(const panelshared::WindowsFlags& flags, std::string path,
                 platform::framework::CWnd* parent = nullptr);

    platform::win32::BOOL OnInitDialog() override;
    platform::win32::LRESULT WindowProc(platform::win32::UINT message,
                                        platform::win32::WPARAM wParam,
                                        platform::win32::LPARAM lParam) override;
    platform::win32::BOOL OnCommand(platform::win32::WPARAM wParam,
                                    platform::win32::LPARAM lParam) override;
    platform::win32::BOOL PreTranslateMessage(platform::win32::MSG* message) override;

    bool Loaded() const { return loaded_; }

  private:
    void SetupSliders();
    void LoadTexts();
    void UpdateControls();
    void UpdateEnableState();
    bool OnChoice(int id);
    void OnSlider(platform::win32::HWND slider);
    bool ApplySettings();
    void ShowApplyFailed();

    panelshared::WindowsFlags flags_;
    panelshared::SettingsTarget target_;
    panelshared::SettingCopies copies_;
    platform::win32::UINT driverConfigChanged_ = 0;
    bool loaded_ = false;
};

}  // namespace cplclassic
