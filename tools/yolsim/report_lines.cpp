/*
 * Turns one raw input report into its JSON line by the report id in byte 0, reading fixed byte
 * places for touch, mouse and key reports. A touch report also yields how many reports its frame
 * has, taken from its count byte. The printer uses that number to group a frame's reports into one
 * text line.
 */
#include "report_lines.h"

#include <cstring>

#include "yol/point_frame.h"

namespace yolsim {
namespace {

constexpr std::uint8_t kTouchReportId = 0x30;
constexpr std::uint8_t kMouseReportId = 0x10;
constexpr std::uint8_t kKeyReportId = 0x40;
constexpr std::size_t kTouchReportBytes = 12;
constexpr std::size_t kMouseReportBytes = 6;
constexpr std::size_t kKeyReportBytes = 3;
// Product 0x81's touch report: three contact records from byte 6, the contact count at byte 45.
constexpr std::size_t kThreeContactReportBytes = 47;
constexpr std::size_t kContactRecordsAt = 6;
constexpr std::size_t kContactCountAt = 45;

// A little-endian 16-bit value: bytes 0x34 then 0x12 give 0x1234, which is 4660.
unsigned Word(std::span<const std::uint8_t> r, std::size_t at) {
    return static_cast<unsigned>(r[at] | r[at + 1] << 8);
}

// The three-contact report reads as its first contact that is not empty (the firmware's finger).
void ThreeContactLine(std::span<const std::uint8_t> r, nlohmann::ordered_json& line) {
    yol::ContactRecord contact{};
    // The loop stops at the first record that is not empty; when all three are empty, the line
    // shows the third. A record has one size, which is written as both w and h.
    for (std::size_t i = 0; i < 3; ++i) {
        std::memcpy(&contact, r.data() + kContactRecordsAt + i * sizeof contact, sizeof contact);
        if (!contact.IsEmpty())
            break;
    }
    line["report"] = "touch";
    line["contact"] = contact.id;
    line["tip"] = contact.status == yol::ContactRecord::kTouching ? 1 : 0;
    line["x"] = static_cast<std::uint16_t>(contact.x);
    line["y"] = static_cast<std::uint16_t>(contact.y);
    line["w"] = static_cast<std::uint16_t>(contact.size);
    line["h"] = static_cast<std::uint16_t>(contact.size);
    line["count"] = r[kContactCountAt];
}

}  // namespace

std::optional<ReportLine> FormatReport(std::uint64_t tMs, const std::string& device,
                                       std::span<const std::uint8_t> r) {
    if (r.empty())
        return std::nullopt;
    nlohmann::ordered_json line;
    line["t_ms"] = tMs;
    line["device"] = device;
    switch (r[0]) {
        case kTouchReportId:
            if (r.size() < kTouchReportBytes)
                return std::nullopt;
            // Reports shorter than 12 bytes are dropped. Exactly 47 bytes takes the three-contact
            // layout, and any other length of 12 or more takes the one-contact layout below.
            if (r.size() == kThreeContactReportBytes) {
                ThreeContactLine(r, line);
                return ReportLine{ReportKind::Touch, std::move(line), 1};  // a frame in one
            }
            line["report"] = "touch";
            line["contact"] = r[2];
            // Bit 0 of byte 1 is the tip, and x, y, w and h are words starting at byte 3.
            line["tip"] = r[1] & 1;
            line["x"] = Word(r, 3);
            line["y"] = Word(r, 5);
            line["w"] = Word(r, 7);
            line["h"] = Word(r, 9);
            line["count"] = r[11];
            // A nonzero count byte opens a frame of that many reports, and 0 marks a report that
            // continues one.
            return ReportLine{ReportKind::Touch, std::move(line), r[11]};
        case kMouseReportId:
            if (r.size() < kMouseReportBytes)
                return std::nullopt;
            line["report"] = "mouse";
            // Bit 0 is the left button and bit 1 the right.
            line["left"] = r[1] & 1;
            line["right"] = (r[1] >> 1) & 1;
            line["x"] = Word(r, 2);
            line["y"] = Word(r, 4);
            return ReportLine{ReportKind::Mouse, std::move(line)};
        case kKeyReportId:
            if (r.size() < kKeyReportBytes)
                return std::nullopt;
            line["report"] = "key";
            line["layout"] = r[1];
            line["key"] = r[2];
            return ReportLine{ReportKind::Key, std::move(line)};
        default:
            return std::nullopt;
    }
}

}  // namespace yolsim
