#include "yolusb/bringup/family_setup.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kernel/kernel_services.h"
#include "yolusb/bringup/context_buffers.h"
#include "yolusb/bringup/controller_info.h"
#include "yolusb/channel/command_channel.h"
#include "yolusb/engines/head_defaults.h"
#include "yolusb/engines/model84.h"

namespace yolusb::bringup {

namespace {

using platform::kernel::DbgPrint;
using platform::kernel::NT_SUCCESS;
using platform::kernel::STATUS_SUCCESS;
using platform::kernel::STATUS_UNSUCCESSFUL;

constexpr std::uint8_t kMaxContacts = 10;
constexpr std::uint8_t kPointFrameContacts = 4;
constexpr std::uint8_t kLegacyContacts = 1;
// Lights per side that bring-up lets reach an engine; the engines divide by nX - 1 and nY - 1.
constexpr int kMinLightsPerSide = 2;
constexpr int kMaxLightsPerSide = 1024;

void ClampMaxPoints(yol::ScreenProperty& screen) {
    if (screen.MaxPoints == 0 || screen.MaxPoints > kMaxContacts) {
        screen.MaxPoints = kMaxContacts;
    }
}

void FillLights(engines::EngineStateHead& head, const yol::ScreenProperty& screen) {
    head.nX = screen.HorizontalLight;
    head.nY = screen.VerticalLight;
    head.modelL = 0;
}

void FillWin8Edge(DeviceRecord& record, const yol::ScreenProperty& screen, double margin,
                  double offset) {
    record.family.win8Margin = screen.Win8Margin.SignedOr(margin);
    record.family.win8Offset = screen.Win8Offset.SignedOr(offset);
}

// Light counts and the frame length they give must suit the engines and the buffers.
bool CheckGeometry(const char* family, const engines::EngineStateHead& head, long long length) {
    const bool lightsFit = head.nX >= kMinLightsPerSide && head.nX <= kMaxLightsPerSide &&
                           head.nY >= kMinLightsPerSide && head.nY <= kMaxLightsPerSide;
    if (!lightsFit || length < 1 || length > static_cast<long long>(kMaxFrameBufferBytes)) {
        DbgPrint("%s...light counts %d x %d (frame of %lld bytes) do not fit the engine\n", family,
                 head.nX, head.nY, length);
        return false;
    }
    return true;
}

// Enlarges both frame buffers when a frame does not fit them (they never shrink below their
// 2048 bytes), then points the engine at them.
bool PrepareFrameBuffers(const char* family, DeviceRecord& record, std::size_t length) {
    if (length > record.buffers.frameBufferSize &&
        !NT_SUCCESS(ResizeFrameBuffers(record.buffers, record.engine.head, length))) {
        DbgPrint("%s...frame buffers of %zu bytes unavailable\n", family, length);
        return false;
    }
    engines::EngineStateHead& head = record.engine.head;
    head.frame = record.buffers.frameBuffer;
    head.baseline = record.buffers.baselineBuffer;
    head.bufferBytes = record.buffers.frameBufferSize;
    return head.frame != nullptr && head.baseline != nullptr;
}

void AskForScanData(FamilyDevice& device, const char* family, std::uint8_t type) {
    const NTSTATUS status = channel::SetScanMode(device.port, device.record.productId, type,
                                                 device.record.lastAsyncCommand);
    if (!NT_SUCCESS(status)) {
        DbgPrint("%s...SetScanMode %u failed 0x%08X\n", family, type,
                 static_cast<unsigned>(status));
    }
}

NTSTATUS EngineRefused(const char* family) {
    DbgPrint("%s...engine refused the geometry\n", family);
    return STATUS_UNSUCCESSFUL;
}

// Width and Height sit at offsets 2 and 6 of the packed block; two bytes ahead of it put them on
// 4-byte boundaries.
struct alignas(4) AlignedScreenProperty {
    std::uint8_t lead[2] = {};
    yol::ScreenProperty screen{};
};
static_assert(offsetof(AlignedScreenProperty, screen) % 4 == 2);

enum class Engine85 { B, F };

// Everything of the 0x85 bring-up after the blocks are read, for engine B or engine F.
NTSTATUS Setup85Engine(FamilyDevice& device, Engine85 engine) {
    const char* family = engine == Engine85::B ? "SetupModel85" : "SetupModel85Alt";
    DeviceRecord& record = device.record;
    yol::ScreenProperty& screen = record.blocks.screen;
    engines::EngineStateHead& head = record.engine.head;
    EngineBFValues& values = device.engineValues.bf;

    AskForScanData(device, family, 0);
    head.layout = engines::HeadLayoutOf(screen);
    values.scanMethod = screen.ScanMethod != 0 ? screen.ScanMethod : 1;
    head.group = screen.ScanInterval;
    if (head.group == 0) {
        head.group = ModelLetter(record.blocks) == 'S' ? 20 : 16;
    }
    ClampMaxPoints(screen);

    FillLights(head, screen);
    const long long length = static_cast<long long>(head.nX) + head.nY +
                             2LL * ((head.nX - head.group - 1) / 8) +
                             2LL * ((head.nY - head.group - 1) / 8) + 4;

    engines::FillHeadIntervals(head, screen);
    head.reserved = 0;
    values.invalidLeftCopy = screen.HorizontalLeftInvalidInterval.Signed();
    values.invalidTopCopy = screen.VerticalTopInvalidInterval.Signed();
    FillWin8Edge(record, screen, 2.0, 1.0);

    if (!CheckGeometry(family, head, length) ||
        !PrepareFrameBuffers(family, record, static_cast<std::size_t>(length))) {
        return STATUS_UNSUCCESSFUL;
    }
    record.family.expectedFrameLength = static_cast<std::uint16_t>(length);
    values.flag = 0;
    const bool ready = engine == Engine85::B ? InitEngineB(record.engine, values)
                                             : InitEngineF(record.engine, values);
    return ready ? STATUS_SUCCESS : EngineRefused(family);
}

// Option values and edge distances of engine E (0x87).
void FillEngineEEdges(const DeviceRecord& record, const engines::EngineStateHead& head,
                      EngineEValues& values) {
    const yol::ScreenProperty& screen = record.blocks.screen;
    const bool intervalsSet = screen.HorizontalLeftInvalidInterval.IsSet() &&
                              screen.HorizontalRightInvalidInterval.IsSet() &&
                              screen.VerticalTopInvalidInterval.IsSet();
    const double left = screen.HorizontalLeftInvalidInterval.Signed();
    const double right = screen.HorizontalRightInvalidInterval.Signed();
    const double top = screen.VerticalTopInvalidInterval.Signed();
    const double bottom = screen.VerticalBottomInvalidInterval.Signed();
    if (intervalsSet) {
        values.secondOption = static_cast<std::uint8_t>(screen.Customized >> 5 & 0x07);
        values.edgeKind = static_cast<std::uint8_t>(screen.Customized >> 2 & 0x07);
        values.intervalsInForce = screen.Customized & 0x01;
        if (!values.intervalsInForce) {
            values.invalidLeft = values.invalidRight = values.invalidTop = values.invalidBottom = 0;
            values.edgeLeft = left;
            values.edgeRight = right;
            values.edgeTop = top;
            values.edgeBottom = bottom;
            return;
        }
        values.invalidLeft = left;
        values.invalidRight = right;
        values.invalidTop = top;
        values.invalidBottom = bottom;
        const double width = screen.Width != 0 ? screen.Width : 512.0;
        const double height = screen.Height != 0 ? screen.Height : 312.0;
        values.edgeLeft = values.edgeRight = (width - (head.nX - 1) * head.pitchX) / 2;
        values.edgeTop = values.edgeKind == 5 ? 17.76 : (height - (head.nY - 1) * head.pitchY) / 2;
        return;
    }
    values.invalidLeft = left;
    values.invalidRight = right;
    values.invalidTop = top;
    values.invalidBottom = bottom;
    if (FirmwareIs(record.blocks, '1', '9')) {
        values.edgeKind = 2;
        values.secondOption = 0;
        values.edgeLeft = values.edgeRight = 9.7;
        values.edgeTop = 10.4;
    } else if (FirmwareIs(record.blocks, '2', '4')) {
        values.edgeKind = 0;
        values.secondOption = 1;
        values.edgeLeft = 8.74;
        values.edgeRight = 9.54;
        values.edgeTop = 10.77;
    } else {
        values.edgeKind = 1;
        values.secondOption = 0;
        values.edgeLeft = values.edgeRight = 7.0;
        values.edgeTop = 8.45;
    }
}

}  // namespace

NTSTATUS SetupLegacy(FamilyDevice& device, const LegacyRegistry* registry) {
    DeviceRecord& record = device.record;
    record.blocks.screen = yol::ScreenProperty{};
    record.blocks.screen.Width = kFallbackWidthMm;
    record.blocks.screen.Height = kFallbackHeightMm;
    record.blocks.screen.MaxPoints = kLegacyContacts;
    if (registry) {
        record.blocks.deviceConfig =
            yoldrv::LoadDeviceConfig(registry->deviceKey, registry->defaultCalib);
        const std::uint8_t status = record.blocks.deviceConfig.CalibrateStatus;
        record.blocks.calibX =
            yoldrv::LoadCalibBlock(status, yoldrv::ValueAxis::X, registry->defaultCalib);
        record.blocks.calibY =
            yoldrv::LoadCalibBlock(status, yoldrv::ValueAxis::Y, registry->defaultCalib);
    }
    return STATUS_SUCCESS;
}

NTSTATUS SetupPointFrame(FamilyDevice& device) {
    const NTSTATUS status = ReadControllerInfo(device.port, device.record);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    device.record.blocks.screen.MaxPoints = kPointFrameContacts;
    return STATUS_SUCCESS;
}

NTSTATUS SetupModel84(FamilyDevice& device) {
    DeviceRecord& record = device.record;
    const NTSTATUS status = ReadControllerInfo(device.port, record);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    const engines::ControllerModel84 model{ModelLetter(record.blocks),
                                           {static_cast<char>(record.blocks.productSerial[8]),
                                            static_cast<char>(record.blocks.productSerial[9])}};
    if (!EnsureEngineArea(record.engine.family.a) ||
        !EnsureEngineALayoutGrids(*record.engine.family.a, engines::RunsLayoutL(model))) {
        return STATUS_UNSUCCESSFUL;
    }
    const std::span<std::uint8_t> frame(record.buffers.frameBuffer, record.buffers.frameBufferSize);
    const std::span<std::uint8_t> baseline(record.buffers.baselineBuffer,
                                           record.buffers.frameBufferSize);
    // The engine's setup reads the 32-bit size fields through references: hand it a copy laid
    // out so that they are aligned, and take back what it adjusts.
    AlignedScreenProperty aligned;
    aligned.screen = record.blocks.screen;
    const engines::Model84Setup setup =
        engines::SetupModel84Engine(record.engine, aligned.screen, model, frame, baseline);
    record.blocks.screen = aligned.screen;
    record.family.win8Margin = setup.win8Margin;
    record.family.win8Offset = setup.win8Offset;
    const engines::EngineStateHead& head = record.engine.head;
    if (!setup.engineReady || setup.expectedFrameLength < 1 ||
        setup.expectedFrameLength > record.buffers.frameBufferSize) {
        DbgPrint("SetupModel84...light counts %d x %d (frame of %u bytes) do not fit the engine\n",
                 head.nX, head.nY, setup.expectedFrameLength);
        return STATUS_UNSUCCESSFUL;
    }
    record.family.expectedFrameLength = static_cast<std::uint16_t>(setup.expectedFrameLength);
    return STATUS_SUCCESS;
}

NTSTATUS SetupModel85(FamilyDevice& device) {
    const NTSTATUS status = ReadControllerInfo(device.port, device.record);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (BarcodeSelectsEngineF(device.record.blocks)) {
        device.record.family.engineFSelected = 1;
        return SetupModel85Alt(device);
    }
    return Setup85Engine(device, Engine85::B);
}

NTSTATUS SetupModel85Alt(FamilyDevice& device) {
    return Setup85Engine(device, Engine85::F);
}

NTSTATUS SetupModel86(FamilyDevice& device) {
    constexpr const char* kFamily = "SetupModel86";
    DeviceRecord& record = device.record;
    const NTSTATUS status = ReadControllerInfo(device.port, record);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    AskForScanData(device, kFamily, 0);
    yol::ScreenProperty& screen = record.blocks.screen;
    engines::EngineStateHead& head = record.engine.head;
    head.layout = engines::HeadLayoutOf(screen);
    head.group = screen.ScanInterval != 0 ? screen.ScanInterval : 8;
    FillLights(head, screen);
    screen.MaxPoints = kMaxContacts;
    const long long length = static_cast<long long>(head.nX) + head.nY + (2LL * head.nY - 2) / 8 +
                             (2LL * head.nX - 2) / 8;
    engines::FillHeadIntervals(head, screen);
    FillWin8Edge(record, screen, 2.0, 1.0);
    if (!CheckGeometry(kFamily, head, length) ||
        !PrepareFrameBuffers(kFamily, record, static_cast<std::size_t>(length))) {
        return STATUS_UNSUCCESSFUL;
    }
    record.family.expectedFrameLength = static_cast<std::uint16_t>(length);
    return InitEngineC(record.engine) ? STATUS_SUCCESS : EngineRefused(kFamily);
}

NTSTATUS SetupModel87(FamilyDevice& device) {
    constexpr const char* kFamily = "SetupModel87";
    DeviceRecord& record = device.record;
    const NTSTATUS status = ReadControllerInfo(device.port, record);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    yol::ScreenProperty& screen = record.blocks.screen;
    engines::EngineStateHead& head = record.engine.head;
    EngineEValues& values = device.engineValues.e;
    head.layout = engines::HeadLayoutOf(screen);
    values.scanMethod = screen.ScanMethod;
    head.group = screen.ScanInterval;
    FillLights(head, screen);
    const long long length = 2LL * head.nX + 2LL * head.nY;
    head.pitchX = screen.HorizontalLightInterval.SignedOr(engines::kDefaultLightPitchMm);
    head.pitchY = screen.VerticalLightInterval.SignedOr(engines::kDefaultLightPitchMm);

    FillEngineEEdges(record, head, values);
    head.invalidTop = values.edgeTop;

    FillWin8Edge(record, screen, 1.5, 0.39);
    head.reserved = 0;
    ClampMaxPoints(screen);
    values.maxContacts = screen.MaxPoints;

    if (!CheckGeometry(kFamily, head, length) ||
        !PrepareFrameBuffers(kFamily, record, static_cast<std::size_t>(length))) {
        return STATUS_UNSUCCESSFUL;
    }
    record.family.expectedFrameLength = static_cast<std::uint16_t>(length);
    // The frame path reads engine E's outputs even when the engine does not run.
    if (!EnsureEngineArea(record.engine.family.e)) {
        return STATUS_UNSUCCESSFUL;
    }
    const bool ready = head.modelL != 0 || InitEngineE(record.engine, values);
    values.baselineWord = 0;
    return ready ? STATUS_SUCCESS : EngineRefused(kFamily);
}

}  // namespace yolusb::bringup
