// The host's font families as the machine offers them, read once per machine from fontconfig, and
// the family that draws the characters of code page 936 when a face has none of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Machine;
}

namespace platform::window {

struct FontFamily {
    std::string name;
    bool coversWestern = false;  // Latin letters with accents (ANSI_CHARSET)
    bool coversChinese = false;  // simplified Chinese (GB2312_CHARSET)
};

// The face drawn for an empty face name and the stock font.
inline constexpr char kDefaultFace[] = "Liberation Sans";

class FontCatalogue {
  public:
    explicit FontCatalogue(Machine&);
    FontCatalogue();

    // In name order, each once.
    const std::vector<FontFamily>& Families() const { return families_; }
    // Empty when the host has no font for simplified Chinese.
    const std::string& ChineseFamily() const { return chineseFamily_; }

  private:
    std::vector<FontFamily> families_;
    std::string chineseFamily_;
};

// The calling thread's machine's catalogue; null on a thread bound to no machine.
const FontCatalogue* MachineFonts();

}  // namespace platform::window
