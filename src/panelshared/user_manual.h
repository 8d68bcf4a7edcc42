// The user manual: "<program folder>\2052\UserManual.pdf" on a Chinese (2052) system, else the
// 1033 folder's, opened with the program its type is associated with.
#pragma once

#include <string>

namespace panelshared {

// Language keys of the information line after an attempt.
inline constexpr int kTextManualMissing = 92;
inline constexpr int kTextNoAssociation = 96;

std::string UserManualPath(const std::string& programFolder);
// Opens the manual; the language key to show on the information line, 0 for none. A missing
// folder counts as a missing file.
int OpenUserManual();

}  // namespace panelshared
