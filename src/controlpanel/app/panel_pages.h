// The main window's pages: hidden windows that only lend their placeholders' positions. The
// setting page carries the three sub-pages over its placeholder 1020.
#pragma once

#include <vector>

#include "controlpanel/app/panel_templates.h"
#include "controlpanel/skin/common_dialog.h"

namespace controlpanel::app {

using namespace platform::win32;
using skin::SkinList;

class PanelPage : public skin::CCommonDlg {
  public:
    PanelPage(int templateId, std::vector<int> placeholders)
        : CCommonDlg(PanelTemplate(templateId)), placeholderIds_(std::move(placeholders)) {}

    void HidePlaceholders() override { HidePlaceholderControls(placeholderIds_); }
    void Rescale(const RECT& newWindowRect) override { RescalePlaceholders(newWindowRect); }

  private:
    std::vector<int> placeholderIds_;
};

class CCalibDlg : public PanelPage {
  public:
    CCalibDlg() : PanelPage(kCalibrationPage, {1007, 1008, 1009, 1060, 1061, 1011, 1010}) {}
};

class CSettingModeDlg : public PanelPage {
  public:
    CSettingModeDlg() : PanelPage(kModePage, {1046, 1047, 1048, 1063, 1064, 1065}) {}
};

class CSettingOptionDlg : public PanelPage {
  public:
    CSettingOptionDlg()
        : PanelPage(kOptionPage, {1059, 1049, 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058,
                                  1067, 1068, 1069, 1070, 1071}) {}
};

class CSettingSoundDlg : public PanelPage {
  public:
    CSettingSoundDlg()
        : PanelPage(kSoundPage, {1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045, 1073, 1072}) {}
};

class CSettingDlg : public PanelPage {
  public:
    CSettingDlg() : PanelPage(kSettingPage, {1018, 1017, 1019, 1020, 1021, 1022, 1023}) {}

    void CreatePages() override;

    CSettingModeDlg modePage;
    CSettingOptionDlg optionPage;
    CSettingSoundDlg soundPage;
};

class CDetectDlg : public PanelPage {
  public:
    CDetectDlg() : PanelPage(kDetectionPage, {1012, 1013, 1014, 1016, 1062}) {}
};

class CSupportDlg : public PanelPage {
  public:
    CSupportDlg() : PanelPage(kSupportPage, {1024, 1025, 1026, 1027, 1028}) {}
};

}  // namespace controlpanel::app
