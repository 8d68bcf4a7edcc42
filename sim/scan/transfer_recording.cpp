#include "scan/transfer_recording.h"

#include <charconv>
#include <limits>
#include <sstream>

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
        return "bad time \"" + yol::EscapedForDisplay(time) + "\"";
    }
    if (out.timeMs > kMaxRecordedTimeMs) {
        return "time " + std::to_string(out.timeMs) + " ms is past the " +
               std::to_string(kMaxRecordedTimeMs) + " ms (24 hours) a recording may last";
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

// A line holds a time, a blank and the hex of the longest transfer, with room for blanks.
constexpr std::size_t kMaxLineChars = 2 * kMaxRecordedTransferBytes + 64;

RecordingReader::RecordingReader(std::istream& in) : in_(in), line_(kMaxLineChars + 2) {}

bool RecordingReader::Fail(const std::string& what) {
    error_ = "line " + std::to_string(lineNumber_) + ": " + what;
    return false;
}

bool RecordingReader::Next(RecordedTransfer& out) {
    if (!error_.empty()) {
        return false;
    }
    while (in_) {
        in_.getline(line_.data(), static_cast<std::streamsize>(line_.size()));
        const std::size_t got = static_cast<std::size_t>(in_.gcount());
        if (got == 0 && in_.eof()) {
            return false;
        }
        ++lineNumber_;
        if (in_.fail() && !in_.eof()) {
            return Fail("longer than " + std::to_string(kMaxLineChars) + " characters");
        }
        // gcount counts the newline getline took away.
        const std::size_t length = got > 0 && !in_.eof() ? got - 1 : got;
        const std::string_view line = yol::TrimBlanks({line_.data(), length});
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::string error = ParseLine(line, out);
        if (error.empty() && out.timeMs < lastMs_) {
            error = "time earlier than the line before";
        }
        if (!error.empty()) {
            return Fail(error);
        }
        lastMs_ = out.timeMs;
        return true;
    }
    return false;
}

RecordingParse ParseRecording(std::string_view text) {
    std::istringstream in{std::string(text)};
    RecordingReader reader(in);
    RecordingParse result;
    RecordedTransfer transfer;
    while (reader.Next(transfer)) {
        result.transfers.push_back(transfer);
    }
    if (!reader.Error().empty()) {
        result.transfers.clear();
        result.error = reader.Error();
        return result;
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
