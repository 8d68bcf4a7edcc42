// Fonts, measuring and DrawText. Texts are read by the machine's code page; lines break at "\r\n",
// "\n" and "\r" unless DT_SINGLELINE is given.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/ansi_text.h"
#include "platform/desktop/device_context.h"
#include "platform/desktop/font_catalogue.h"
#include "platform/desktop/text_renderer.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/desktop/win32_text.h"

namespace platform::win32 {

namespace {

using window::AsContext;
using window::DeviceContext;
using window::GdiObject;
using window::TextRenderer;

// Each 0–255 COLORREF channel is scaled to cairo's 0.0–1.0 range, so a red of 255 gives 1.0 and
// 128 gives about 0.502; the colour stays set on cr for the next fill or draw.
void SetColor(cairo_t* cr, COLORREF color) {
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                         GetBValue(color) / 255.0);
}

// A negative count means the text runs to its terminator; otherwise at most count bytes are taken,
// stopping early at a NUL, so a count of 10 over "abc" yields three bytes.
std::string_view TextOf(LPCSTR text, int count) {
    return count < 0 ? std::string_view(text) : std::string_view(text, strnlen(text, count));
}

// The machine's current ANSI code page decides the decoding, so the same bytes can decode to
// different characters, and measure differently, on machines with different code pages.
std::u32string Decode(std::string_view text) {
    return window::DecodeAnsi(text, GetACP());
}

// Lines of a multi-line text; a single line keeps everything but its line-break characters.
std::vector<std::u32string> SplitLines(const std::u32string& text, bool singleLine) {
    // Starting with one empty line means even an empty text gives one line, so callers can take
    // front() or max_element of the widths without checking for an empty result.
    std::vector<std::u32string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // In single-line mode a break character matches neither branch and is dropped, so "a\nb"
        // becomes the one line "ab".
        if (c != U'\r' && c != U'\n') {
            lines.back().push_back(c);
        } else if (!singleLine) {
            // A "\r\n" pair is one break because the '\n' is skipped, so "a\r\nb" gives two lines,
            // while "a\r\rb" gives three with an empty middle line.
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
                ++i;
            }
            // Every break, including one at the very end, opens a new line, so "a\n" gives "a" and
            // an empty line.
            lines.emplace_back();
        }
    }
    return lines;
}

// Face names are at most 31 characters.
std::string FaceName(const char* face) {
    // strnlen stops at LF_FACESIZE - 1 characters, so a longer or unterminated buffer is cut
    // rather than read past; a null face gives an empty name.
    return face != nullptr ? std::string(face, strnlen(face, LF_FACESIZE - 1)) : std::string();
}

// Cut to fit with its terminator.
void CopyName(std::string_view name, void* out, std::size_t size) {
    // size must be at least 1; the copy is capped at size - 1 so the terminator always fits, e.g.
    // a 40-character name into a 32-byte field keeps 31 characters.
    const std::size_t length = std::min(name.size(), size - 1);
    std::memcpy(out, name.data(), length);
    static_cast<char*>(out)[length] = '\0';
}

// DEFAULT_CHARSET accepts every family, GB2312 and ANSI are checked against the family's coverage
// flags, and any other char set matches no family.
bool Covers(const window::FontFamily& family, BYTE charSet) {
    switch (charSet) {
        case DEFAULT_CHARSET:
            return true;
        case GB2312_CHARSET:
            return family.coversChinese;
        case ANSI_CHARSET:
            return family.coversWestern;
        default:
            return false;
    }
}

}  // namespace

// Only height, weight and face name are kept; every other LOGFONT value is accepted and ignored.
// FW_DONTCARE becomes FW_NORMAL so GetTextMetricsA later reports a real weight. The handle is a
// new GdiObject cast to HFONT.
HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD, DWORD, LPCSTR face) {
    auto* font = new GdiObject;
    font->kind = GdiObject::Kind::Font;
    font->height = height;
    font->weight = weight == FW_DONTCARE ? FW_NORMAL : weight;
    font->face = FaceName(face);
    return reinterpret_cast<HFONT>(font);
}

// The fields are passed in CreateFontA's parameter order, so only height, weight and face name
// take effect.
HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateFontA(font->lfHeight, font->lfWidth, font->lfEscapement, font->lfOrientation,
                       font->lfWeight, font->lfItalic, font->lfUnderline, font->lfStrikeOut,
                       font->lfCharSet, font->lfOutPrecision, font->lfClipPrecision,
                       font->lfQuality, font->lfPitchAndFamily, font->lfFaceName);
}

// Returns 0 for a null LOGFONT, a null callback or no font catalogue; otherwise the last callback
// result, or 1 when no family matched. A callback returning 0 stops the enumeration.
int EnumFontFamiliesExA(HDC, LPLOGFONTA wanted, FONTENUMPROCA procedure, LPARAM parameter, DWORD) {
    const window::FontCatalogue* fonts = window::MachineFonts();
    if (wanted == nullptr || procedure == nullptr || fonts == nullptr) {
        return 0;
    }
    // With a face name, only the family of that name, compared without case, is offered; without
    // one, every family covering the wanted char set is.
    const std::string face = FaceName(wanted->lfFaceName);
    int answer = 1;
    for (const window::FontFamily& family : fonts->Families()) {
        if ((!face.empty() && !EqualNoCase(face, family.name)) ||
            !Covers(family, wanted->lfCharSet)) {
            continue;
        }
        ENUMLOGFONTEXA described{};
        described.elfLogFont.lfWeight = FW_NORMAL;
        // A specific wanted char set is echoed back; for DEFAULT_CHARSET a family reports ANSI if
        // it covers Western text or neither kind, and GB2312 only when it covers Chinese alone.
        described.elfLogFont.lfCharSet =
            wanted->lfCharSet != DEFAULT_CHARSET
                ? wanted->lfCharSet
                : (family.coversWestern || !family.coversChinese ? ANSI_CHARSET : GB2312_CHARSET);
        CopyName(family.name, described.elfLogFont.lfFaceName, LF_FACESIZE);
        CopyName(family.name, described.elfFullName, LF_FULLFACESIZE);
        CopyName("Regular", described.elfStyle, LF_FACESIZE);
        // The script name follows the char set just chosen, so Chinese-only families under
        // DEFAULT_CHARSET report "CHINESE_GB2312".
        CopyName(described.elfLogFont.lfCharSet == GB2312_CHARSET ? "CHINESE_GB2312" : "Western",
                 described.elfScript, LF_FACESIZE);
        // Only weight and char set are filled in; every other metric stays zero.
        TEXTMETRICA metrics{};
        metrics.tmWeight = FW_NORMAL;
        metrics.tmCharSet = described.elfLogFont.lfCharSet;
        // Both pointers refer to locals of this loop pass, valid only during the callback.
        answer = procedure(&described.elfLogFont, &metrics, TRUETYPE_FONTTYPE, parameter);
        if (answer == 0) {
            break;
        }
    }
    return answer;
}

BOOL GetTextExtentPoint32A(HDC handle, LPCSTR text, int count, LPSIZE size) {
    DeviceContext* dc = AsContext(handle);
    // Unlike DrawTextA, a negative count is refused here; a null text is accepted only with a
    // count of 0 and measures as empty.
    if (dc == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u32string decoded = Decode(text != nullptr ? TextOf(text, count) : "");
    // The context stays locked while the renderer uses dc->cr and the selected font, and is
    // released on return.
    auto lock = dc->Lock();
    TextRenderer renderer(dc->cr, *dc->font);
    // The single-line split drops break characters, so "a\nb" is measured as "ab", and the height
    // is always that of one line.
    size->cx = renderer.Width(SplitLines(decoded, true).front());
    size->cy = renderer.LineHeight();
    return TRUE;
}

BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* metrics) {
    DeviceContext* dc = AsContext(handle);
    if (dc == nullptr || metrics == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = dc->Lock();
    TextRenderer renderer(dc->cr, *dc->font);
    *metrics = TEXTMETRICA{};
    metrics->tmHeight = renderer.LineHeight();
    metrics->tmAscent = renderer.Ascent();
    metrics->tmDescent = renderer.Descent();
    // Average and maximum widths are approximated by the widths of a single "x" and a single "W".
    metrics->tmAveCharWidth = renderer.Width(U"x");
    metrics->tmMaxCharWidth = renderer.Width(U"W");
    metrics->tmWeight = dc->font->weight;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFF;
    metrics->tmDefaultChar = '?';
    metrics->tmBreakChar = ' ';
    // The char set comes from the machine's code page, not from the selected font.
    metrics->tmCharSet =
        GetACP() == window::kSimplifiedChineseCodePage ? GB2312_CHARSET : ANSI_CHARSET;
    return TRUE;
}

int DrawTextA(HDC handle, LPCSTR text, int count, LPRECT rect, UINT format) {
    DeviceContext* dc = AsContext(handle);
    // Returns 0 without setting an error; a negative count is valid here and means the text is
    // NUL-terminated.
    if (dc == nullptr || text == nullptr || rect == nullptr) {
        return 0;
    }
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    // Decoding and splitting happen before the lock, so only measuring and drawing hold the
    // context.
    const std::vector<std::u32string> lines = SplitLines(Decode(TextOf(text, count)), singleLine);
    auto lock = dc->Lock();
    cairo_t* cr = dc->cr;
    TextRenderer renderer(cr, *dc->font);
    const int lineHeight = renderer.LineHeight();
    std::vector<int> widths;
    for (const std::u32string& line : lines) {
        widths.push_back(renderer.Width(line));
    }
    // E.g. three lines at a line height of 16 give 48, whatever the rectangle's height.
    const int textHeight = lineHeight * static_cast<int>(lines.size());
    if ((format & DT_CALCRECT) != 0) {
        // With DT_CALCRECT nothing is drawn; left and top stay put and right and bottom grow to
        // the widest line and the total height.
        rect->right = rect->left + *std::max_element(widths.begin(), widths.end());
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    int top = rect->top;
    // Vertical placement applies only to single-line text: a 40-pixel-high rectangle and a
    // 16-pixel line give top + 12 for DT_VCENTER and bottom - 16 for DT_BOTTOM. Multi-line text
    // always starts at the top.
    if (singleLine && (format & DT_VCENTER) != 0) {
        top = rect->top + (height - lineHeight) / 2;
    } else if (singleLine && (format & DT_BOTTOM) != 0) {
        top = rect->bottom - lineHeight;
    }
    // The clip is the whole rectangle, so with DT_VCENTER or DT_BOTTOM a line taller than the
    // rectangle is cut at both edges.
    if ((format & DT_NOCLIP) == 0) {
        cairo_rectangle(cr, rect->left, rect->top, width, height);
        cairo_clip(cr);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int x = rect->left;
        if ((format & DT_CENTER) != 0) {
            // E.g. width 100 and a 40-pixel line give x = left + 30; a line wider than the
            // rectangle gets a negative offset and overhangs both sides.
            x += (width - widths[i]) / 2;
        } else if ((format & DT_RIGHT) != 0) {
            x = rect->right - widths[i];
        }
        const int y = top + lineHeight * static_cast<int>(i);
        // In OPAQUE mode only each line's own box is filled with the background colour, not the
        // whole rectangle.
        if (dc->backMode == OPAQUE) {
            cairo_rectangle(cr, x, y, widths[i], lineHeight);
            SetColor(cr, dc->backColor);
            cairo_fill(cr);
        }
        SetColor(cr, dc->textColor);
        renderer.Draw(lines[i], x, y);
    }
    // A placed single line returns the distance from the rectangle's top to the line's bottom,
    // e.g. 12 + 16 = 28 when centred; otherwise the full text height.
    const bool placed = singleLine && (format & (DT_VCENTER | DT_BOTTOM)) != 0;
    return placed ? top - rect->top + lineHeight : textHeight;
}

}  // namespace platform::win32
