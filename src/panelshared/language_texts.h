// Every visible text of the control panels comes from a language file beside the program:
// "<program folder>\Language\<system language id>.ini", else "...\Language\1033.ini", section
// "Language", keys in decimal. Each lookup builds the path anew and reads one key.
#pragma once

#include <string>

namespace panelshared {

// At most this many characters of a text are used.
inline constexpr std::size_t kMaxLanguageText = 1023;

// The running program's full file name cut at its last backslash ("C:\Program Files\Yol").
std::string GetModuleDirectory();
// The file of the system's language, else the English one (which may be missing too).
std::string GetLanguageFilePath(const std::string& folder);
// With a language file: its text of the key (the key's number when the file lacks it), true.
// Without one: false, out unchanged.
bool ReadLanguageText(const std::string& folder, int key, std::string& out);
// The text of the key in the running program's language file; empty when there is no file.
std::string GetLanguageText(int key);

}  // namespace panelshared
