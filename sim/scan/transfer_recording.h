// Recorded controller transfers as text, one transfer per line: the time in milliseconds from the
// start, a space, then the transfer's bytes in hex without spaces. Lines starting with '#' and
// empty lines are ignored. A simulated controller replays such a file on its input pipe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_frame.h"

namespace sim::scan {

struct RecordedTransfer {
    std::uint32_t timeMs = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const RecordedTransfer&) const = default;
};

// Longest transfer a recording may carry.
inline constexpr std::size_t kMaxRecordedTransferBytes = 65536;

std::string FormatRecording(std::span<const RecordedTransfer> transfers);

struct RecordingParse {
    bool ok = false;
    std::vector<RecordedTransfer> transfers;
    std::string error;  // "line N: ..." when not ok
};

// Reads a recording; refuses the whole text on the first malformed line (bad time, odd or
// non-hex byte text, an empty or over-long transfer, a time earlier than the line before).
RecordingParse ParseRecording(std::string_view text);

// The frames of `scene` every `periodMs` from `startMs` up to (not including) `endMs`.
std::vector<RecordedTransfer> RecordScene(const ScanGeometry& geometry, const Scene& scene,
                                          std::uint32_t startMs, std::uint32_t endMs,
                                          std::uint32_t periodMs);

}  // namespace sim::scan
