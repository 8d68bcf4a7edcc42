// The About dialog: the selected touchscreen's cable and firmware versions and its barcode.
#pragma once

#include <string>

#include "platform/framework/dialog.h"

namespace cplclassic {

class CAboutDlg : public platform::framework::CDialog {
  public:
    CAboutDlg(std::string path, platform::framework::CWnd* parent = nullptr);
    platform::win32::BOOL OnInitDialog() override;
    platform::win32::BOOL OnCommand(platform::win32::WPARAM wParam,
                                    platform::win32::LPARAM lParam) override;

  private:
    void ShowDeviceTexts();
    std::string path_;
};

// A device text of a fixed buffer, cut at its first zero or at the buffer's end when it has none.
std::string BoundedText(const char* buffer, std::size_t size);

}  // namespace cplclassic
