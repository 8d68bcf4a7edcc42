// Which touchscreen a raw input device belongs to: a listed touchscreen's path (any of its
// collections) is turned into the path of its touch collection (col01, instance 0) and compared
// with the name raw input gives.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace controlpanel::app {

// Device paths are read into buffers of this many characters, terminator included.
inline constexpr std::size_t kMaxDevicePath = 260;

// The character two places before "{" becomes '0' and the one four places after the start of
// "col" becomes '1'. Nothing for a path of kMaxDevicePath characters or more, one without "{" or
// "col", or one where either place falls outside the path.
std::optional<std::string> TouchCollectionPath(std::string_view path);

// Whether the raw input name belongs to the touch collection path `copy`; `length` is the name's
// length. On Windows 7, 8.1 and 10 the first `length` characters match without case. Otherwise
// both are taken from their first "hid", the name gets the two edits, and they match without case
// up to the name's "{". Writes "begin", both and "end" to the debug output.
bool IsSameDevicePath(std::string_view name, std::string_view copy, std::size_t length,
                      bool touchWindows);

}  // namespace controlpanel::app
