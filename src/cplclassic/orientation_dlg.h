// The orientation choice before a calibration on Windows 7 with a turned primary display.
#pragma once

#include "platform/framework/dialog.h"

namespace cplclassic {

class COrientationDlg : public platform::framework::CDialog {
  public:
    explicit COrientationDlg(platform::framework::CWnd* parent = nullptr);
    platform::win32::BOOL OnInitDialog() override;
    void OnOK() override;
    // 0 Landscape, 1 Portrait, 2 Landscape(flipped), 3 Portrait(flipped); -1 until OK.
    int Chosen() const { return chosen_; }

  private:
    int chosen_ = -1;
};

}  // namespace cplclassic
