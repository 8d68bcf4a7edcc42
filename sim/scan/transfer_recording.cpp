#include "scan/transfer_recording.h"

#include <charconv>
#include <limits>

#include "yol/text_reading.h"

namespace sim::scan {

namespace {

// Parses one non-comment line; an empty string means success.
std::string ParseLine(std::string_view line, RecordedTransfer& out) {
    const std::size_t space = line.find_first_of(" \t");
    if (space == std::string_view::npos) {
        return "expected a time and the transfer's bytes";
    }
    const std::string_view time = line.substr(0, space);
    const std::string_view hex = yol::TrimBlanks(line.substr(space + 1));
    auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), out.timeMs);
    if (ec != std::errc() || end != time.data() + time.size()) {
        return "bad time \"" + std::string(time) + "\"";
    }
    if (hex.empty() || hex.size() % 2 != 0) {
        return "the bytes need an even, non-zero number of hex digits";
    }
    if (hex.size() / 2 > kMaxRecordedTransferBytes) {
        return "transfer longer than " + std::to_string(kMaxRecordedTransferBytes) + " bytes";
    }
    out.bytes.clear();
    out.bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = yol::HexDigitValue(hex[i]);
        const int low = yol::HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return "bad hex digit in the transfer's bytes";
        }
        out.bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return {};
}

}  // namespace

std::string FormatRecording(std::span<const RecordedTransfer> transfers) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const RecordedTransfer& t : transfers) {
        text += std::to_string(t.timeMs);
        text += ' ';
        for (std::uint8_t b : t.bytes) {
            text += kDigits[b >> 4];
            text += kDigits[b & 0x0F];
        }
        text += '\n';
    }
    return text;
}

RecordingParse ParseRecording(std::string_view text) {
    RecordingParse result;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        const std::string_view raw = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        const std::string_view line = yol::TrimBlanks(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        RecordedTransfer transfer;
        std::string error = ParseLine(line, transfer);
        if (error.empty() && !result.transfers.empty() &&
            transfer.timeMs < result.transfers.back().timeMs) {
            error = "time earlier than the line before";
        }
        if (!error.empty()) {
            result.transfers.clear();
            result.error = "line " + std::to_string(lineNumber) + ": " + error;
            return result;
        }
        result.transfers.push_back(std::move(transfer));
    }
    result.ok = true;
    return result;
}

std::vector<RecordedTransfer> RecordScene(const ScanGeometry& geometry, const Scene& scene,
                                          std::uint32_t startMs, std::uint32_t endMs,
                                          std::uint32_t periodMs) {
    std::vector<RecordedTransfer> transfers;
    if (periodMs == 0) {
        return transfers;
    }
    for (std::uint64_t t = startMs; t < endMs; t += periodMs) {
        const auto time = static_cast<std::uint32_t>(t);
        transfers.push_back(RecordedTransfer{time, ScanFrameAt(geometry, scene, time)});
    }
    return transfers;
}

}  // namespace sim::scan
