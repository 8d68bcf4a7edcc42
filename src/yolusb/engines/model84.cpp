#include "yolusb/engines/model84.h"

#include <algorithm>
#include <cstring>

#include "yolusb/engines/engine_a.h"
#include "yolusb/engines/head_defaults.h"

namespace yolusb::engines {

namespace {

constexpr int kFallbackLightsX = 75;
constexpr int kFallbackLightsY = 42;

bool Firmware(const ControllerModel84& model, char a, char b) {
    return model.firmware[0] == a && model.firmware[1] == b;
}

void UseFallbackGeometry(EngineStateHead& head, yol::ScreenProperty& screen) {
    screen.MaxPoints = 10;
    screen.HorizontalLight = kFallbackLightsX;
    screen.VerticalLight = kFallbackLightsY;
    head.nX = kFallbackLightsX;
    head.nY = kFallbackLightsY;
    head.modelL = 0;
    head.invalidLeft = kDefaultInvalidLeftMm;
    head.invalidTop = kDefaultInvalidTopMm;
    head.pitchX = kDefaultLightPitchMm;
    head.pitchY = kDefaultLightPitchMm;
}

}  // namespace

bool RunsLayoutL(const ControllerModel84& model) {
    return model.modelLetter == 'L' && Firmware(model, '4', '6');
}

Model84Setup SetupModel84Engine(EngineState& state, yol::ScreenProperty& screen,
                                const ControllerModel84& model, std::span<std::uint8_t> frameBuffer,
                                std::span<std::uint8_t> secondBuffer) {
    EngineStateHead& head = state.head;
    Model84Setup setup{};
    FillHeadIntervals(head, screen);
    head.reserved = 0;
    setup.win8Margin = screen.Win8Margin.SignedOr(2.0);
    setup.win8Offset = screen.Win8Offset.SignedOr(1.0);

    head.layout = HeadLayoutOf(screen);
    head.scanMethod = screen.ScanMethod;
    head.group = screen.ScanInterval;

    const int lightsX = screen.HorizontalLight;
    const int lightsY = screen.VerticalLight;
    if (model.modelLetter == 'E' && lightsX + lightsY != 0) {
        head.nX = lightsX;
        head.nY = lightsY;
        head.modelL = 0;
        if (Firmware(model, '2', '2')) {
            head.pitchY = 6.2;
        }
    } else if (RunsLayoutL(model)) {
        head.nX = lightsX;
        head.nY = lightsY;
        head.modelL = 1;
    } else {
        UseFallbackGeometry(head, screen);
    }
    if (screen.MaxPoints == 0 || (screen.MaxPoints >= 11 && screen.MaxPoints <= 254)) {
        screen.MaxPoints = 10;
    }
    // Signed light counts from the controller: a negative sum must not become a huge length.
    const long words = static_cast<long>(head.nX) + static_cast<long>(head.nY);
    const long frameWords = head.modelL ? words + 736 : words;
    setup.expectedFrameLength = frameWords > 0 ? static_cast<std::uint32_t>(frameWords * 2) : 0;

    head.frame = frameBuffer.data();
    head.baseline = secondBuffer.data();
    head.bufferBytes = static_cast<std::uint32_t>(
        std::min<std::size_t>(std::min(frameBuffer.size(), secondBuffer.size()), UINT32_MAX));
    setup.engineReady = head.modelL ? TouchEngineA_InitL(state) : TouchEngineA_Init(state);
    // The screen block is packed: its fields are read by value, never bound to references.
    const std::uint32_t width = screen.Width;
    const std::uint32_t height = screen.Height;
    head.widthMm = static_cast<std::int32_t>(std::min<std::uint32_t>(width, INT32_MAX));
    head.heightMm = static_cast<std::int32_t>(std::min<std::uint32_t>(height, INT32_MAX));
    return setup;
}

std::uint8_t SmoothingWindow(const yol::DriverConfig& config) {
    const std::uint32_t frames = yol::SmoothingWindowFrames(config);
    return static_cast<std::uint8_t>(std::clamp<std::uint32_t>(frames, 1, 255));
}

FrameOutcome ProcessModel84Frame(EngineState& state, std::uint8_t maxPoints,
                                 std::uint32_t expectedFrameLength,
                                 std::span<const std::uint8_t> transfer,
                                 std::span<yol::TouchPoint> table) {
    EngineStateHead& head = state.head;
    if (maxPoints < 1 || maxPoints > yol::kMaxTouchPoints || table.size() < maxPoints) {
        return FrameOutcome::BadContactCount;
    }
    if (expectedFrameLength < 1 || expectedFrameLength > head.bufferBytes ||
        expectedFrameLength > kFrameBufferBytes || transfer.size() < expectedFrameLength) {
        return FrameOutcome::BadFrameLength;
    }
    if (!state.family.a->ready) {
        return FrameOutcome::EngineNotReady;
    }
    std::memcpy(head.frame, transfer.data(), expectedFrameLength);
    if (head.modelL) {
        TouchEngineA_ProcessFrameL(state);
    } else {
        TouchEngineA_ProcessFrame(state);
    }
    for (int i = 0; i < maxPoints; ++i) {
        yol::TouchPoint& entry = table[static_cast<std::size_t>(i)];
        entry.x = head.outX[i];
        entry.y = head.outY[i];
        entry.state = head.outState[i];
        const std::int32_t size = state.family.a->size[i];
        entry.size = size;
        entry.width = size;
        entry.height = size;
    }
    return FrameOutcome::Processed;
}

}  // namespace yolusb::engines
