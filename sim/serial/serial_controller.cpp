#include "serial/serial_controller.h"

#include <algorithm>
#include <cstring>

#include "platform/core/machine.h"
#include "player/clocked_player.h"
#include "player/legacy_packet_player.h"
#include "player/point_frame_player.h"
#include "yol/alt_frame.h"
#include "yol/command_packet.h"
#include "yol/point_frame.h"
#include "yol/product_ids.h"
#include "yol/screen_property.h"

namespace sim {

namespace {

constexpr std::size_t kHeadBytes = 5;
constexpr std::size_t kFrameBytes = 64;
constexpr std::size_t kRecordsPerFrame = 3;
constexpr std::uint8_t kSerialMaxPoints = 4;
constexpr std::uint8_t kIdentityCode = 0x03;
constexpr std::uint16_t kIdentityVendor = 0x7C19;
constexpr std::uint16_t kIdentityProduct = yol::kSerialProductId;
// Bytes that start no frame of either controller.
constexpr std::uint8_t kJunk[] = {0x00, 0x13, 0x7F, 0x10, 0xFE};

void SealCommandFrame(std::vector<std::uint8_t>& frame) {
    frame.back() = yol::CommandChecksum(frame.data(), frame.size() - 1);
}

// A point frame of three records (empty ones marked 0xFF) and the count byte.
std::vector<std::uint8_t> PointFrame(std::span<const PointContact> contacts, std::uint8_t count,
                                     bool shortFrame) {
    const std::size_t records = shortFrame ? 1 : kRecordsPerFrame;
    const std::size_t payload = records * sizeof(yol::ContactRecord) + 1;
    std::vector<std::uint8_t> frame(kHeadBytes + payload + 1, 0);
    frame[0] = yol::PointFrameHead::kMarker;
    frame[1] = yol::PointFrameHead::kType;
    frame[2] = yol::PointFrameHead::kCode;
    frame[3] = static_cast<std::uint8_t>(payload + 1);
    frame[4] = yol::PointFrameHead::kSelector;
    for (std::size_t i = 0; i < records; ++i) {
        yol::ContactRecord record{};
        record.id = yol::ContactRecord::kEmptyId;
        if (i < contacts.size()) {
            const PointContact& c = contacts[i];
            record.id = c.id;
            record.x = c.x;
            record.y = c.y;
            record.size = c.size;
            record.status = c.touching ? yol::ContactRecord::kTouching : 0;
        }
        std::memcpy(frame.data() + kHeadBytes + i * sizeof record, &record, sizeof record);
    }
    frame[kHeadBytes + records * sizeof(yol::ContactRecord)] = count;
    SealCommandFrame(frame);
    return frame;
}

// The point frames of one scan: one, or two for four contacts (the first counts them all, the
// second carries the rest).
std::vector<std::vector<std::uint8_t>> PointFrames(std::span<const PointContact> contacts,
                                                   bool shortFrame) {
    const auto count = static_cast<std::uint8_t>(contacts.size());
    if (contacts.size() <= kRecordsPerFrame)
        return {PointFrame(contacts, count, shortFrame)};
    return {PointFrame(contacts.first(kRecordsPerFrame), count, shortFrame),
            PointFrame(contacts.subspan(kRecordsPerFrame), 1, shortFrame)};
}

}  // namespace

std::vector<std::uint8_t> SerialTouchFrames(std::span<const PointContact> contacts) {
    std::vector<std::uint8_t> bytes;
    for (const auto& frame : PointFrames(contacts, false))
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

namespace {

std::vector<std::uint8_t> AltTouchFrame(std::uint8_t status, std::uint16_t x, std::uint16_t y) {
    const auto frame =
        yol::MakeAltFrame(yol::AltFrame::kTouch,
                          {status, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8),
                           static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(y >> 8), 0, 0});
    return {frame.begin(), frame.end()};
}

}  // namespace

SerialController::SerialController(platform::Machine& machine,
                                   std::shared_ptr<platform::serial::SerialEndpoint> line,
                                   SerialControllerKind kind)
    : machine_(machine),
      line_(std::move(line)),
      kind_(kind),
      clock_(machine.Clock()),
      commands_(kind == SerialControllerKind::Standard ? ControllerFamily::PointFrame
                                                       : ControllerFamily::Legacy,
                clock_),
      wake_(machine.Clock(), platform::EventType::AutoReset) {
    auto screen = commands_.Block<yol::ScreenProperty>(BlockId::ScreenProperty);
    screen.MaxPoints = kSerialMaxPoints;
    commands_.SetBlock(BlockId::ScreenProperty, screen);
    commands_.SetDataListener([this] { DrainPointFrames(); });
    line_->SetReceiver([this](std::span<const std::uint8_t> bytes) { OnBytes(bytes); });
    thread_ = platform::Thread(machine_, "serial controller", [this] { Run(); });
}

SerialController::~SerialController() {
    player_.reset();
    line_->SetReceiver(nullptr);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.Set();
    thread_.Join();
}

void SerialController::Play(player::TouchScript script) {
    player_.reset();
    std::unique_ptr<player::ScenePlayer> scene;
    if (kind_ == SerialControllerKind::Standard)
        scene = std::make_unique<player::PointFramePlayer>(std::move(script));
    else
        scene = std::make_unique<player::LegacyPacketPlayer>(std::move(script));
    player_ = std::make_unique<player::ClockedPlayer>(machine_, commands_, std::move(scene));
}

void SerialController::JoinPlay() {
    if (player_ != nullptr)
        player_->Join();
}

void SerialController::SendContacts(std::span<const PointContact> contacts) {
    if (kind_ == SerialControllerKind::Alternate) {
        if (!contacts.empty())
            SendAltTouch(contacts[0].touching ? 0x81 : 0x80,
                         static_cast<std::uint16_t>(contacts[0].x >> 3),
                         static_cast<std::uint16_t>(contacts[0].y >> 3));
        return;
    }
    const bool shortFrame = TakeFault(SerialFaultKind::ShortTouchFrame, std::nullopt, nullptr);
    for (std::vector<std::uint8_t>& frame : PointFrames(contacts, shortFrame))
        SendTouchFrame(std::move(frame));
}

void SerialController::SendTouchFrame(std::vector<std::uint8_t> frame) {
    if (TakeFault(SerialFaultKind::BadTouchChecksum, std::nullopt, nullptr))
        frame.back() = static_cast<std::uint8_t>(frame.back() + 1);
    SendFrame(std::move(frame), 0);
}

void SerialController::SendAltTouch(std::uint8_t status, std::uint16_t rawX, std::uint16_t rawY) {
    SendTouchFrame(AltTouchFrame(status, rawX, rawY));
}

void SerialController::SendRaw(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    line_->Send(bytes);
}

void SerialController::InjectFault(const SerialFault& fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void SerialController::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<std::vector<std::uint8_t>> SerialController::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::uint8_t> SerialController::ReceivedCodes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> codes;
    for (const auto& frame : received_)
        codes.push_back(kind_ == SerialControllerKind::Standard ? frame[2] : frame[1]);
    return codes;
}

void SerialController::ClearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

bool SerialController::AltStarted() const {
    std::lock_guard lock(mutex_);
    return altStartStep_ >= 2;
}

bool SerialController::TakeFault(SerialFaultKind kind, std::optional<std::uint8_t> code,
                                 SerialFault* out) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->kind != kind || (it->code && code && *it->code != *code) || (it->code && !code))
            continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        if (out != nullptr)
            *out = *it;
        if (it->count > 0 && --it->count == 0)
            faults_.erase(it);
        return true;
    }
    return false;
}

void SerialController::OnBytes(std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
    }
    wake_.Set();
}

void SerialController::Run() {
    for (;;) {
        std::int64_t deadline = platform::kNoDeadline;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
            for (const Timed& t : timed_)
                deadline = std::min(deadline, t.dueUs);
        }
        platform::Waitable* objects[] = {&wake_};
        machine_.Clock().WaitUntil(objects, deadline);
        std::deque<std::uint8_t> bytes;
        std::vector<Timed> due;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
            bytes.swap(inbox_);
            const std::int64_t now = machine_.Clock().NowUs();
            auto split = std::stable_partition(timed_.begin(), timed_.end(),
                                               [now](const Timed& t) { return t.dueUs > now; });
            due.assign(std::make_move_iterator(split), std::make_move_iterator(timed_.end()));
            timed_.erase(split, timed_.end());
        }
        for (std::uint8_t b : bytes)
            TakeByte(b);
        for (Timed& t : due) {
            std::lock_guard lock(mutex_);
            line_->Send(t.bytes);
        }
    }
}

void SerialController::TakeByte(std::uint8_t byte) {
    const bool standard = kind_ == SerialControllerKind::Standard;
    if (framing_.empty()) {
        if (byte == (standard ? yol::kCommandReportId : yol::AltFrame::kMarker))
            framing_.push_back(byte);
        return;
    }
    framing_.push_back(byte);
    std::size_t whole = yol::kAltFrameSize;
    if (standard) {
        if (framing_.size() < 4)
            return;
        whole = std::size_t{framing_[3]} + kHeadBytes;
        if (whole > kFrameBytes) {
            framing_.clear();
            return;
        }
    }
    if (framing_.size() < whole)
        return;
    std::vector<std::uint8_t> frame;
    frame.swap(framing_);
    if (standard) {
        if (frame.back() == yol::CommandChecksum(frame.data(), frame.size() - 1))
            OnStandardFrame(frame);
    } else if (frame.back() == yol::AltFrameChecksum(frame.data(), frame.size() - 1)) {
        OnAltFrame(frame);
    }
}

void SerialController::OnStandardFrame(const std::vector<std::uint8_t>& frame) {
    {
        std::lock_guard lock(mutex_);
        received_.push_back(frame);
    }
    const std::uint8_t code = frame[2];
    if (code == kIdentityCode && frame[1] == yol::kCommandTypeGet) {
        std::vector<std::uint8_t> reply = {0xAA,
                                           0x12,
                                           kIdentityCode,
                                           5,
                                           frame[4],
                                           static_cast<std::uint8_t>(kIdentityVendor),
                                           static_cast<std::uint8_t>(kIdentityVendor >> 8),
                                           static_cast<std::uint8_t>(kIdentityProduct),
                                           static_cast<std::uint8_t>(kIdentityProduct >> 8),
                                           0};
        SealCommandFrame(reply);
        Reply(std::move(reply), code);
        return;
    }
    commands_.OnControlOut(frame);
    const ControlInResult answer = commands_.OnControlIn(kFrameBytes);
    if (answer.status != ControlInStatus::Reply || answer.bytes.size() < kHeadBytes)
        return;
    const std::size_t length = std::min(std::size_t{answer.bytes[3]} + kHeadBytes, kFrameBytes);
    Reply({answer.bytes.begin(), answer.bytes.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(length, answer.bytes.size()))},
          code);
}

void SerialController::OnAltFrame(const std::vector<std::uint8_t>& frame) {
    {
        std::lock_guard lock(mutex_);
        received_.push_back(frame);
        if (frame[1] == 'o')
            altStartStep_ = std::max(altStartStep_, 1);
        else if (frame[1] == 'O' && altStartStep_ >= 1 &&
                 std::equal(yol::kAltStartText.begin(), yol::kAltStartText.end(),
                            frame.begin() + 2))
            altStartStep_ = 2;
    }
    if (frame[1] == 'v' && frame[2] == 'v') {
        const auto reply =
            yol::MakeAltFrame(yol::AltFrame::kVersion,
                              {'v', static_cast<std::uint8_t>(kAltControllerVersion),
                               static_cast<std::uint8_t>(kAltControllerVersion >> 8), 0, 0, 0, 0});
        Reply({reply.begin(), reply.end()}, frame[1]);
    }
}

void SerialController::Reply(std::vector<std::uint8_t> frame, std::uint8_t code) {
    const bool standard = kind_ == SerialControllerKind::Standard;
    if (standard && TakeFault(SerialFaultKind::WrongSelector, code, nullptr)) {
        frame[4] = static_cast<std::uint8_t>(frame[4] + 1);
        SealCommandFrame(frame);
    }
    if (standard && TakeFault(SerialFaultKind::WrongCode, code, nullptr)) {
        frame[2] = static_cast<std::uint8_t>(frame[2] + 1);
        SealCommandFrame(frame);
    }
    if (standard && TakeFault(SerialFaultKind::Length60, code, nullptr))
        frame[3] = 60;
    if (TakeFault(SerialFaultKind::BadChecksum, code, nullptr))
        frame.back() = static_cast<std::uint8_t>(frame.back() + 1);
    SerialFault late;
    const std::int64_t delay =
        TakeFault(SerialFaultKind::LateReply, code, &late) ? late.delayUs : 0;
    SerialFault duplicate;
    if (TakeFault(SerialFaultKind::DuplicateReply, code, &duplicate))
        SendFrame(frame, delay + duplicate.delayUs);
    SendFrame(std::move(frame), delay);
}

void SerialController::SendFrame(std::vector<std::uint8_t> frame, std::int64_t delayUs) {
    if (TakeFault(SerialFaultKind::Silence, std::nullopt, nullptr))
        return;
    if (TakeFault(SerialFaultKind::JunkBetweenFrames, std::nullopt, nullptr))
        frame.insert(frame.begin(), std::begin(kJunk), std::end(kJunk));
    std::lock_guard lock(mutex_);
    if (delayUs > 0) {
        timed_.push_back(Timed{machine_.Clock().NowUs() + delayUs, std::move(frame)});
        wake_.Set();
        return;
    }
    line_->Send(frame);
}

void SerialController::DrainPointFrames() {
    while (std::optional<std::vector<std::uint8_t>> transfer = commands_.TakeDataTransfer()) {
        const std::vector<std::uint8_t>& t = *transfer;
        if (kind_ == SerialControllerKind::Alternate) {
            yol::LegacyTouchPacket packet;
            if (t.size() < sizeof packet || t[0] != yol::LegacyTouchPacket::kMarker)
                continue;
            std::memcpy(&packet, t.data(), sizeof packet);
            SendAltTouch(packet.status, packet.x, packet.y);
            continue;
        }
        if (t.size() < kHeadBytes || t[2] != yol::PointFrameHead::kCode)
            continue;
        std::vector<PointContact> contacts;
        for (std::size_t at = kHeadBytes; at + sizeof(yol::ContactRecord) < t.size();
             at += sizeof(yol::ContactRecord)) {
            yol::ContactRecord record;
            std::memcpy(&record, t.data() + at, sizeof record);
            if (record.IsEmpty())
                break;
            contacts.push_back({record.id, record.x, record.y, record.size,
                                record.status == yol::ContactRecord::kTouching});
            if (contacts.size() == kSerialMaxPoints)
                break;
        }
        if (!contacts.empty())
            SendContacts(contacts);
    }
}

}  // namespace sim
