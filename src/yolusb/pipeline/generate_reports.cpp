// Which reports a frame becomes: by the device's work mode, then by the driver's Mode.
#include "yolusb/pipeline/frame_state.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace pipeline;

namespace {

// The driver's Mode setting; any other value falls to the default branches below, which differ
// between mouse and digitizer output.
enum ModeSetting : std::uint8_t { kClickOnTouch = 0, kClickOnRelease = 1, kTouchMode = 2 };

// Fits the mouse report to the click-writer shape: pressed sends the left button, released sends
// no buttons.
void MouseClickWriter(FrameContext& ctx, bool pressed) {
    SendMouseReport(ctx, pressed ? yol::MouseReport::kLeft : 0);
}

// Reads the frame's snapshot, not the shared settings, so one frame sees a single Mode.
std::uint8_t ModeOf(const FrameContext& ctx) {
    return ctx.frameSettings.Mode;
}

}  // namespace

void GenerateReports(FrameContext& ctx) {
    // Without both touch-point tables, the function returns before taking settings and sends
    // nothing.
    if (ctx.buffers.currentTable == nullptr || ctx.buffers.previousTable == nullptr)
        return;
    // One whole set of settings for the frame, whatever a feature request does meanwhile.
    ctx.frameSettings = SettingsOf(*DriverContextOf(ctx));
    switch (WorkModeOf(ctx)) {
        case yol::WorkMode::Touch:
        case yol::WorkMode::RawData:
            GenerateDigitizerReports(ctx);
            break;
        case yol::WorkMode::Calibration:
            SendRawTouchReport(ctx);
            break;
        // Debug and Irm frames produce no reports.
        case yol::WorkMode::Debug:
        case yol::WorkMode::Irm:
            break;
        case yol::WorkMode::Mouse:
            GenerateMouseReports(ctx);
            break;
    }
}

void GenerateMouseReports(FrameContext& ctx) {
    switch (ModeOf(ctx)) {
        case kClickOnTouch:
            ReportClickOnTouch(ctx, MouseClickWriter);
            break;
        case kClickOnRelease:
            ReportClickOnRelease(ctx, MouseClickWriter);
            break;
        // Touch mode and any unknown Mode both run plain mouse mode here.
        default:
            ReportMouseMode(ctx);
            break;
    }
}

void GenerateDigitizerReports(FrameContext& ctx) {
    switch (ModeOf(ctx)) {
        case kClickOnTouch:
            ReportClickOnTouch(ctx, SendSingleTouchReport);
            break;
        case kClickOnRelease:
            ReportClickOnRelease(ctx, SendSingleTouchReport);
            break;
        case kTouchMode:
            ReportMultiTouch(ctx);
            break;
        // An unknown Mode sends no digitizer report at all.
        default:
            break;
    }
}

}  // namespace yolusb
