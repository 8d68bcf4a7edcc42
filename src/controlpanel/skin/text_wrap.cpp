#include "controlpanel/skin/text_wrap.h"

namespace controlpanel::skin {

namespace {

// Letters, digits and signs make a word together, so that a number ("Product:0080") or a word
// with its stop moves to the next line whole rather than being split.
bool IsWordByte(char c) {
    return c > ' ' && c < 0x7F;
}

bool IsHighByte(char c) {
    return (static_cast<unsigned char>(c) & 0x80) != 0;
}

constexpr std::string_view kBreak = "\r\n";
constexpr int kMargin = 5;
constexpr std::size_t kFirstLook = 16;

// How many bytes of `text` from `from` fit on a line of their own, looking no further than the
// next line break or double-byte character. A line of single-byte characters only grows wider as
// it grows (the renderer adds up their advances), so every shorter line fits as well and the
// caller need not measure its line again until it is longer than this: a line then takes a few
// measurements rather than one per byte.
std::size_t FittingSingleBytes(std::string_view text, std::size_t from, int limit,
                               const MeasureLine& measure) {
    std::size_t end = from;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r' && !IsHighByte(text[end])) {
        ++end;
    }
    const std::size_t run = end - from;
    if (run == 0) {
        return 0;
    }
    const auto fits = [&](std::size_t length) {
        return measure(text.substr(from, length)) <= limit;
    };
    // The length doubles while it fits; then the gap to the first that does not is halved.
    std::size_t fitting = 0;
    std::size_t tooLong = run;
    for (std::size_t length = kFirstLook; length < run; length *= 2) {
        if (!fits(length)) {
            tooLong = length;
            break;
        }
        fitting = length;
    }
    if (tooLong == run && fits(run)) {
        return run;
    }
    while (fitting + 1 < tooLong) {
        const std::size_t middle = fitting + (tooLong - fitting) / 2;
        (fits(middle) ? fitting : tooLong) = middle;
    }
    return fitting;
}

}  // namespace

std::string WrapText(std::string_view text, int width, const MeasureLine& measure) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t lineStart = 0;  // where the current line begins in `out`
    std::size_t highBytes = 0;  // bytes with the high bit so far: odd after a lead byte
    std::size_t fittingLine = std::string::npos;  // the line `fitting` was found for
    std::size_t fitting = 0;  // bytes of that line known to fit without measuring
    const auto breakLine = [&out, &lineStart] {
        out += kBreak;
        lineStart = out.size();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (fittingLine != lineStart) {
            fitting = FittingSingleBytes(text, i, width - kMargin, measure);
            fittingLine = lineStart;
        }
        const char c = text[i];
        out.push_back(c);
        highBytes += IsHighByte(c) ? 1 : 0;
        if (c == '\n') {
            lineStart = out.size();
            ++i;
            continue;
        }
        const std::size_t length = out.size() - lineStart;
        const bool tooWide =
            length > fitting && measure(std::string_view(out).substr(lineStart)) > width - kMargin;
        const bool aloneOnLine = out.size() - 1 == lineStart;
        if (!tooWide || aloneOnLine) {
            // A single byte wider than the box still takes its own line.
            ++i;
            continue;
        }
        if (IsWordByte(c)) {
            std::size_t runStart = out.size() - 1;
            while (runStart > lineStart && IsWordByte(out[runStart - 1])) {
                --runStart;
            }
            const std::size_t runLength = out.size() - runStart;
            if (runStart > lineStart) {
                // The whole word moves to the next line and is measured again there.
                out.resize(runStart);
                breakLine();
                i = i + 1 - runLength;
            } else {
                // The word alone is wider than the box: it breaks before this byte.
                out.pop_back();
                breakLine();
            }
            continue;
        }
        if (IsHighByte(c) && highBytes % 2 == 1) {
            // A lead byte: the whole character goes to the next line.
            out.pop_back();
            --highBytes;
            breakLine();
            continue;
        }
        if (IsHighByte(c) && out.size() - 2 > lineStart) {
            // The byte completing a double-byte character: the whole character moves on.
            out.resize(out.size() - 2);
            highBytes -= 2;
            breakLine();
            --i;
            continue;
        }
        // Any other byte stays, and the line ends after it.
        ++i;
        if (i < text.size()) {
            breakLine();
        }
    }
    return out;
}

}  // namespace controlpanel::skin
