/*
 * Serves the serial driver's HID internal device-control requests by handing a table of per-device
 * callbacks to the shared dispatcher. Sets of feature 0xAA are parsed as command packets.
 * Calibration, screen-property and device-configuration blocks are copied into the device context
 * under its lock, and the mappings are rebuilt. The packet is then tunnelled to the standard
 * controller, or saved to the registry for the alternate controller. Sets of feature 0x55 act on
 * the driver itself (work mode, driver settings, COM port). Gets are answered from the driver's
 * own copies for the alternate controller and from the controller's last stored reply for the
 * standard one. The lock guards the blocks, the work mode and the last reply, while calibPairOpen
 * links one set to the next.
 */
#include "yolser/hid_requests.h"

#include <cstring>
#include <span>

#include "drivershared/dword_key_store.h"
#include "drivershared/emulated_reply.h"
#include "drivershared/hid_requests.h"
#include "yol/command_packet.h"
#include "yol/driver_feature_report.h"
#include "yol/product_ids.h"
#include "yol/reports.h"
#include "yol/work_mode.h"
#include "yolser/bring_up.h"
#include "yolser/calib_store.h"
#include "yolser/commands.h"
#include "yolser/report_descriptor.h"

namespace yolser {

using namespace platform::kernel;

namespace {

// Every block kept, saved or replied here is exactly this size; KeepBlock asserts it at compile
// time for each block type it is used with.
constexpr std::size_t kBlockSize = yoldrv::kFeatureBlockSize;
// Where the payload starts inside a command packet; the length checks on sets and gets are
// measured from it.
constexpr std::size_t kPayloadOffset = offsetof(yol::CommandPacket, Payload);
// Each tunnelled command is handed to ExecuteCommand with this many tries.
constexpr int kCommandTries = 3;

using namespace yoldrv::codes;

DEVICE_CONTEXT& ContextOf(WDFQUEUE queue) {
    return *GetDeviceContext(WdfIoQueueGetDevice(queue));
}

// The screen property is passed with the lock, so the descriptor's physical size follows the last
// screen-property block set through HandleCommandFeature.
NTSTATUS GetReportDescriptor(DEVICE_CONTEXT& ctx, WDFREQUEST request) {
    return yoldrv::ReplyWithReportDescriptor(
        {ctx.lock, ctx.screenProperty, ctx.osMajor, ctx.osMinor}, request, BuildReportDescriptor);
}

// The alternate controller always reports the fixed alternate serial product id, whatever
// productId holds; firmwareVersion serves as the version for both controllers.
yoldrv::HidAttributes AttributesOf(const DEVICE_CONTEXT& ctx) {
    return {kVendorId, IsAlternate(ctx) ? yol::kAlternateSerialProductId : ctx.productId,
            ctx.firmwareVersion};
}

// A command tunnelled to the controller; reading pauses around it as the controller expects.
void Tunnel(DEVICE_CONTEXT& ctx, const std::uint8_t* packet, std::size_t length) {
    ClearPortBits(ctx, kPortReading);
    // Its status is not looked at, so reading is turned back on whether the command succeeded or
    // not.
    ExecuteCommand(ctx, packet, length, nullptr, kCommandTries);
    SetPortBits(ctx, kPortReading);
}

// Takes a block from the payload into the device's copy under the lock; false when the report
// is too short to carry it.
template <class Block>
bool KeepBlock(DEVICE_CONTEXT& ctx, Block& block, const std::uint8_t* payload, std::size_t room) {
    static_assert(sizeof(Block) == kBlockSize);
    // Copying into a local first keeps the lock held only for one struct assignment, and a report
    // too short to carry the block leaves the device's copy untouched.
    Block copy;
    if (!yoldrv::CopyFeatureBlock(&copy, kBlockSize, payload, room))
        return false;
    WdfSpinLockAcquire(ctx.lock);
    block = copy;
    WdfSpinLockRelease(ctx.lock);
    return true;
}

// --- SET 0xAA -------------------------------------------------------------------------------

// Whether a 0x15 write to the alternate controller carries a calibration block: the X block
// (selector 0), or the Y block (selector 1) when it follows the X block at once.
bool IsCalibBlockWrite(std::uint8_t selector, bool pairOpen) {
    // Example: the sequence selector 0 then selector 1 passes twice; selector 1 arriving first, or
    // after any other set, gives false.
    return selector == 0 || (selector == 1 && pairOpen);
}

// Returns the parse status unchanged on a malformed packet; every parsed packet ends in
// STATUS_SUCCESS, even when no block was kept.
NTSTATUS HandleCommandFeature(DEVICE_CONTEXT& ctx, std::uint8_t* packet, std::size_t length) {
    yoldrv::CommandFeature command{};
    const NTSTATUS parsed = yoldrv::ParseCommandFeature(packet, length, command);
    if (!NT_SUCCESS(parsed))
        return parsed;
    const std::uint8_t code = command.code;
    std::uint8_t selector = command.selector;
    const std::size_t sendLength = command.sendLength;
    const std::uint8_t* payload = command.payload;
    const std::size_t room = command.room;
    const bool alternate = IsAlternate(ctx);
    int savedAxis = -1;
    bool saveConfig = false;
    // The old flag is read before it is overwritten. Only a 0x15 write with selector 0 opens the
    // pair, and any other parsed set, a 0x15 with selector 1 included, closes it. A packet that
    // fails to parse returns before this line and leaves the flag as it was.
    const bool pairOpen = ctx.calibPairOpen != 0;
    ctx.calibPairOpen = code == kCodeBlockWrite && selector == 0 ? 1 : 0;
    switch (code) {
        case kCodeSetCalibX:
            if (KeepBlock(ctx, ctx.calibX, payload, room))
                savedAxis = 0;
            break;
        case kCodeSetCalibY:
            if (KeepBlock(ctx, ctx.calibY, payload, room))
                savedAxis = 1;
            break;
        case kCodeBlockWrite:
            // The standard controller's 0x15 is its own block write (key layout); only the
            // alternate controller, which keeps no key layout, takes it as a calibration block.
            // Selector 1 is the Y block only right after the X block (the library writes both in
            // turn); alone it is a key-layout write, which must not overwrite the Y block.
            if (alternate && IsCalibBlockWrite(selector, pairOpen) &&
                KeepBlock(ctx, selector == 0 ? ctx.calibX : ctx.calibY, payload, room))
                savedAxis = selector;
            break;
        case kCodeSetConfig:
            if (selector == 0 && KeepBlock(ctx, ctx.screenProperty, payload, room)) {
                // For the alternate controller, the default touch area takes the new width and
                // height, truncated to 16 bits. The selector is turned into 1 so that the save at
                // the end writes the device configuration, which now carries them.
                if (alternate) {
                    WdfSpinLockAcquire(ctx.lock);
                    ctx.deviceConfig.DefaultTouchArea.MaxX =
                        static_cast<std::uint16_t>(ctx.screenProperty.Width);
                    ctx.deviceConfig.DefaultTouchArea.MaxY =
                        static_cast<std::uint16_t>(ctx.screenProperty.Height);
                    WdfSpinLockRelease(ctx.lock);
                    selector = 1;
                    saveConfig = true;
                }
            } else if (selector == 1 && KeepBlock(ctx, ctx.deviceConfig, payload, room)) {
                saveConfig = true;
            }
            break;
        case kCodeSetControllerMode:
            // The mode byte is taken only when the packet reaches past the payload's first byte;
            // any value other than 0 or 1 leaves configurationMode as it was.
            if (sendLength > kPayloadOffset + 1 && room >= 1) {
                if (payload[0] == 1)
                    ctx.configurationMode = 1;
                else if (payload[0] == 0)
                    ctx.configurationMode = 0;
            }
            break;
        default:
            break;
    }
    // The mappings are rebuilt after every parsed set, even when the code changed no block or the
    // copy failed.
    RebuildMappings(ctx);
    if (!alternate) {
        // The standard controller gets every parsed packet, whatever its code, and the registry
        // saves below are not made for it.
        Tunnel(ctx, packet, sendLength);
        return STATUS_SUCCESS;
    }
    // The alternate controller keeps nothing itself: the registry does.
    if (savedAxis >= 0)
        SaveCalibBlock(ctx, savedAxis);
    // Both the screen-property path (selector rewritten to 1) and the device-configuration path
    // end here in SaveDeviceConfig.
    if (saveConfig && selector == 1)
        SaveDeviceConfig(ctx);
    return STATUS_SUCCESS;
}

// --- SET 0x55 -------------------------------------------------------------------------------

// A frame reads the work mode while it makes its reports (under the device's lock): a change
// lands between frames.
void SetWorkMode(DEVICE_CONTEXT& ctx, std::uint8_t mode) {
    WdfSpinLockAcquire(ctx.lock);
    ctx.workMode = mode;
    WdfSpinLockRelease(ctx.lock);
}

// report[0] is the report id, report[1] the driver command code, and any argument starts at
// report[2].
NTSTATUS HandleDriverFeature(DEVICE_CONTEXT& ctx, std::uint8_t* report, std::size_t length) {
    if (length < 2)
        return STATUS_BUFFER_TOO_SMALL;
    const std::uint8_t code = report[1];
    switch (code) {
        case yol::kDriverCmdWorkMode:
            if (length < 3)
                return STATUS_BUFFER_TOO_SMALL;
            SetWorkMode(ctx, report[2]);
            return STATUS_SUCCESS;
        case yol::kDriverCmdSetConfig: {
            // The settings block follows the id and code bytes, so the report must hold 2 +
            // kBlockSize bytes. It is published to the driver context first and then saved through
            // the driver object.
            if (length < 2 + kBlockSize)
                return STATUS_BUFFER_TOO_SMALL;
            yol::DriverConfig settings;
            std::memcpy(static_cast<void*>(&settings), report + 2, kBlockSize);
            PublishSettings(*DriverContextOf(ctx), settings);
            yoldrv::SaveDriverSettings(settings, WdfDeviceGetDriver(ctx.device));
            return STATUS_SUCCESS;
        }
        // These codes are accepted and do nothing.
        case yol::kDriverCmdSerialIgnored:
        case yol::kDriverCmdOrientation:
            return STATUS_SUCCESS;
        case yol::kDriverCmdSwitchComPort:
            if (length < 3)
                return STATUS_BUFFER_TOO_SMALL;
            // A port number of 0 gives STATUS_INVALID_PARAMETER, and the current port gives
            // STATUS_UNSUCCESSFUL.
            return SwitchComPort(ctx, report[2]);
        default:
            // Unknown codes reach the standard controller as the report itself, cut to one command
            // packet; the alternate controller just succeeds.
            if (!IsAlternate(ctx))
                Tunnel(ctx, report,
                       length < yol::kCommandPacketSize ? length : yol::kCommandPacketSize);
            return STATUS_SUCCESS;
    }
}

// --- GET ------------------------------------------------------------------------------------

NTSTATUS HandleGetCommandFeature(DEVICE_CONTEXT& ctx, std::uint8_t* buffer, std::size_t length) {
    // A buffer too short for the packet head is left untouched, and success is still returned.
    if (length < kPayloadOffset)
        return STATUS_SUCCESS;
    // The same positions a controller frame uses: marker, type, code, length, then selector.
    const std::uint8_t code = buffer[2];
    const std::uint8_t selector = buffer[4];
    // An answer of the driver's own, framed as the controller frames its replies.
    auto reply = [&](const void* data, std::size_t size) {
        // The answer must fit after the payload offset with one byte to spare, or the buffer stays
        // as it was. Only the copy is taken under the lock; the reply is built outside it. Every
        // caller passes at most kBlockSize bytes.
        if (length < size + kPayloadOffset + 1)
            return;
        WdfSpinLockAcquire(ctx.lock);
        std::uint8_t copy[kBlockSize] = {};
        if (size > 0)
            std::memcpy(copy, data, size);
        WdfSpinLockRelease(ctx.lock);
        yoldrv::BuildEmulatedReply(buffer, copy, size, code);
    };
    auto lastReply = [&] {
        WdfSpinLockAcquire(ctx.lock);
        // A buffer shorter than kReplySize gets the first bytes of the last reply only.
        std::memcpy(buffer, ctx.lastReply, length < kReplySize ? length : kReplySize);
        WdfSpinLockRelease(ctx.lock);
    };
    const bool alternate = IsAlternate(ctx);
    switch (code) {
        case kCodeReadPoints:
            // Touch points are not answered here: the buffer is left as the caller sent it.
            return STATUS_SUCCESS;
        case kCodeGetConfig:
            // Selectors other than 0 and 1 leave the buffer untouched.
            if (selector == 0)
                reply(&ctx.screenProperty, kBlockSize);
            else if (selector == 1)
                reply(&ctx.deviceConfig, kBlockSize);
            return STATUS_SUCCESS;
        case kCodeGetCalibY:
        case kCodeGetCalibX:
            if (alternate)
                reply(code == kCodeGetCalibY ? static_cast<const void*>(&ctx.calibY)
                                             : static_cast<const void*>(&ctx.calibX),
                      kBlockSize);
            else
                lastReply();
            return STATUS_SUCCESS;
        default:
            if (!alternate) {
                lastReply();
            } else if (code == kCodeGetVersion) {
                // The firmware version goes out low byte first, followed by the bytes 1 and 0; for
                // example 0x0203 gives {0x03, 0x02, 1, 0}.
                const std::uint8_t version[4] = {
                    static_cast<std::uint8_t>(ctx.firmwareVersion),
                    static_cast<std::uint8_t>(ctx.firmwareVersion >> 8), 1, 0};
                reply(version, sizeof version);
            } else {
                // Any other code on the alternate controller gets an empty reply that echoes the
                // code.
                reply(nullptr, 0);
            }
            return STATUS_SUCCESS;
    }
}

// --- GET 0x03 and 0x55 ----------------------------------------------------------------------

NTSTATUS GetContactCountFeature(DEVICE_CONTEXT& ctx, std::uint8_t* buffer, std::size_t length) {
    if (length >= 2) {
        const bool alternate = IsAlternate(ctx);
        // Reading the contact count also sets the work mode: 1 contact and mouse mode for the
        // alternate controller, 4 contacts and touch mode for the standard one.
        buffer[1] = alternate ? 1 : 4;
        SetWorkMode(ctx, static_cast<std::uint8_t>(alternate ? yol::WorkMode::Mouse
                                                             : yol::WorkMode::Touch));
    }
    return STATUS_SUCCESS;
}

NTSTATUS GetDriverFeature(DEVICE_CONTEXT& ctx, std::uint8_t* buffer, std::size_t length) {
    if (length >= 3 && buffer[1] == yol::kDriverCmdWorkMode) {
        WdfSpinLockAcquire(ctx.lock);
        buffer[2] = ctx.workMode;
        WdfSpinLockRelease(ctx.lock);
    } else if (length >= kBlockSize && buffer[1] == yol::kDriverCmdGetConfig) {
        const yol::DriverConfig settings = SettingsOf(*DriverContextOf(ctx));
        std::memcpy(buffer, static_cast<const void*>(&settings), kBlockSize);
    }
    return STATUS_SUCCESS;
}

WDFQUEUE ReadQueueOf(const DEVICE_CONTEXT& ctx) {
    return ctx.readQueue;
}

// A queued read lets the line read on, unless the port is closing.
void ReadQueued(DEVICE_CONTEXT& ctx) {
    if ((PortState(ctx) & kPortClosing) == 0)
        SetPortBits(ctx, kPortReading);
}

// The callback table handed to the shared dispatcher; each field serves the HID request it is
// named for.
constexpr yoldrv::HidRequestHandlers<DEVICE_CONTEXT> kHandlers{
    .reportDescriptor = GetReportDescriptor,
    .attributes = AttributesOf,
    .readQueue = ReadQueueOf,
    .readQueued = ReadQueued,
    .setCommandFeature = HandleCommandFeature,
    .setDriverFeature = HandleDriverFeature,
    .getContactCountFeature = GetContactCountFeature,
    .getCommandFeature = HandleGetCommandFeature,
    .getDriverFeature = GetDriverFeature,
};

}  // namespace

void EvtIoInternalDeviceControl(WDFQUEUE queue, WDFREQUEST request, std::size_t,
                                std::size_t inputBufferLength, std::uint32_t ioControlCode) {
    // The output buffer length is not used; the dispatcher works from the request and the input
    // length.
    yoldrv::DispatchHidRequest(ContextOf(queue), kHandlers, HidDescriptor(), request,
                               inputBufferLength, ioControlCode);
}

}  // namespace yolser
