#include "controller/usb_controller.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "yol/command_packet_codec.h"
#include "yol/point_frame.h"

namespace sim {
namespace {

constexpr std::size_t kMaxReplyPackets = 5;

std::span<const std::uint8_t> AsBytes(const yol::CommandPacket& packet) {
    return {reinterpret_cast<const std::uint8_t*>(&packet), sizeof(packet)};
}

// Recomputes the checksum after a header byte was changed on purpose, so that only that byte
// is wrong.
void Reseal(yol::CommandPacket& packet) {
    if (packet.Length == 0 || packet.Length > yol::kCommandLengthMax) {
        return;
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(&packet);
    const std::size_t at = 4 + std::size_t{packet.Length};
    bytes[at] = yol::CommandChecksum(bytes, at);
}

TransferOutcome OutcomeOf(ControlInStatus status) {
    switch (status) {
        case ControlInStatus::Reply:
            return TransferOutcome::Reply;
        case ControlInStatus::Empty:
            return TransferOutcome::Empty;
        case ControlInStatus::NotReady:
            return TransferOutcome::NotReady;
        case ControlInStatus::Stall:
            break;
    }
    return TransferOutcome::Stall;
}

}  // namespace

UsbController::UsbController(ControllerFamily family, const ControllerClock& clock)
    : preset_(PresetOf(family)), clock_(clock) {
    LoadFactoryBlocks(preset_, blocks_);
    const auto lights =
        static_cast<std::size_t>(std::max(0, preset_.horizontalLights + preset_.verticalLights));
    sensorMask_.assign(lights, 1);
    spindleThreshold_.resize(2 * yol::kCommandPayloadMax + 20);
    for (std::size_t i = 0; i < spindleThreshold_.size(); ++i) {
        spindleThreshold_[i] = static_cast<std::uint8_t>(i);
    }
}

ControlOutStatus UsbController::OnControlOut(std::span<const std::uint8_t> bytes) {
    std::int64_t busyUs = 0;
    return OnControlOut(bytes, busyUs);
}

ControlOutStatus UsbController::OnControlOut(std::span<const std::uint8_t> bytes,
                                             std::int64_t& busyUs) {
    std::optional<RestartKind> restart;
    std::function<void(RestartKind)> listener;
    ControlOutStatus status;
    {
        std::lock_guard lock(mutex_);
        busyUs = 0;
        status = ReadCommand(bytes, busyUs);
        DropSpentNthFaults(false);
        restart = std::exchange(restartPending_, std::nullopt);
        listener = restartListener_;
    }
    if (restart && listener) {
        listener(*restart);
    }
    return status;
}

ControlOutStatus UsbController::ReadCommand(std::span<const std::uint8_t> bytes,
                                            std::int64_t& busyUs) {
    if (preset_.family == ControllerFamily::Legacy) {
        Record(TransferKind::ControlOut, TransferOutcome::Stall, bytes);
        return ControlOutStatus::Stall;
    }
    const yol::ParsedCommand parsed = yol::ParseCommandPacket(bytes);
    const bool requestType =
        parsed.type == yol::kCommandTypeSet || parsed.type == yol::kCommandTypeGet;
    const bool wellFormed = parsed.ok() && requestType;
    const auto code = wellFormed ? std::optional<std::uint8_t>(parsed.code) : std::nullopt;
    if (code) {
        CountForNthFaults(code, false);
    }
    if (TakeFault(FaultKind::StallCommand, code)) {
        // Refused in the transfer itself: the command is not read and an unread reply stays.
        Record(TransferKind::ControlOut, TransferOutcome::Stall, bytes);
        return ControlOutStatus::Stall;
    }
    Fault slow;
    if (TakeFault(FaultKind::SlowCommand, code, &slow)) {
        busyUs = slow.delayUs;
    }
    // A new command replaces whatever reply was still waiting.
    pending_.reset();
    if (!wellFormed) {
        Record(TransferKind::ControlOut, TransferOutcome::Ignored, bytes);
        return ControlOutStatus::Accepted;
    }
    if (logLimit_ != 0 && commands_.size() >= logLimit_)
        commands_.erase(commands_.begin(),
                        commands_.begin() + static_cast<std::ptrdiff_t>(commands_.size() / 2));
    commands_.push_back({clock_.NowUs(),
                         parsed.type,
                         parsed.code,
                         parsed.selector,
                         {parsed.payload.begin(), parsed.payload.end()}});
    const Request request{parsed.type, parsed.code, parsed.selector, parsed.payload};
    if (RefusedOutsideBracket(request)) {
        Record(TransferKind::ControlOut, TransferOutcome::BracketViolation, bytes);
        return ControlOutStatus::Accepted;
    }
    auto payload = Execute(request);
    if (payload) {
        QueueReply(request, std::move(*payload));
    }
    Record(TransferKind::ControlOut, payload ? TransferOutcome::Accepted : TransferOutcome::Ignored,
           bytes);
    return ControlOutStatus::Accepted;
}

bool UsbController::RefusedOutsideBracket(const Request& request) const {
    return strictMode_ && !inBootloader_ &&
           blocks_.Bytes(BlockId::ControllerMode)[0] != kModeConfiguration &&
           NeedsConfigurationMode(request.code, request.selector,
                                  request.type == yol::kCommandTypeSet);
}

ControlInResult UsbController::OnControlIn(std::size_t length) {
    std::lock_guard lock(mutex_);
    ControlInResult result;
    const std::size_t size = std::min(length, yol::kCommandPacketSize);
    if (preset_.family == ControllerFamily::Legacy || (pending_ && pending_->stall)) {
        result.status = ControlInStatus::Stall;
    } else if (!pending_) {
        result.status = ControlInStatus::Empty;
        result.bytes.assign(size, 0);
    } else if (clock_.NowUs() < pending_->readyAtUs) {
        result.status = ControlInStatus::NotReady;
        result.readyAtUs = pending_->readyAtUs;
    } else {
        const auto packet = AsBytes(pending_->packets[pending_->next++]);
        result.status = ControlInStatus::Reply;
        result.bytes.assign(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(size));
        if (pending_->next == pending_->packets.size()) {
            pending_.reset();
        }
    }
    Record(TransferKind::ControlIn, OutcomeOf(result.status), result.bytes);
    return result;
}

void UsbController::QueueReply(const Request& request, std::vector<std::uint8_t> payload) {
    if (request.type == yol::kCommandTypeGet && request.code == 0x30 && request.selector == 1 &&
        payload.size() >= 2) {
        Fault fault;
        if (TakeFault(FaultKind::DeviceConfigIds, request.code, &fault)) {
            payload[0] = fault.value;
            payload[1] = fault.value;
        }
    }
    Fault shorter;
    if (TakeFault(FaultKind::ShortReply, request.code, &shorter)) {
        const auto cut = static_cast<std::size_t>(std::max(0, shorter.bytes));
        payload.resize(payload.size() - std::min(payload.size(), cut));
    }
    Fault longer;
    if (TakeFault(FaultKind::LongReply, request.code, &longer)) {
        payload.resize(payload.size() + static_cast<std::size_t>(std::max(0, longer.bytes)), 0xA5);
    }
    if (!payload.empty() && TakeFault(FaultKind::WrongChunkIndex, request.code)) {
        payload[0] = static_cast<std::uint8_t>(payload[0] + 1);
    }
    payload.resize(std::min(payload.size(), kMaxReplyPackets * yol::kCommandPayloadMax));

    PendingReply reply;
    const auto type = static_cast<std::uint8_t>(0x10 | request.type);
    std::size_t offset = 0;
    do {
        const std::size_t chunk = std::min(payload.size() - offset, yol::kCommandPayloadMax);
        yol::CommandPacket packet;
        yol::BuildCommandPacket(type, request.code, request.selector,
                                std::span(payload).subspan(offset, chunk), packet);
        reply.packets.push_back(packet);
        offset += chunk;
    } while (offset < payload.size());

    ApplyReplyFaults(request, reply);
    pending_ = std::move(reply);
}

void UsbController::ApplyReplyFaults(const Request& request, PendingReply& reply) {
    const auto code = request.code;
    auto each = [&](auto&& change) {
        for (auto& packet : reply.packets) {
            change(packet);
        }
    };
    if (TakeFault(FaultKind::WrongCode, code)) {
        each([](yol::CommandPacket& p) {
            p.Code = static_cast<std::uint8_t>(p.Code + 1);
            Reseal(p);
        });
    }
    if (TakeFault(FaultKind::WrongSelector, code)) {
        each([](yol::CommandPacket& p) {
            p.Selector ^= 0x20;
            Reseal(p);
        });
    }
    if (TakeFault(FaultKind::BadTypeNibble, code)) {
        each([](yol::CommandPacket& p) {
            p.Type &= 0x0F;
            Reseal(p);
        });
    }
    if (TakeFault(FaultKind::BadChecksum, code)) {
        each([](yol::CommandPacket& p) {
            auto* bytes = reinterpret_cast<std::uint8_t*>(&p);
            bytes[4 + p.Length] = static_cast<std::uint8_t>(bytes[4 + p.Length] + 1);
        });
    }
    if (TakeFault(FaultKind::LengthPastReply, code)) {
        each([](yol::CommandPacket& p) { p.Length = 0xFF; });
    }
    if (TakeFault(FaultKind::ZeroLength, code)) {
        each([](yol::CommandPacket& p) { p.Length = 0; });
    }
    if (TakeFault(FaultKind::NoReply, code)) {
        reply.stall = true;
    }
    Fault late;
    if (TakeFault(FaultKind::LateReply, code, &late)) {
        reply.readyAtUs = clock_.NowUs() + late.delayUs;
    }
}

bool UsbController::TakeFault(FaultKind kind, std::optional<std::uint8_t> code, Fault* taken) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        const Fault& fault = it->fault;
        if (fault.kind != kind || (fault.code && code != fault.code)) {
            continue;
        }
        if (fault.nth > 0 && it->seen != fault.nth) {
            continue;
        }
        if (taken) {
            *taken = fault;
        }
        if (fault.count != kEveryTime && --it->fault.count <= 0) {
            faults_.erase(it);
        }
        return true;
    }
    return false;
}

void UsbController::CountForNthFaults(std::optional<std::uint8_t> commandCode, bool dataPipe) {
    for (auto& armed : faults_) {
        const Fault& fault = armed.fault;
        if (fault.nth <= 0 || IsDataPipeFault(fault.kind) != dataPipe) {
            continue;
        }
        if (dataPipe || !fault.code || fault.code == commandCode) {
            ++armed.seen;
        }
    }
}

void UsbController::DropSpentNthFaults(bool dataPipe) {
    std::erase_if(faults_, [dataPipe](const ArmedFault& armed) {
        return armed.fault.nth > 0 && IsDataPipeFault(armed.fault.kind) == dataPipe &&
               armed.seen >= armed.fault.nth;
    });
}

// --- Input pipe ------------------------------------------------------------------------------

void UsbController::PushDataTransfer(std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        QueueDataLocked({bytes.begin(), bytes.end()});
    }
    NotifyData();
}

void UsbController::QueueDataLocked(std::vector<std::uint8_t> bytes) {
    CountForNthFaults(std::nullopt, true);
    Fault fault;
    if (TakeFault(FaultKind::ShortFrame, std::nullopt, &fault)) {
        bytes.resize(bytes.size() - std::min(bytes.size(), static_cast<std::size_t>(fault.bytes)));
    }
    if (TakeFault(FaultKind::LongFrame, std::nullopt, &fault)) {
        bytes.resize(bytes.size() + static_cast<std::size_t>(std::max(0, fault.bytes)), 0);
    }
    DropSpentNthFaults(true);
    dataPipe_.push_back(std::move(bytes));
}

void UsbController::PushPointFrame(std::span<const PointContact> contacts) {
    {
        std::lock_guard lock(mutex_);
        const auto property = blocks_.Get<yol::ScreenProperty>(BlockId::ScreenProperty);
        const std::size_t records = std::clamp<std::size_t>(property.MaxPoints, 1, 10);
        const std::size_t used = std::min(records, contacts.size());
        const std::size_t payload = records * sizeof(yol::ContactRecord) + 1;

        std::vector<std::uint8_t> frame(std::max(yol::kCommandPacketSize, payload + 6), 0);
        const yol::PointFrameHead head{
            yol::PointFrameHead::kMarker, yol::PointFrameHead::kType, yol::PointFrameHead::kCode,
            static_cast<std::uint8_t>(payload + 1), yol::PointFrameHead::kSelector};
        std::memcpy(frame.data(), &head, sizeof head);
        for (std::size_t i = 0; i < records; ++i) {
            yol::ContactRecord record{};
            record.id = yol::ContactRecord::kEmptyId;
            if (i < used) {
                const auto& c = contacts[i];
                record = {c.id,
                          c.x,
                          c.y,
                          {},
                          c.size,
                          {},
                          static_cast<std::uint8_t>(c.touching ? yol::ContactRecord::kTouching : 0),
                          0};
            }
            std::memcpy(frame.data() + sizeof head + i * sizeof record, &record, sizeof record);
        }
        frame[sizeof head + records * sizeof(yol::ContactRecord)] = static_cast<std::uint8_t>(used);
        const std::size_t checksumAt = sizeof head + payload;
        frame[checksumAt] = yol::CommandChecksum(frame.data(), checksumAt);
        QueueDataLocked(std::move(frame));
    }
    NotifyData();
}

void UsbController::PushLegacyTouch(std::uint8_t status, std::uint16_t rawX, std::uint16_t rawY) {
    const yol::LegacyTouchPacket packet{yol::LegacyTouchPacket::kMarker, status, rawX, rawY};
    PushDataTransfer({reinterpret_cast<const std::uint8_t*>(&packet), sizeof packet});
}

std::optional<std::vector<std::uint8_t>> UsbController::TakeDataTransfer() {
    std::lock_guard lock(mutex_);
    if (dataPipe_.empty()) {
        return std::nullopt;
    }
    auto bytes = std::move(dataPipe_.front());
    dataPipe_.pop_front();
    Record(TransferKind::DataIn, TransferOutcome::Delivered, bytes);
    return bytes;
}

std::size_t UsbController::PendingDataTransfers() const {
    std::lock_guard lock(mutex_);
    return dataPipe_.size();
}

void UsbController::SetDataListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    dataListener_ = std::move(listener);
}

void UsbController::SetRestartListener(std::function<void(RestartKind)> listener) {
    std::lock_guard lock(mutex_);
    restartListener_ = std::move(listener);
}

void UsbController::SetDownloadKeyTable(std::span<const std::uint8_t, kDownloadKeyBytes> table) {
    // RC4: the key schedule over the whole table, then one block of keystream.
    std::array<std::uint8_t, 256> state{};
    for (std::size_t i = 0; i < state.size(); ++i) {
        state[i] = static_cast<std::uint8_t>(i);
    }
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < state.size(); ++i) {
        j = static_cast<std::uint8_t>(j + state[i] + table[i]);
        std::swap(state[i], state[j]);
    }
    std::vector<std::uint8_t> keystream(kDownloadCipherBlock);
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (auto& byte : keystream) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + state[a]);
        std::swap(state[a], state[b]);
        byte = state[static_cast<std::uint8_t>(state[a] + state[b])];
    }
    std::lock_guard lock(mutex_);
    downloadKeystream_ = std::move(keystream);
}

std::vector<std::uint8_t> UsbController::BlockImage() const {
    std::lock_guard lock(mutex_);
    return blockImage_;
}

void UsbController::SetFirmwareArea(std::optional<std::uint8_t> area) {
    std::lock_guard lock(mutex_);
    firmwareArea_ = area;
}

void UsbController::NotifyData() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = dataListener_;
    }
    if (listener) {
        listener();
    }
}

// --- State -------------------------------------------------------------------------------------

std::vector<std::uint8_t> UsbController::BlockBytes(BlockId id) const {
    std::lock_guard lock(mutex_);
    const auto bytes = blocks_.Bytes(id);
    return {bytes.begin(), bytes.end()};
}

yol::ScreenProperty UsbController::ScreenProperty() const {
    return Block<yol::ScreenProperty>(BlockId::ScreenProperty);
}

std::uint8_t UsbController::ControllerMode() const {
    std::lock_guard lock(mutex_);
    return blocks_.Bytes(BlockId::ControllerMode)[0];
}

std::uint8_t UsbController::WorkMode() const {
    std::lock_guard lock(mutex_);
    return blocks_.Bytes(BlockId::WorkMode)[0];
}

std::uint8_t UsbController::ScanDataType() const {
    std::lock_guard lock(mutex_);
    return blocks_.Bytes(BlockId::ScanMode)[5];
}

bool UsbController::BootAreaOpen() const {
    std::lock_guard lock(mutex_);
    return bootAreaOpen_;
}

bool UsbController::InBootloader() const {
    std::lock_guard lock(mutex_);
    return inBootloader_;
}

int UsbController::ScreenResets() const {
    std::lock_guard lock(mutex_);
    return screenResets_;
}

int UsbController::LinearUpgrades() const {
    std::lock_guard lock(mutex_);
    return linearUpgrades_;
}

std::vector<std::uint8_t> UsbController::Flash() const {
    std::lock_guard lock(mutex_);
    if (flash_.empty()) {
        return std::vector<std::uint8_t>(FlashPageSize() * FlashPageCount(), 0xFF);
    }
    return flash_;
}

std::vector<std::uint8_t> UsbController::FlashArrayBytes(FlashArrayId id) const {
    std::lock_guard lock(mutex_);
    return flashArrays_.Bytes(id);
}

std::uint32_t UsbController::DownloadedLength() const {
    std::lock_guard lock(mutex_);
    return downloadedLength_;
}

void UsbController::SetSensorMask(std::vector<std::uint8_t> mask) {
    std::lock_guard lock(mutex_);
    sensorMask_ = std::move(mask);
    sensorMaskCursor_ = 0;
}

void UsbController::SetSpindleThreshold(std::vector<std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    spindleThreshold_ = std::move(data);
}

void UsbController::SetScreenStatus(std::uint32_t status) {
    std::lock_guard lock(mutex_);
    screenStatus_ = status;
}

void UsbController::InjectFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    if (fault.count == 0) {
        return;
    }
    faults_.push_back({fault});
}

void UsbController::SetStrictConfigurationMode(bool on) {
    std::lock_guard lock(mutex_);
    strictMode_ = on;
}

bool UsbController::StrictConfigurationMode() const {
    std::lock_guard lock(mutex_);
    return strictMode_;
}

void UsbController::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// --- Log ---------------------------------------------------------------------------------------

void UsbController::Record(TransferKind kind, TransferOutcome outcome,
                           std::span<const std::uint8_t> bytes) {
    if (logLimit_ != 0 && log_.size() >= logLimit_)
        log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(log_.size() / 2));
    log_.push_back({clock_.NowUs(), kind, outcome, {bytes.begin(), bytes.end()}});
}

std::vector<TransferRecord> UsbController::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<ReceivedCommand> UsbController::BracketViolations() const {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedCommand> violations;
    for (const auto& record : log_) {
        if (record.outcome != TransferOutcome::BracketViolation) {
            continue;
        }
        const yol::ParsedCommand parsed = yol::ParseCommandPacket(record.bytes);
        violations.push_back({record.timeUs,
                              parsed.type,
                              parsed.code,
                              parsed.selector,
                              {parsed.payload.begin(), parsed.payload.end()}});
    }
    return violations;
}

std::vector<ReceivedCommand> UsbController::ReceivedCommands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void UsbController::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
    commands_.clear();
}

void UsbController::SetLogLimit(std::size_t records) {
    std::lock_guard lock(mutex_);
    logLimit_ = records;
}

}  // namespace sim
