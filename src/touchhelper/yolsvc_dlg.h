// The helper's main window: a dialog (resource 102, caption "YolSvc") that starts hidden as a tool
// window and hands raw input, display changes and the settings broadcast to the helper.
#pragma once

#include "platform/framework/dialog.h"
#include "touchhelper/touch_helper.h"

namespace touchhelper {

inline constexpr int IDD_YOLSVC_DIALOG = 102;
inline constexpr char kYolSvcCaption[] = "YolSvc";

class CYolSvcDlg : public platform::framework::CDialog {
  public:
    CYolSvcDlg();

    platform::win32::BOOL OnInitDialog() override;
    platform::win32::LRESULT WindowProc(platform::win32::UINT message,
                                        platform::win32::WPARAM wParam,
                                        platform::win32::LPARAM lParam) override;

    const TouchHelper& Helper() const { return helper_; }

  private:
    TouchHelper helper_;
};

}  // namespace touchhelper
