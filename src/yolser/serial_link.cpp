/*
 * Drives the COM port from open to close and turns its bytes into frames. OpenSerialTarget opens
 * the port by name as a remote target; OpenSerialPort sends a create and saves the port's basic
 * settings; ConfigureSerialPort sets the line; CloseSerialPort restores the settings and sends
 * cleanup and close. One one-byte read is kept outstanding. StartSerialRead sends it, and
 * EvtSerialReadComplete passes each byte to the framer through HandleReceivedByte, then hands the
 * next read either back to the sending loop (through readSendState) or to the work item. A whole
 * frame goes through HandleFrame, either to the reply path that wakes a waiting command or, under
 * the device's spin lock, to burst tracking and report generation. The fast mutex writeLock guards
 * portTarget and the read objects against DeleteSerialTarget.
 */
#include "yolser/serial_link.h"

#include <cstdio>
#include <cstring>

#include "yol/alt_frame.h"
#include "yol/point_frame.h"
#include "yolser/com_slots.h"
#include "yolser/maintenance.h"
#include "yolser/reports.h"

namespace yolser {

using namespace platform::kernel;
namespace ser = platform::serial;

namespace {

// Nine waits of 1000 ms come between the ten tries, so a first open gives up after about 9 s of
// waiting.
constexpr int kFirstOpenTries = 10;
constexpr std::uint32_t kOpenRetryMs = 1000;
// Relative timeouts for synchronous sends: 1 s for each IOCTL sent by PortControl, 5 s for a
// create, cleanup or close sent by SendPortMajorFunction.
constexpr std::int64_t kPortRequestTimeoutS = 1;
constexpr std::int64_t kMajorFunctionTimeoutS = 5;
constexpr std::uint32_t kFifoControl = 0x87;  // FIFO on, both reset, receive trigger 8 bytes
// Offset of the byte whose low five bits give a touch frame's contact count. It is read only from
// frames longer than 44 bytes.
constexpr std::size_t kCountByte = 44;

// Context of a write request. The copy lives exactly as long as the request, so the preallocated
// memory built on it stays valid until the completion deletes the request.
struct WriteContext {
    std::uint8_t bytes[kReplySize];
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(WriteContext, GetWriteContext)

WDF_REQUEST_SEND_OPTIONS PortOptions(std::int64_t seconds) {
    WDF_REQUEST_SEND_OPTIONS options;
    WDF_REQUEST_SEND_OPTIONS_INIT(&options, WDF_REQUEST_SEND_OPTION_IGNORE_TARGET_STATE |
                                                WDF_REQUEST_SEND_OPTION_SYNCHRONOUS);
    WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(&options, WDF_REL_TIMEOUT_IN_SEC(seconds));
    return options;
}

// One type T serves as both input and output, and each buffer is sizeof(T) long; a null pointer
// leaves that side out. For example, GET_HANDFLOW passes a null input and &flow as the output.
// `internal` picks the internal IOCTL path.
template <class T>
NTSTATUS PortControl(DEVICE_CONTEXT& ctx, std::uint32_t code, const T* in, T* out,
                     bool internal = false) {
    WDF_MEMORY_DESCRIPTOR input{};
    WDF_MEMORY_DESCRIPTOR output{};
    if (in != nullptr)
        WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&input, const_cast<T*>(in), sizeof(T));
    if (out != nullptr)
        WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&output, out, sizeof(T));
    const WDF_REQUEST_SEND_OPTIONS options = PortOptions(kPortRequestTimeoutS);
    const WDF_MEMORY_DESCRIPTOR* inPtr = in != nullptr ? &input : nullptr;
    const WDF_MEMORY_DESCRIPTOR* outPtr = out != nullptr ? &output : nullptr;
    return internal ? WdfIoTargetSendInternalIoctlSynchronously(ctx.portTarget, nullptr, code,
                                                                inPtr, outPtr, &options, nullptr)
                    : WdfIoTargetSendIoctlSynchronously(ctx.portTarget, nullptr, code, inPtr,
                                                        outPtr, &options, nullptr);
}

// Deleting the request also frees its WriteContext copy and the memory object parented to it.
void EvtSerialWriteComplete(WDFREQUEST request, WDFIOTARGET, void*, void*) {
    WdfObjectDelete(request);
}

// Lets the next read be started from a work item rather than from inside the read completion.
void EvtReadWorkItem(WDFWORKITEM item) {
    StartSerialRead(*GetWorkItemContext(item)->device);
}

// An alternate 'T' frame as the point frame a legacy packet becomes.
std::size_t RewriteTouchFrame(const std::uint8_t* alt, std::uint8_t* out) {
    // Status comes from byte 2, and x and y are little-endian from bytes 3–4 and 5–6: bytes 0x34,
    // 0x12 give x = 0x1234.
    yol::LegacyTouchPacket packet{};
    packet.marker = yol::LegacyTouchPacket::kMarker;
    packet.status = alt[2];
    packet.x = static_cast<std::uint16_t>(alt[3] | alt[4] << 8);
    packet.y = static_cast<std::uint16_t>(alt[5] | alt[6] << 8);
    // The returned length is one more than the frame, so ParseTouchFrame, which reads only records
    // that end before the last byte, sees every record of the rewritten frame.
    const yol::LegacyPointFrame frame = yol::RewriteLegacyPacket(packet);
    std::memcpy(out, &frame, sizeof frame);
    return sizeof frame + 1;  // the checksum byte follows, as in a received frame
}

// The same code test ParseTouchFrame makes. A frame of two bytes or fewer always goes to the reply
// path.
bool IsTouchFrame(const std::uint8_t* frame, std::size_t length) {
    return length > 2 && frame[2] == yol::PointFrameHead::kCode;
}

// Under the device's lock: the link-loss lift ends an open burst too.
void TrackBurst(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length) {
    // A byte of 0x24 gives a count of 4 and opens a burst. Frames too short to hold the byte count
    // as 0 and are taken alone.
    const std::uint8_t count = length > kCountByte ? frame[kCountByte] & 0x1F : 0;
    // A frame lost after a burst's first half may have been its second: this frame is then
    // taken on its own (a new burst's first half, or a lone frame that keeps what it misses).
    if (ctx.frameLost != 0 && ctx.burstState == 1)
        ctx.burstState = 0;
    // The burst states are 0 (none), 1 (first half seen) and 2 (second half). GenerateReports
    // holds back reports while multiFrame is set and the state is 1, and turns 2 back to 0 after
    // reporting.
    if (ctx.burstState == 1) {
        // The frame after a burst's first half closes it, whatever its count says.
        ctx.multiFrame = 1;
        ctx.burstState = 2;
    } else if (count == 4) {
        ctx.multiFrame = 1;
        ctx.burstState = 1;
        // contactsParsed adds up across ParseTouchFrame calls, so only a new first half or a lone
        // frame restarts it.
        ctx.contactsParsed = 0;
    } else {
        ctx.multiFrame = 0;
        ctx.burstState = 0;
        ctx.contactsParsed = 0;
    }
}

// A reply of the standard controller answers the command waiting for it only when it is a reply
// (high nibble 1) with that command's code and selector.
bool AnswersAwaitedCommand(const DEVICE_CONTEXT& ctx, const std::uint8_t* frame) {
    // The 0xAA start byte, a high nibble of 1 in byte 1, the awaited code in byte 2 and the
    // selector in byte 4 must all match.
    return ctx.awaiting != 0 && frame[0] == 0xAA && (frame[1] & 0xF0) == 0x10 &&
           frame[2] == ctx.awaitedCode && frame[4] == ctx.awaitedSelector;
}

// Every alternate reply is kept; a standard reply is kept only when it answers the awaited
// command.
void HandleReply(DEVICE_CONTEXT& ctx, const std::uint8_t* frame, std::size_t length) {
    const bool alternate = IsAlternate(ctx);
    WdfSpinLockAcquire(ctx.lock);
    const bool take = alternate || AnswersAwaitedCommand(ctx, frame);
    if (take) {
        // Zeroing first means a reply shorter than the previous one leaves none of its bytes
        // behind.
        std::memset(ctx.lastReply, 0, sizeof ctx.lastReply);
        std::memcpy(ctx.lastReply, frame, length);
        // Clearing `awaiting` means a second matching reply is dropped until a new command sets it
        // again.
        ctx.awaiting = 0;
        // Only a version reply carries the firmware version.
        if (alternate && frame[1] == yol::AltFrame::kVersion && frame[2] == 'v')
            ctx.firmwareVersion = static_cast<std::uint16_t>(frame[3] | frame[4] << 8);
    }
    WdfSpinLockRelease(ctx.lock);
    // The event is set after the lock is released, so the waiter wakes to a finished copy.
    if (take)
        KeSetEvent(&ctx.replyEvent, 0, 0);
}

void HandleFrame(DEVICE_CONTEXT& ctx) {
    const bool alternate = IsAlternate(ctx);
    const std::uint8_t* frame = ctx.framer.frame;
    std::size_t length = static_cast<std::size_t>(ctx.framer.count);
    // frameLost makes ParseTouchFrame keep its contacts and makes TrackBurst drop a half-open
    // burst. Reply frames leave it set; only a touch frame clears it.
    if (!FrameChecksumMatches(frame, length, alternate)) {
        ctx.frameLost = 1;
        return;
    }
    // Stack buffer for the rewritten alternate touch frame; `frame` points into it for the rest of
    // the call.
    std::uint8_t rewritten[kFrameCapacity];
    if (alternate && frame[1] == yol::AltFrame::kTouch) {
        length = RewriteTouchFrame(frame, rewritten);
        frame = rewritten;
    }
    if (!IsTouchFrame(frame, length)) {
        HandleReply(ctx, frame, length);
        return;
    }
    // This is the same lock that ReportLinkLost takes, so a link-loss lift cannot fall between
    // burst tracking and report generation.
    WdfSpinLockAcquire(ctx.lock);
    TrackBurst(ctx, frame, length);
    GenerateReports(ctx, frame, length);
    ctx.frameLost = 0;
    WdfSpinLockRelease(ctx.lock);
}

}  // namespace

// Nothing signals the event, so the wait always ends by its relative timeout. It can be called
// only where the caller may wait.
void WaitMilliseconds(std::uint32_t ms) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, 0);
    LARGE_INTEGER timeout{WDF_REL_TIMEOUT_IN_MS(ms)};
    KeWaitForSingleObject(&event, Executive, KernelMode, 0, &timeout);
}

NTSTATUS OpenSerialTarget(DEVICE_CONTEXT& ctx, bool reconnect) {
    DRIVER_CONTEXT& driver = *DriverContextOf(ctx);
    if (!reconnect) {
        // Only a first open claims a slot. A TOUCHCOMNO of 0 is taken as COM1; a reconnect reuses
        // ctx.comNumber.
        UpdateComSlots(ComSlotOperation::Claim, ctx);
        if (driver.serial.TOUCHCOMNO == 0)
            driver.serial.TOUCHCOMNO = 1;
        ctx.comNumber = static_cast<std::int32_t>(driver.serial.TOUCHCOMNO);
    }
    char name[32];
    std::snprintf(name, sizeof name, "\\??\\COM%d", ctx.comNumber);
    const UNICODE_STRING portName{name};
    const int tries = reconnect ? 1 : kFirstOpenTries;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            WaitMilliseconds(kOpenRetryMs);
        // Each try makes a fresh target and deletes it on failure, so failed tries leave no target
        // behind.
        WDFIOTARGET target = nullptr;
        status = WdfIoTargetCreate(ctx.device, WDF_NO_OBJECT_ATTRIBUTES, &target);
        if (!NT_SUCCESS(status))
            continue;
        WDF_IO_TARGET_OPEN_PARAMS params;
        WDF_IO_TARGET_OPEN_PARAMS_INIT_OPEN_BY_NAME(&params, &portName,
                                                    GENERIC_READ_ACCESS | GENERIC_WRITE_ACCESS);
        status = WdfIoTargetOpen(target, &params);
        if (NT_SUCCESS(status)) {
            ctx.portTarget = target;
            PublishPortName(ctx);
            return STATUS_SUCCESS;
        }
        WdfObjectDelete(target);
    }
    // The status reported is that of the last try.
    DbgPrint("OpenSerialTarget...%s could not be opened (0x%08X)\n", name,
             static_cast<unsigned>(status));
    return status;
}

void DeleteSerialTarget(DEVICE_CONTEXT& ctx) {
    WDFIOTARGET target = ctx.portTarget;
    if (target == nullptr)
        return;
    // Stopping with cancel ends the outstanding read before the close.
    WdfIoTargetStop(target, WdfIoTargetCancelSentIo);
    WdfIoTargetClose(target);
    // Clearing the pointers under writeLock makes SendSerialRead and StartSerialWrite return
    // STATUS_INVALID_DEVICE_STATE instead of using a deleted target.
    ExAcquireFastMutex(&ctx.writeLock);
    ctx.portTarget = nullptr;
    ctx.readRequest = nullptr;  // the read request and its memory go with the target
    ctx.readMemory = nullptr;
    ctx.readByte = nullptr;
    ExReleaseFastMutex(&ctx.writeLock);
    WdfObjectDelete(target);
}

// Formats an empty read and then overwrites the next stack location's major function, so create,
// cleanup or close reaches the port's stack directly. The result is read from the request, since
// the send is synchronous, and the request is deleted on every path.
NTSTATUS SendPortMajorFunction(DEVICE_CONTEXT& ctx, std::uint8_t major) {
    WDFREQUEST request = nullptr;
    NTSTATUS status = WdfRequestCreate(WDF_NO_OBJECT_ATTRIBUTES, ctx.portTarget, &request);
    if (!NT_SUCCESS(status))
        return status;
    status = WdfIoTargetFormatRequestForRead(ctx.portTarget, request, nullptr, nullptr, nullptr);
    if (NT_SUCCESS(status)) {
        IoGetNextIrpStackLocation(WdfRequestWdmGetIrp(request))->MajorFunction = major;
        const WDF_REQUEST_SEND_OPTIONS options = PortOptions(kMajorFunctionTimeoutS);
        WdfRequestSend(request, ctx.portTarget, &options);
        status = WdfRequestGetStatus(request);
    }
    WdfObjectDelete(request);
    return status;
}

// Only a failed baud rate aborts. Failures of line control, handflow, FIFO and purge are ignored.
NTSTATUS ConfigureSerialPort(DEVICE_CONTEXT& ctx) {
    const SerialSettings& s = SettingsOfLink(ctx);
    const ser::SERIAL_BAUD_RATE baud{s.COMBAUDRATE};
    const NTSTATUS status = PortControl(ctx, ser::IOCTL_SERIAL_SET_BAUD_RATE, &baud,
                                        static_cast<ser::SERIAL_BAUD_RATE*>(nullptr));
    if (!NT_SUCCESS(status))
        return status;
    const ser::SERIAL_LINE_CONTROL line{static_cast<std::uint8_t>(s.COMSTOPBIT),
                                        static_cast<std::uint8_t>(s.COMPARITY),
                                        static_cast<std::uint8_t>(s.COMBITLEN)};
    PortControl(ctx, ser::IOCTL_SERIAL_SET_LINE_CONTROL, &line,
                static_cast<ser::SERIAL_LINE_CONTROL*>(nullptr));
    ser::SERIAL_HANDFLOW flow{};
    // Read-modify-write keeps the other handflow bits, turns DTR and RTS on and clears their
    // handshaking.
    if (NT_SUCCESS(PortControl(ctx, ser::IOCTL_SERIAL_GET_HANDFLOW,
                               static_cast<const ser::SERIAL_HANDFLOW*>(nullptr), &flow))) {
        flow.ControlHandShake =
            (flow.ControlHandShake | ser::SERIAL_DTR_CONTROL) & ~ser::SERIAL_DTR_HANDSHAKE;
        flow.FlowReplace =
            (flow.FlowReplace | ser::SERIAL_RTS_CONTROL) & ~ser::SERIAL_RTS_HANDSHAKE;
        PortControl(ctx, ser::IOCTL_SERIAL_SET_HANDFLOW, &flow,
                    static_cast<ser::SERIAL_HANDFLOW*>(nullptr));
    }
    const std::uint32_t fifo = kFifoControl;
    PortControl(ctx, ser::IOCTL_SERIAL_SET_FIFO_CONTROL, &fifo,
                static_cast<std::uint32_t*>(nullptr));
    // Drops whatever bytes were received before the line was configured.
    const std::uint32_t purge = ser::SERIAL_PURGE_RXCLEAR;
    PortControl(ctx, ser::IOCTL_SERIAL_PURGE, &purge, static_cast<std::uint32_t*>(nullptr));
    return STATUS_SUCCESS;
}

NTSTATUS OpenSerialPort(DEVICE_CONTEXT& ctx) {
    // A port already open gets no second create. A failed create clears every state bit.
    if ((PortState(ctx) & kPortOpen) == 0) {
        const NTSTATUS status = SendPortMajorFunction(ctx, IRP_MJ_CREATE);
        if (!NT_SUCCESS(status)) {
            SetPortState(ctx, 0);
            return status;
        }
        SetPortBits(ctx, kPortOpen);
    }
    // The settings are saved before they are changed, so CloseSerialPort can restore them.
    PortControl(ctx, ser::IOCTL_SERIAL_INTERNAL_BASIC_SETTINGS,
                static_cast<const ser::SERIAL_BASIC_SETTINGS*>(nullptr), &ctx.savedPortSettings,
                true);
    const NTSTATUS status = ConfigureSerialPort(ctx);
    if (NT_SUCCESS(status))
        SetPortBits(ctx, kPortConfigured);
    return status;
}

// Setting the closing state first makes EvtSerialReadComplete stop queueing reads. The 10 ms wait
// gives a completion already in progress time to see it.
void CloseSerialPort(DEVICE_CONTEXT& ctx) {
    const std::uint32_t was = PortState(ctx);
    SetPortState(ctx, kPortClosing);
    WaitMilliseconds(10);
    if ((was & kPortOpen) && (was & kPortConfigured))
        PortControl(ctx, ser::IOCTL_SERIAL_INTERNAL_RESTORE_SETTINGS, &ctx.savedPortSettings,
                    static_cast<ser::SERIAL_BASIC_SETTINGS*>(nullptr), true);
    if (was & kPortOpen) {
        SendPortMajorFunction(ctx, IRP_MJ_CLEANUP);
        SendPortMajorFunction(ctx, IRP_MJ_CLOSE);
    }
    // Only kPortClosing remains, so a later OpenSerialPort sends a new create.
    SetPortState(ctx, kPortClosing);
}

namespace {

// Sends the one-byte read once. `again` tells that a byte was waiting: the read completed during
// the send and the next one is to be sent at once.
NTSTATUS SendSerialRead(DEVICE_CONTEXT& ctx, bool& again) {
    again = false;
    ExAcquireFastMutex(&ctx.writeLock);
    WDFIOTARGET target = ctx.portTarget;
    if (target == nullptr) {
        ExReleaseFastMutex(&ctx.writeLock);
        return STATUS_INVALID_DEVICE_STATE;
    }
    NTSTATUS status = STATUS_SUCCESS;
    // The first call makes the request and its one-byte buffer; the memory is parented to the
    // request.
    if (ctx.readRequest == nullptr) {
        status = WdfRequestCreate(WDF_NO_OBJECT_ATTRIBUTES, target, &ctx.readRequest);
        if (NT_SUCCESS(status)) {
            WDF_OBJECT_ATTRIBUTES attributes;
            WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
            attributes.ParentObject = ctx.readRequest;
            void* buffer = nullptr;
            status =
                WdfMemoryCreate(&attributes, NonPagedPool, kPoolTag, 1, &ctx.readMemory, &buffer);
            ctx.readByte = static_cast<std::uint8_t*>(buffer);
        }
        if (!NT_SUCCESS(status)) {
            if (ctx.readRequest != nullptr)
                WdfObjectDelete(ctx.readRequest);
            ctx.readRequest = nullptr;
            ExReleaseFastMutex(&ctx.writeLock);
            return status;
        }
    } else {
        WDF_REQUEST_REUSE_PARAMS reuse;
        WDF_REQUEST_REUSE_PARAMS_INIT(&reuse, WDF_REQUEST_REUSE_NO_FLAGS, STATUS_SUCCESS);
        status = WdfRequestReuse(ctx.readRequest, &reuse);
        if (!NT_SUCCESS(status)) {
            ExReleaseFastMutex(&ctx.writeLock);
            return status;  // still outstanding: one read at a time
        }
    }
    *ctx.readByte = 0;
    WdfIoTargetFormatRequestForRead(target, ctx.readRequest, ctx.readMemory, nullptr, nullptr);
    WdfRequestSetCompletionRoutine(ctx.readRequest, EvtSerialReadComplete, &ctx);
    WDFREQUEST request = ctx.readRequest;
    // readSendState hand-off: a completion during the send changes Sending to Again. Swapping back
    // to Idle here reports that, and StartSerialRead then sends the next read at once. A
    // completion after the swap finds Idle and queues the work item instead.
    InterlockedExchange(&ctx.readSendState, kReadSending);
    const bool sent = WdfRequestSend(request, target, nullptr);
    status = sent ? STATUS_SUCCESS : WdfRequestGetStatus(request);
    again = InterlockedExchange(&ctx.readSendState, kReadIdle) == kReadAgain;
    ExReleaseFastMutex(&ctx.writeLock);
    return status;
}

}  // namespace

NTSTATUS StartSerialRead(DEVICE_CONTEXT& ctx) {
    // While the port holds bytes, each read completes during its send: they are taken here, one
    // after another, without a trip through the work item for every byte.
    bool again = false;
    NTSTATUS status = STATUS_SUCCESS;
    do {
        status = SendSerialRead(ctx, again);
    } while (NT_SUCCESS(status) && again);
    return status;
}

NTSTATUS CreateReadWorkItem(DEVICE_CONTEXT& ctx) {
    WDF_WORKITEM_CONFIG config;
    WDF_WORKITEM_CONFIG_INIT(&config, EvtReadWorkItem);
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, WORKITEM_CONTEXT);
    // The work item is parented to the device. Its context holds the DEVICE_CONTEXT the item
    // restarts reads on.
    attributes.ParentObject = ctx.device;
    const NTSTATUS status = WdfWorkItemCreate(&config, &attributes, &ctx.readWorkItem);
    if (NT_SUCCESS(status))
        GetWorkItemContext(ctx.readWorkItem)->device = &ctx;
    return status;
}

void QueueSerialRead(DEVICE_CONTEXT& ctx) {
    // Until CreateReadWorkItem has run, no read is requeued.
    if (ctx.readWorkItem != nullptr)
        WdfWorkItemEnqueue(ctx.readWorkItem);
}

NTSTATUS StartSerialWrite(DEVICE_CONTEXT& ctx, const std::uint8_t* data, std::size_t length) {
    // A write must be 1 to kReplySize bytes, the size of the copy it carries.
    if (length == 0 || length > sizeof(WriteContext::bytes))
        return STATUS_INVALID_PARAMETER;
    ExAcquireFastMutex(&ctx.writeLock);
    WDFIOTARGET target = ctx.portTarget;
    if (target == nullptr) {
        ExReleaseFastMutex(&ctx.writeLock);
        return STATUS_INVALID_DEVICE_STATE;
    }
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, WriteContext);
    WDFREQUEST request = nullptr;
    NTSTATUS status = WdfRequestCreate(&attributes, target, &request);
    if (!NT_SUCCESS(status)) {
        ExReleaseFastMutex(&ctx.writeLock);
        return status;
    }
    // The request carries its own copy of the bytes.
    WriteContext* copy = GetWriteContext(request);
    std::memcpy(copy->bytes, data, length);
    WDF_OBJECT_ATTRIBUTES memoryAttributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&memoryAttributes);
    memoryAttributes.ParentObject = request;
    WDFMEMORY memory = nullptr;
    status = WdfMemoryCreatePreallocated(&memoryAttributes, copy->bytes, length, &memory);
    if (NT_SUCCESS(status))
        status = WdfIoTargetFormatRequestForWrite(target, request, memory, nullptr, nullptr);
    if (!NT_SUCCESS(status)) {
        WdfObjectDelete(request);
        ExReleaseFastMutex(&ctx.writeLock);
        return status;
    }
    WdfRequestSetCompletionRoutine(request, EvtSerialWriteComplete, nullptr);
    // writeLock is held across the send, so DeleteSerialTarget cannot clear the target during it.
    // A send that fails never reaches the completion routine, so the request is deleted here.
    if (!WdfRequestSend(request, target, nullptr)) {
        status = WdfRequestGetStatus(request);
        WdfObjectDelete(request);
        ExReleaseFastMutex(&ctx.writeLock);
        return status;
    }
    ExReleaseFastMutex(&ctx.writeLock);
    return STATUS_SUCCESS;
}

void HandleReceivedByte(DEVICE_CONTEXT& ctx, std::uint8_t byte) {
    const FrameStep step = FrameSerialByte(ctx.framer, IsAlternate(ctx), byte);
    if (step == FrameStep::Dropped)
        ctx.frameLost = 1;
    if (step == FrameStep::Complete) {
        HandleFrame(ctx);
        // Whatever the checksum said, a whole frame ends the run of failed reads.
        InterlockedExchange(&ctx.readErrorCount, 0);
        ResetFramer(ctx.framer);
    }
    // The interrupt time of every byte is recorded, whether or not it completed a frame.
    ctx.lastByteTime = KeQueryInterruptTime();
}

void EvtSerialReadComplete(WDFREQUEST request, WDFIOTARGET, void*, void* context) {
    auto& ctx = *static_cast<DEVICE_CONTEXT*>(context);
    const NTSTATUS status = WdfRequestGetStatus(request);
    // Each completion, failed or not, reports the user as present.
    PoSetSystemState(ES_USER_PRESENT);
    if (!NT_SUCCESS(status)) {
        InterlockedIncrement(&ctx.readErrorCount);
        ctx.frameLost = 1;  // a byte may be missing from what comes next
    } else if (WdfRequestGetInformation(request) == 1 && ctx.readByte != nullptr)
        HandleReceivedByte(ctx, *ctx.readByte);
    // While the port closes, no further read is started.
    if (PortState(ctx) & kPortClosing)
        return;
    // With COMREADERRCOUNT at 5, the sixth failure in a row gives the port up. The count resets
    // only on a whole frame, not on each byte.
    if (ReadErrorCount(ctx) > static_cast<std::int32_t>(SettingsOfLink(ctx).COMREADERRCOUNT)) {
        if (!IsClosing(ctx)) {
            // The port is given up: what is down now is never lifted by its controller.
            ReportLinkLost(ctx);
            StartResetThread(ctx);
        }
        return;
    }
    // A byte taken during the send asks the sender for the next read; anything else (a byte that
    // came later, a failed read) goes through the work item.
    const bool tookByte = NT_SUCCESS(status) && WdfRequestGetInformation(request) == 1;
    if (!tookByte ||
        InterlockedCompareExchange(&ctx.readSendState, kReadAgain, kReadSending) != kReadSending)
        QueueSerialRead(ctx);
}

}  // namespace yolser
