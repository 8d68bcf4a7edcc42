// Code page 1252's upper half is Latin-1 but for 0x80-0x9F; 936's double-byte characters are read
// one at a time through the host's converter, so a bad pair costs only itself.
#include "platform/desktop/ansi_text.h"

#include <iconv.h>

#include <array>

namespace platform::window {

namespace {

constexpr char32_t kUnknown = U'?';

// 0x80-0x9F of code page 1252; the five bytes it leaves undefined read as their C1 controls.
constexpr std::array<char32_t, 32> kWesternHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t WesternCharacter(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kWesternHigh[byte - 0x80] : char32_t{byte};
}

bool IsGbkLead(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

bool IsGbkTrail(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// The host's GBK converter, open for one text.
class GbkConverter {
  public:
    GbkConverter() : cd_(iconv_open("UTF-32LE", "CP936")) {}
    ~GbkConverter() {
        if (Usable()) {
            iconv_close(cd_);
        }
    }
    GbkConverter(const GbkConverter&) = delete;
    GbkConverter& operator=(const GbkConverter&) = delete;

    char32_t Pair(unsigned char lead, unsigned char trail) {
        if (!Usable()) {
            return kUnknown;
        }
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[8] = {};
        char* inPointer = in;
        char* outPointer = reinterpret_cast<char*>(out);
        std::size_t inLeft = sizeof in;
        std::size_t outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh state for every pair
        if (iconv(cd_, &inPointer, &inLeft, &outPointer, &outLeft) ==
                static_cast<std::size_t>(-1) ||
            inLeft != 0 || outLeft != sizeof out - 4) {
            return kUnknown;
        }
        return char32_t{out[0]} | (char32_t{out[1]} << 8) | (char32_t{out[2]} << 16) |
               (char32_t{out[3]} << 24);
    }

  private:
    bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

std::u32string DecodeGbk(std::string_view text) {
    std::u32string decoded;
    decoded.reserve(text.size());
    GbkConverter converter;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            decoded.push_back(byte);
        } else if (byte == 0x80) {
            decoded.push_back(0x20AC);  // the euro sign, the one single byte above ASCII
        } else if (!IsGbkLead(byte) || i + 1 == text.size()) {
            decoded.push_back(kUnknown);  // 0xFF, or a lead byte the text ends on
        } else if (const auto trail = static_cast<unsigned char>(text[i + 1]); !IsGbkTrail(trail)) {
            decoded.push_back(kUnknown);  // the second byte is read again on its own
        } else {
            decoded.push_back(converter.Pair(byte, trail));
            ++i;
        }
    }
    return decoded;
}

}  // namespace

std::u32string DecodeAnsi(std::string_view text, unsigned codePage) {
    if (codePage == kSimplifiedChineseCodePage) {
        return DecodeGbk(text);
    }
    std::u32string decoded;
    decoded.reserve(text.size());
    for (const char byte : text) {
        decoded.push_back(WesternCharacter(static_cast<unsigned char>(byte)));
    }
    return decoded;
}

std::string ToUtf8(std::u32string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (const char32_t c : text) {
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x110000) {
            utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

}  // namespace platform::window
