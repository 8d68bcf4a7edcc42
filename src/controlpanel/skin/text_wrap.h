// Word wrapping of a caption in ANSI text (single-byte letters, double-byte characters of the
// machine's code page): line breaks ("\r\n") are inserted where a line would grow wider than the
// box. A word (a run of printable ASCII) wider than the box is broken inside; a double-byte
// character is never split.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace controlpanel::skin {

// The width in pixels of one line of text as it would be drawn.
using MeasureLine = std::function<int(std::string_view line)>;

// Lines may be `width - 5` pixels wide. A line feed in the text starts a new line.
std::string WrapText(std::string_view text, int width, const MeasureLine& measure);

}  // namespace controlpanel::skin
