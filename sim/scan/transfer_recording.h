// Recorded controller transfers as text, one transfer per line: the time in milliseconds from the
// start, a space, then the transfer's bytes in hex without spaces. Lines starting with '#' and
// empty lines are ignored. A simulated controller replays such a file on its input pipe.
#pragma once

#include <cstdint>
#include <istream>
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
// Latest time a recording may carry: a day, as touch scripts.
inline constexpr std::uint32_t kMaxRecordedTimeMs = 24u * 3600 * 1000;

std::string FormatRecording(std::span<const RecordedTransfer> transfers);

struct RecordingParse {
    bool ok = false;
    std::vector<RecordedTransfer> transfers;
    std::string error;  // "line N: ..." when not ok
};

// Reads a recording one transfer at a time, in memory bounded by the longest line whatever the
// length of the recording, refusing the first malformed line: a bad time or one past
// kMaxRecordedTimeMs, odd or non-hex byte text, an empty or over-long transfer, a time earlier
// than the line before. Bytes of a bad line are quoted escaped, never raw.
class RecordingReader {
  public:
    explicit RecordingReader(std::istream& in);

    // The next transfer; false at the end of the recording or on a malformed line.
    bool Next(RecordedTransfer& out);
    // "line N: ..." once Next refused a line; empty otherwise.
    const std::string& Error() const { return error_; }

  private:
    bool Fail(const std::string& what);

    std::istream& in_;
    std::vector<char> line_;  // one line at most, reused
    std::size_t lineNumber_ = 0;
    std::uint32_t lastMs_ = 0;
    std::string error_;
};

// Reads a whole recording; refuses the whole text on the first malformed line, as the reader.
RecordingParse ParseRecording(std::string_view text);

// The frames of `scene` every `periodMs` from `startMs` up to (not including) `endMs`.
std::vector<RecordedTransfer> RecordScene(const ScanGeometry& geometry, const Scene& scene,
                                          std::uint32_t startMs, std::uint32_t endMs,
                                          std::uint32_t periodMs);

}  // namespace sim::scan
