#include "memory_controller/memory_controller.h"

#include <algorithm>
#include <cstring>

#include "yol/command_packet.h"
#include "yol/device_config.h"
#include "yol/driver_config.h"
#include "yol/screen_property.h"

namespace sim {
namespace {

constexpr std::uint8_t kReportId = 0x52;
constexpr char kSignature[5] = {'B', '7', '3', '0', '0'};
constexpr std::uint8_t kOpRead = 0xC0;
constexpr std::uint8_t kOpWrite = 0xC1;
constexpr std::uint8_t kDataMax = 52;
constexpr std::uint8_t kReplyTypeGet = 0x12;
constexpr std::uint8_t kReplyTypeSet = 0x11;

// Where the controller keeps each block: the codes that read and write it.
struct MemorySlot {
    std::uint8_t page;
    std::uint8_t offset;
    std::uint8_t readCode;
    std::uint8_t writeCode;  // 0: read only
};

constexpr MemorySlot kSlots[] = {
    {0, 0, 0x30, 0x31},  {0, 64, 0x30, 0x31},  {0, 192, 0x07, 0},    {1, 0, 0x0C, 0x0D},
    {1, 64, 0x0E, 0x0F}, {1, 128, 0x14, 0x15}, {1, 192, 0x17, 0x16}, {2, 0, 0x18, 0x19},
    {2, 64, 0x1C, 0x1D}, {2, 128, 0x1E, 0x1F}, {2, 192, 0x29, 0x2A}, {3, 0, 0x2B, 0x2C},
    {3, 64, 0x2D, 0x2E}, {3, 128, 0x32, 0},    {3, 192, 0x34, 0x35}, {4, 0, 0x36, 0x37},
    {4, 64, 0x38, 0x39}, {4, 128, 0x3A, 0},    {5, 0, 0x4C, 0x4D},
};

std::uint8_t CodeAt(std::uint8_t op, std::uint8_t page, std::uint8_t offset) {
    for (const auto& slot : kSlots) {
        if (slot.page == page && slot.offset == offset) {
            const std::uint8_t code = op == kOpRead ? slot.readCode : slot.writeCode;
            return code != 0 ? code : op;
        }
    }
    return op;
}

}  // namespace

MemoryController::MemoryController(MemoryControllerIdentity identity) : identity_(identity) {
    yol::ScreenProperty screen{};
    screen.SetOrigins(1, 1);
    screen.Width = 1210;
    screen.Height = 680;
    screen.HorizontalLight = 240;
    screen.VerticalLight = 136;
    screen.MaxPoints = 10;
    yol::DeviceConfig device{};
    device.DefaultTouchArea = {0, 0, 1210, 680};
    const yol::DriverConfig settings = yol::DefaultDriverConfig();
    constexpr std::uint8_t kFirmwareVersion[4] = {0x05, 0x02, 0x10, 0x00};

    auto place = [this](std::size_t page, std::size_t offset, const void* data, std::size_t n) {
        std::memcpy(pages_[page].data() + offset, data, std::min<std::size_t>(n, 64));
    };
    place(0, 0, &screen, sizeof screen);
    place(0, 64, &device, sizeof device);
    place(3, 128, kFirmwareVersion, sizeof kFirmwareVersion);
    place(5, 0, &settings, sizeof settings);
}

std::optional<MemoryController::Request> MemoryController::ParseRequest(
    std::span<const std::uint8_t> report) {
    if (report.size() < 12 || report[0] != kReportId ||
        !std::equal(std::begin(kSignature), std::end(kSignature), report.begin() + 1)) {
        return std::nullopt;
    }
    const Request request{report[6], report[7], report[8], report[9]};
    if (request.length > kDataMax || report[10] != request.length + 1 ||
        report.size() < std::size_t{12} + request.length ||
        yol::CommandChecksum(report.data(), 11 + request.length) != report[11 + request.length]) {
        return std::nullopt;
    }
    return request;
}

bool MemoryController::OnSetFeature(std::span<const std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    MemoryTransfer record{
        MemoryTransferKind::SetFeature, false, {report.begin(), report.end()}, {}};
    const auto request = ParseRequest(report);
    bool accepted = false;
    if (request && request->op == kOpWrite) {
        if (request->page < kMemoryPages &&
            std::size_t{request->offset} + request->length <= kMemoryPageBytes) {
            std::copy_n(report.begin() + 11, request->length,
                        pages_[request->page].begin() + request->offset);
            pendingAck_ = CodeAt(kOpWrite, request->page, request->offset);
            accepted = true;
        }
    } else if (request && request->op != kOpRead && request->op != 0) {
        // A command outside the memory (download and the like): acknowledged, nothing stored.
        pendingAck_ = request->op;
        accepted = true;
    }
    record.accepted = accepted;
    log_.push_back(std::move(record));
    return accepted;
}

bool MemoryController::OnGetFeature(std::span<std::uint8_t> report) {
    std::lock_guard lock(mutex_);
    MemoryTransfer record{
        MemoryTransferKind::GetFeature, false, {report.begin(), report.end()}, {}};
    const auto request = ParseRequest(report);
    bool answered = false;
    if (request && !TakeFaultLocked(MemoryFault::Silent)) {
        answered = AnswerLocked(*request, report);
    }
    record.accepted = answered;
    record.reply.assign(report.begin(), report.end());
    log_.push_back(std::move(record));
    return answered;
}

bool MemoryController::AnswerLocked(const Request& request, std::span<std::uint8_t> report) {
    if (request.op == kOpRead) {
        if (request.page >= kMemoryPages ||
            std::size_t{request.offset} + request.length > kMemoryPageBytes) {
            return false;
        }
        std::fill(report.begin() + 6, report.end(), std::uint8_t{0});
        report[6] = CodeAt(kOpRead, request.page, request.offset);
        report[7] = kReplyTypeGet;
        report[8] = request.offset;
        report[9] = request.page;
        report[10] = static_cast<std::uint8_t>(request.length + 1);
        std::copy_n(pages_[request.page].begin() + request.offset, request.length,
                    report.begin() + 11);
        FinishReplyLocked(report);
        return true;
    }
    if (request.op == 0 && request.length == 0) {
        // The acknowledgement poll: a cleared frame asks how the last write went.
        if (!pendingAck_) {
            return true;  // nothing to acknowledge: the frame goes back as it came
        }
        std::fill(report.begin() + 6, report.end(), std::uint8_t{0});
        report[6] = *pendingAck_;
        report[7] = kReplyTypeSet;
        report[10] = 1;
        pendingAck_.reset();
        FinishReplyLocked(report);
        return true;
    }
    // Any other get: a reply without data, carrying the code asked for.
    std::fill(report.begin() + 6, report.end(), std::uint8_t{0});
    report[6] = request.op;
    report[7] = kReplyTypeGet;
    report[10] = 1;
    FinishReplyLocked(report);
    return true;
}

void MemoryController::FinishReplyLocked(std::span<std::uint8_t> report) {
    if (TakeFaultLocked(MemoryFault::ZeroLength)) {
        report[10] = 0;
        return;
    }
    const std::size_t at = 10u + report[10];
    report[at] = yol::CommandChecksum(report.data(), at);
    if (TakeFaultLocked(MemoryFault::BadChecksum)) {
        report[at] = static_cast<std::uint8_t>(report[at] + 1);
    }
}

bool MemoryController::TakeFaultLocked(MemoryFault fault) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->first != fault) {
            continue;
        }
        if (it->second > 0 && --it->second == 0) {
            faults_.erase(it);
        }
        return true;
    }
    return false;
}

std::vector<std::uint8_t> MemoryController::Read(std::size_t page, std::size_t offset,
                                                 std::size_t length) const {
    std::lock_guard lock(mutex_);
    if (page >= kMemoryPages || offset > kMemoryPageBytes || length > kMemoryPageBytes - offset) {
        return {};
    }
    return {pages_[page].begin() + offset, pages_[page].begin() + offset + length};
}

void MemoryController::Write(std::size_t page, std::size_t offset,
                             std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (page >= kMemoryPages || offset > kMemoryPageBytes ||
        bytes.size() > kMemoryPageBytes - offset) {
        return;
    }
    std::copy(bytes.begin(), bytes.end(), pages_[page].begin() + offset);
}

void MemoryController::InjectFault(MemoryFault fault, int count) {
    std::lock_guard lock(mutex_);
    faults_.emplace_back(fault, count < 0 ? -1 : count);
}

void MemoryController::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<MemoryTransfer> MemoryController::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void MemoryController::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

}  // namespace sim
