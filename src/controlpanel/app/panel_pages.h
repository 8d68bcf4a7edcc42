// The main window's pages: hidden windows that only lend their placeholders' positions. The
// setting page carries the three sub-pages over its sub-page area.
#pragma once

#include <vector>

#include "controlpanel/app/panel_ids.h"
#include "controlpanel/app/panel_templates.h"
#include "controlpanel/skin/common_dialog.h"

namespace controlpanel::app {

using namespace platform::win32;
using skin::SkinList;

// Each page is a skinned dialog built from the template its id selects, and it keeps the ids of
// its own placeholders so that hiding and rescaling touch only those controls.
class PanelPage : public skin::CCommonDlg {
  public:
    // The id list is moved in. Each page below passes exactly the control ids its template places,
    // one for one, so the two lists have to change together.
    PanelPage(int templateId, std::vector<int> placeholders)
        : CCommonDlg(PanelTemplate(templateId)), placeholderIds_(std::move(placeholders)) {}

    // Hides only the listed ids. A placeholder left out of the list would stay visible over the
    // drawn items.
    void HidePlaceholders() override { HidePlaceholderControls(placeholderIds_); }
    void Rescale(const RECT& newWindowRect) override { RescalePlaceholders(newWindowRect); }

  private:
    std::vector<int> placeholderIds_;
};

// Seven placeholders: the three calibration buttons, the previous and next region arrows, Reset
// and the instructions text.
class CCalibDlg : public PanelPage {
  public:
    CCalibDlg()
        : PanelPage(
              kCalibrationPage,
              {kMatchControl, kWholeScreenCalibrationControl, kRegionCalibrationControl,
               kNextRegionControl, kPreviousRegionControl, kResetControl, kInstructionsControl}) {}
};

class CSettingModeDlg : public PanelPage {
  public:
    CSettingModeDlg()
        : PanelPage(kModePage, {kModeClickOnTouchControl, kModeClickOnReleaseControl,
                                kModeTouchControl, kModeClickOnTouchTextControl,
                                kModeClickOnReleaseTextControl, kModeTouchTextControl}) {}
};

// Sixteen placeholders: four check boxes, five sliders, each slider's separate value label, and
// the two calibration-point radios.
class CSettingOptionDlg : public PanelPage {
  public:
    CSettingOptionDlg()
        : PanelPage(
              kOptionPage,
              {kHideCursorCheckControl, kEnableTouchCheckControl, kDoubleClickTimeSliderControl,
               kDoubleClickAreaSliderControl, kRightClickCheckControl, kRightClickTimeSliderControl,
               kRightClickAreaSliderControl, kAntishakeCheckControl, kSmoothnessSliderControl,
               kFourPointsControl, kTwentyFivePointsControl, kDoubleClickTimeLabelControl,
               kDoubleClickAreaLabelControl, kRightClickTimeLabelControl,
               kRightClickAreaLabelControl, kSmoothnessLabelControl}) {}
};

// Ten placeholders: the beep check box, three beep-mode radios, two beep-type radios, and two
// sliders with their labels.
class CSettingSoundDlg : public PanelPage {
  public:
    CSettingSoundDlg()
        : PanelPage(kSoundPage, {kBeepCheckControl, kBeepOnTouchControl, kBeepOnReleaseControl,
                                 kBeepBothControl, kBeepSoundCardControl, kBeepSpeakerControl,
                                 kBeepFrequencySliderControl, kBeepDurationSliderControl,
                                 kBeepDurationLabelControl, kBeepFrequencyLabelControl}) {}
};

// The setting page owns its three sub-pages as members, so they are built and destroyed with it.
// The sub-page area placeholder is among its ids: it is hidden like the rest, but CreatePages
// still reads its rectangle.
class CSettingDlg : public PanelPage {
  public:
    CSettingDlg()
        : PanelPage(kSettingPage,
                    {kOptionSubTabControl, kModeSubTabControl, kSoundSubTabControl,
                     kSubPageAreaControl, kDefaultControl, kCancelControl, kApplyControl}) {}

    void CreatePages() override;

    // Members are constructed in this order and destroyed in reverse. CreatePages creates their
    // windows in the same order.
    CSettingModeDlg modePage;
    CSettingOptionDlg optionPage;
    CSettingSoundDlg soundPage;
};

class CDetectDlg : public PanelPage {
  public:
    CDetectDlg()
        : PanelPage(kDetectionPage, {kDetectControl, kSaveControl, kFeedbackControl,
                                     kDetectionTextControl, kDetectionStatusControl}) {}
};

class CSupportDlg : public PanelPage {
  public:
    CSupportDlg()
        : PanelPage(kSupportPage, {kTelephoneControl, kAddressControl, kSupportTextControl,
                                   kHelpControl, kEmailControl}) {}
};

}  // namespace controlpanel::app
