// The Setting tab: the selected touchscreen's settings in the check boxes, radios and sliders,
// their edits, and Default, Cancel and Apply.
#include <cstdio>

#include "controlpanel/app/panel_ids.h"
#include "controlpanel/app/panel_window.h"
#include "controlpanel/skin/slider_geometry.h"
#include "panelshared/language_texts.h"
#include "panelshared/setting_sliders.h"
#include "platform/core/win32_base.h"

namespace controlpanel::app {

using namespace platform::win32;

namespace {

// The sliders' items and labels in the order of SliderRanges.
struct SliderItems {
    // The hit code that SliderEdit receives for this slider.
    int code;
    // The slider's index into items.
    int item;
    // The index of the label that shows the slider's value.
    int label;
};
// Row i must match entry i of SliderRanges, because both loops index the two tables by the same i.
constexpr std::array<SliderItems, panelshared::kSliderCount> kSliderItems{{
    {kDoubleClickTimeSliderCode, kDoubleClickTimeSliderItem, kDoubleClickTimeLabelItem},
    {kDoubleClickAreaSliderCode, kDoubleClickAreaSliderItem, kDoubleClickAreaLabelItem},
    {kRightClickTimeSliderCode, kRightClickTimeSliderItem, kRightClickTimeLabelItem},
    {kRightClickAreaSliderCode, kRightClickAreaSliderItem, kRightClickAreaLabelItem},
    {kSmoothnessSliderCode, kSmoothnessSliderItem, kSmoothnessLabelItem},
    {kBeepFrequencySliderCode, kBeepFrequencySliderItem, kBeepFrequencyLabelItem},
    {kBeepDurationSliderCode, kBeepDurationSliderItem, kBeepDurationLabelItem},
}};

// Language text keys for the twenty-five-points caption. The second key is used when
// IsWindows8Family holds.
constexpr int kTextPoints = 184;
constexpr int kTextPointsWin8Family = 185;

bool IsWindows8Family(std::uint16_t productId) {
    constexpr std::uint16_t kIds[] = {0x8C, 0x8D, 0x8F, 0x91, 0x97, 0x9A, 0xA5,
                                      0xA6, 0xAC, 0xB3, 0xB7, 0xF1, 0xF3};
    for (const std::uint16_t id : kIds) {
        if (productId == id) {
            return true;
        }
    }
    // Besides the listed ids, any product id from 0x7000 through 0x8FFF counts. For example,
    // 0x7ABC gives true, while 0x9000 gives false because it is not listed.
    return productId >= 0x7000 && productId <= 0x8FFF;
}

// Copies the skin item's slider fields into the geometry that PlaceThumb, DragSlider and
// StepSlider work on. Store copies the results back.
skin::SliderGeometry GeometryOf(const skin::SkinItem& item) {
    skin::SliderGeometry slider;
    slider.rect = item.rect;
    slider.min = item.min;
    slider.max = item.max;
    slider.step = item.step;
    slider.value = item.value;
    slider.thumb = item.thumb;
    slider.thumbWidth = static_cast<int>(item.imageWidth);
    slider.thumbHeight = static_cast<int>(item.imageHeight);
    return slider;
}

// Only the value and the thumb rectangle come back. The range, step and rect stay as the item
// holds them.
void Store(skin::SkinItem& item, const skin::SliderGeometry& slider) {
    item.value = slider.value;
    item.thumb = slider.thumb;
}

// Any nonzero value turns into 0 and zero turns into 1, so a stored 2 also reads as on and toggles
// to off.
std::uint8_t Toggled(std::uint8_t value) {
    return value != 0 ? 0 : 1;
}

}  // namespace

// Rebuilds the Setting tab for the selected device. The target is set first because the slider
// ranges depend on target.singlePoint. Every path ends in UpdateSettingItems, which places the
// thumbs and sets the enable states.
void CYolCplDlg::SettingInit(bool selectModeSubTab) {
    if (selectModeSubTab) {
        currentSubTab = kSubTabMode;
        UpdateSubTabState();
    }
    const TouchscreenRecord* selected = SelectedDevice();
    // With no selected device, a default-constructed target is used, so the ranges below still
    // have a singlePoint value to read.
    target =
        selected != nullptr ? panelshared::TargetOf(selected->path) : panelshared::SettingsTarget{};
    const auto ranges = panelshared::SliderRanges(flags, target.singlePoint);
    for (std::size_t i = 0; i < kSliderItems.size(); ++i) {
        skin::SkinItem& item = items[static_cast<std::size_t>(kSliderItems[i].item)];
        item.type = skin::kSlider;
        item.min = ranges[i].min;
        item.max = ranges[i].max;
        item.step = ranges[i].step;
        // Each slider starts at its minimum, with a provisional thumb: the item rect with its left
        // edge moved 15 units right. UpdateSettingItems later sets the thumb through PlaceThumb.
        item.value = ranges[i].min;
        item.thumb = item.rect;
        item.thumb.left += 15;
        // A single space rather than an empty string keeps the label blank until a loaded value
        // fills it.
        items[static_cast<std::size_t>(kSliderItems[i].label)].valueText = " ";
    }
    // With no device, the sliders stay at their minimums and settingsLoaded_ keeps its earlier
    // value. UpdateSettingItems still sees no selection, so Cancel and Apply are disabled.
    if (selected == nullptr) {
        OutputDebugStringA("SettingInit - No ToucnScreen.\n");
        UpdateSettingItems();
        return;
    }
    // The caption is chosen from the product id of the target just derived.
    items[kTwentyFivePointsItem].text = panelshared::GetLanguageText(
        IsWindows8Family(target.productId) ? kTextPointsWin8Family : kTextPoints);
    panelshared::SettingCopies loaded;
    const panelshared::LoadResult result = panelshared::LoadDriverSettings(target, flags, loaded);
    // Only a successful load replaces settings, so the earlier copies stay in place after a
    // failure.
    if (result == panelshared::LoadResult::Loaded) {
        settings = loaded;
        settingsLoaded_ = true;
    } else {
        // A failed read never stands in for the device's settings: nothing to edit or apply.
        settingsLoaded_ = false;
        items[kInformationLineItem].text = "Get driver config failed.";
    }
    UpdateSettingItems();
}

void CYolCplDlg::UpdateSettingItems() {
    // Ready needs both a selection and a successful load. When not ready, each slider shows its
    // minimum with a blank label, Cancel and Apply are disabled, and the check states and other
    // enable states keep their last values.
    const bool ready = SelectedDevice() != nullptr && settingsLoaded_;
    const auto ranges = panelshared::SliderRanges(flags, target.singlePoint);
    const yol::DriverConfig& c = settings.pending;
    for (std::size_t i = 0; i < kSliderItems.size(); ++i) {
        skin::SkinItem& item = items[static_cast<std::size_t>(kSliderItems[i].item)];
        skin::SkinItem& label = items[static_cast<std::size_t>(kSliderItems[i].label)];
        // Each slider's value is read from the pending config at the byte offset that SliderRanges
        // gives for that slider.
        const std::uint32_t field = ready ? panelshared::FieldValue(c, ranges[i].offset) : 0;
        // The value is clamped in unsigned arithmetic. For example, with min 100 and max 900, a
        // field of 1000 shows 900 and a field of 50 shows 100.
        item.value = ready ? static_cast<int>(std::clamp<std::uint32_t>(
                                 field, static_cast<std::uint32_t>(item.min),
                                 static_cast<std::uint32_t>(item.max)))
                           : item.min;
        // The thumb is recomputed from the clamped value, so the drawn position always follows
        // item.value.
        skin::SliderGeometry slider = GeometryOf(item);
        skin::PlaceThumb(slider);
        Store(item, slider);
        if (ready) {
            label.valueText = std::to_string(item.value);
        } else {
            label.valueText = " ";
        }
    }
    if (!ready) {
        items[kCancelItem].enabled = 0;
        items[kApplyItem].enabled = 0;
        return;
    }
    // Sets state 1 or 0 on the item. Radios in one group get exactly one 1 only when the field
    // holds one of the listed values.
    const auto check = [this](int item, bool on) {
        items[static_cast<std::size_t>(item)].state = on ? 1 : 0;
    };
    // Mode values 0, 1 and 2 select click on touch, click on release and touch.
    check(kModeClickOnTouchItem, c.Mode == 0);
    check(kModeClickOnReleaseItem, c.Mode == 1);
    check(kModeTouchItem, c.Mode == 2);
    check(kHideCursorCheckItem, c.HideCursor != 0);
    check(kEnableTouchCheckItem, c.EnableTouch != 0);
    check(kRightClickCheckItem, c.EnableRightClick != 0);
    check(kAntishakeCheckItem, c.EnableAntishake != 0);
    check(kFourPointsItem, c.CalibrateType == 0);
    check(kTwentyFivePointsItem, c.CalibrateType != 0);
    check(kBeepCheckItem, c.EnableBeep != 0);
    check(kBeepOnTouchItem, c.BeepMode == 0);
    check(kBeepOnReleaseItem, c.BeepMode == 1);
    check(kBeepBothItem, c.BeepMode == 2);
    // BeepType 1 means sound card and 0 means speaker. The beep sliders below are enabled only for
    // 0.
    check(kBeepSoundCardItem, c.BeepType == 1);
    check(kBeepSpeakerItem, c.BeepType == 0);
    const auto enable = [this](std::initializer_list<int> which, bool on) {
        for (const int item : which) {
            items[static_cast<std::size_t>(item)].enabled = on ? 1 : 0;
        }
    };
    // Hide Cursor is disabled whenever the flags report touch Windows.
    enable({kHideCursorCheckItem}, !flags.IsTouchWindows());
    // The right-click box is enabled for any mode other than 0 and 1.
    enable({kRightClickCheckItem}, c.Mode != 0 && c.Mode != 1);
    // The double-click sliders need both EnableTouch and EnableDoubleClick. SliderEdit checks only
    // EnableTouch for them.
    enable({kDoubleClickTimeSliderItem, kDoubleClickAreaSliderItem, kDoubleClickTimeLabelItem,
            kDoubleClickAreaLabelItem},
           c.EnableTouch != 0 && c.EnableDoubleClick != 0);
    enable({kRightClickTimeSliderItem, kRightClickAreaSliderItem, kRightClickTimeLabelItem,
            kRightClickAreaLabelItem},
           c.Mode == 2 && c.EnableRightClick != 0);
    enable({kSmoothnessSliderItem, kSmoothnessLabelItem}, c.EnableAntishake != 0);
    enable({kBeepFrequencySliderItem, kBeepDurationSliderItem, kBeepFrequencyLabelItem,
            kBeepDurationLabelItem},
           c.EnableBeep != 0 && c.BeepType == 0);
    // Beep on touch is allowed in modes 0 and 2, beep on release in modes 1 and 2, and both only
    // in mode 2.
    enable({kBeepOnTouchItem}, c.EnableBeep != 0 && (c.Mode == 0 || c.Mode == 2));
    enable({kBeepOnReleaseItem}, c.EnableBeep != 0 && (c.Mode == 1 || c.Mode == 2));
    enable({kBeepBothItem}, c.EnableBeep != 0 && c.Mode == 2);
    enable({kBeepSoundCardItem, kBeepSpeakerItem}, c.EnableBeep != 0);
    // Cancel and Apply stay enabled only while settings reports pending edits. RunSettingClick
    // reads Apply's enabled flag before applying.
    enable({kCancelItem, kApplyItem}, settings.Pending());
}

// Finds the slider that matches the code, moves it only when its gate holds, and writes the new
// value into the pending config at that slider's offset. The redraw runs whether or not anything
// moved.
void CYolCplDlg::SliderEdit(int code, POINT p, bool drag) {
    if (SelectedDevice() == nullptr || !settingsLoaded_) {
        return;
    }
    const auto ranges = panelshared::SliderRanges(flags, target.singlePoint);
    const yol::DriverConfig& c = settings.pending;
    for (std::size_t i = 0; i < kSliderItems.size(); ++i) {
        if (kSliderItems[i].code != code) {
            continue;
        }
        // The gates repeat the rules that enable these sliders in UpdateSettingItems, except that
        // the double-click case checks only EnableTouch.
        bool gate = false;
        switch (code) {
            case kDoubleClickTimeSliderCode:
            case kDoubleClickAreaSliderCode:
                gate = c.EnableTouch != 0;
                break;
            case kRightClickTimeSliderCode:
            case kRightClickAreaSliderCode:
                gate = c.EnableRightClick != 0 && c.Mode == 2;
                break;
            case kSmoothnessSliderCode:
                gate = c.EnableAntishake != 0;
                break;
            // Inside this loop, only the two beep slider codes reach the default case, because
            // every other code in kSliderItems has its own case.
            default:
                gate = c.EnableBeep != 0 && c.BeepType == 0;
                break;
        }
        if (gate) {
            skin::SkinItem& item = items[static_cast<std::size_t>(kSliderItems[i].item)];
            skin::SliderGeometry slider = GeometryOf(item);
            // A drag follows the pointer's x. A click steps the slider according to where the
            // point falls.
            if (drag) {
                skin::DragSlider(slider, p.x);
            } else {
                skin::StepSlider(slider, p);
            }
            Store(item, slider);
            // Writes the value that the geometry step produced, which may differ from the raw
            // pointer position.
            panelshared::SetFieldValue(settings.pending, ranges[i].offset,
                                       static_cast<std::uint32_t>(item.value));
        }
    }
    UpdateSettingItems();
}

// Handles a click on a Setting tab control. Every handled code edits only settings.pending, except
// Apply and Cancel, and then redraws through UpdateSettingItems.
void CYolCplDlg::RunSettingClick(int code) {
    const bool ready = SelectedDevice() != nullptr && settingsLoaded_;
    // Apply with no device or no loaded settings explains itself, while other clicks in that state
    // are ignored silently.
    if (code == kApplyCode && !ready) {
        ShowInformation(panelshared::kTextNoTouchscreen);
        return;
    }
    if (!ready) {
        return;
    }
    yol::DriverConfig& c = settings.pending;
    const auto enabled = [this](int item) {
        return items[static_cast<std::size_t>(item)].enabled != 0;
    };
    switch (code) {
        case kDefaultCode:
            // Resets only the pending copy. The saved copy stays untouched until Apply.
            SetDefaultConfig();
            break;
        case kCancelCode:
            // Throws away the edits by copying the saved copy back over the pending one.
            settings.pending = settings.saved;
            break;
        case kApplyCode: {
            // Apply does nothing unless UpdateSettingItems left it enabled, meaning edits are
            // pending.
            if (!enabled(kApplyItem)) {
                break;
            }
            panelshared::ApplyContext context;
            context.flags = flags;
            context.cursorModule = GetModuleHandleA(nullptr);
            context.driverConfigChanged = driverConfigChanged_;
            const panelshared::ApplyOutcome outcome =
                panelshared::ApplySettings(target, context, settings);
            // A message key of 0 means the outcome has nothing to show.
            if (outcome.messageKey != 0) {
                ShowInformation(outcome.messageKey);
            }
            break;
        }
        case kModeClickOnTouchCode:
        case kModeClickOnReleaseCode:
        case kModeTouchCode:
            // This relies on the three mode codes being consecutive: click on release gives Mode
            // 1. BeepMode follows the mode, so a new mode also resets the beep timing to match.
            c.Mode = static_cast<std::uint8_t>(code - kModeClickOnTouchCode);
            c.BeepMode = c.Mode;
            break;
        case kHideCursorCheckCode:
            if (enabled(kHideCursorCheckItem)) {
                c.HideCursor = Toggled(c.HideCursor);
            }
            break;
        case kEnableTouchCheckCode:
            // Touch, antishake and beep toggle whatever their enabled state, unlike Hide Cursor
            // and right click.
            c.EnableTouch = Toggled(c.EnableTouch);
            break;
        case kRightClickCheckCode:
            if (enabled(kRightClickCheckItem)) {
                c.EnableRightClick = Toggled(c.EnableRightClick);
                // Besides toggling the field, this records in settings that the right-click
                // setting was toggled.
                settings.rightClickChanged = true;
            }
            break;
        case kAntishakeCheckCode:
            c.EnableAntishake = Toggled(c.EnableAntishake);
            break;
        case kFourPointsCode:
        case kTwentyFivePointsCode:
            // This relies on the two codes being adjacent: four points gives 0 and twenty-five
            // points gives 1, matching the checks in UpdateSettingItems.
            c.CalibrateType = static_cast<std::uint8_t>(code - kFourPointsCode);
            break;
        case kBeepCheckCode:
            c.EnableBeep = Toggled(c.EnableBeep);
            break;
        case kBeepOnTouchCode:
        case kBeepOnReleaseCode:
        case kBeepBothCode:
            // The item checked sits at the same distance from kBeepCheckItem as the code does from
            // kBeepCheckCode. This works only while the codes and the items run in parallel.
            if (enabled(code - kBeepCheckCode + kBeepCheckItem)) {
                c.BeepMode = static_cast<std::uint8_t>(code - kBeepOnTouchCode);
            }
            break;
        case kBeepSoundCardCode:
        case kBeepSpeakerCode:
            // The beep type is guarded only by EnableBeep, not by the items' enabled flags.
            if (c.EnableBeep != 0) {
                c.BeepType = code == kBeepSoundCardCode ? 1 : 0;
            }
            break;
        default:
            // An unknown code returns before the redraw, so nothing changes on screen.
            return;
    }
    UpdateSettingItems();
}

// The defaults depend on the flags and on whether the target is single-point. Only the pending
// copy is overwritten.
void CYolCplDlg::SetDefaultConfig() {
    panelshared::SetDefaultDriverConfig(settings.pending, flags, target.singlePoint);
}

}  // namespace controlpanel::app
