/*
 * Measures and draws one line of text with cairo by splitting it into runs for the primary face
 * and, where there is one, a fallback face used for non-ASCII characters the primary face lacks.
 * The constructor saves the context state, creates both faces, turns the GDI height into a cairo
 * size and rounds the ascent and descent. The destructor restores the context and releases the
 * faces. Width and Draw walk the same runs and add up each run's advance, so a drawn line is as
 * wide as it measured, and both leave the primary face selected.
 */
#include "platform/desktop/text_renderer.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/desktop/ansi_text.h"
#include "platform/desktop/device_context.h"
#include "platform/desktop/font_catalogue.h"
#include "platform/desktop/win32_text.h"

namespace platform::window {

namespace {

constexpr int kDefaultCharacterHeight = 13;
// Cell heights are turned into sizes through the extents at this size, where rounding is small.
constexpr double kMeasureSize = 256;

// Weights from FW_SEMIBOLD up become cairo's bold and all others normal; an empty family falls
// back to kDefaultFace. The returned face belongs to the caller, which destroys it.
cairo_font_face_t* FaceOf(const std::string& family, int weight) {
    return cairo_toy_font_face_create(
        family.empty() ? kDefaultFace : family.c_str(), CAIRO_FONT_SLANT_NORMAL,
        weight >= win32::FW_SEMIBOLD ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

// A negative height is the characters' height (the size); a positive one the cell's, ascent plus
// descent; 0 the default.
double SizeFor(cairo_t* cr, int height) {
    if (height <= 0) {
        return height == 0 ? kDefaultCharacterHeight : -static_cast<double>(height);
    }
    // Measures the face already set on the context and scales the result: if ascent plus descent
    // came to 320 at size 256, a cell height of 20 gives size 16.
    cairo_set_font_size(cr, kMeasureSize);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    const double cell = extents.ascent + extents.descent;
    return cell > 0 ? height * kMeasureSize / cell : height;
}

}  // namespace

TextRenderer::TextRenderer(cairo_t* cr, const GdiObject& font) : cr_(cr) {
    cairo_save(cr_);
    primary_ = FaceOf(font.face, font.weight);
    if (const FontCatalogue* fonts = MachineFonts(); fonts != nullptr) {
        if (!fonts->ChineseFamily().empty()) {
            fallback_ = FaceOf(fonts->ChineseFamily(), font.weight);
        }
    }
    // The primary face has to be set before SizeFor, because SizeFor measures whatever face the
    // context holds.
    cairo_set_font_face(cr_, primary_);
    size_ = SizeFor(cr_, font.height);
    cairo_set_font_size(cr_, size_);
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    ascent_ = static_cast<int>(std::lround(extents.ascent));
    // A cell height asked for is the line's height.
    descent_ = font.height > 0 ? std::max(font.height - ascent_, 0)
                               : static_cast<int>(std::lround(extents.descent));
}

TextRenderer::~TextRenderer() {
    cairo_restore(cr_);
    cairo_font_face_destroy(primary_);
    if (fallback_ != nullptr) {
        cairo_font_face_destroy(fallback_);
    }
}

void TextRenderer::Use(bool fallback) {
    cairo_set_font_face(cr_, fallback ? fallback_ : primary_);
    cairo_set_font_size(cr_, size_);
}

bool TextRenderer::PrimaryHas(char32_t character) {
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr_);
    // Only FreeType fonts can be asked about a glyph; any other kind, or a face that cannot be
    // locked, counts as having the character, so no fallback is used for it.
    if (cairo_scaled_font_get_type(scaled) != CAIRO_FONT_TYPE_FT) {
        return true;
    }
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled);
    const bool has = face == nullptr || FT_Get_Char_Index(face, character) != 0;
    cairo_ft_scaled_font_unlock_face(scaled);
    return has;
}

std::vector<TextRenderer::Run> TextRenderer::Runs(std::u32string_view line) {
    // Selects the primary face so that PrimaryHas checks that face and not one left over from an
    // earlier run.
    Use(false);
    std::vector<Run> runs;
    std::u32string current;
    bool currentFallback = false;
    for (const char32_t character : line) {
        if (character < 0x20) {
            continue;  // control characters take no room
        }
        // ASCII always stays in the primary face. For "ab中c", with 中 missing from the primary
        // face, the runs are "ab", "中" (fallback) and "c".
        const bool fallback = fallback_ != nullptr && character >= 0x80 && !PrimaryHas(character);
        if (!current.empty() && fallback != currentFallback) {
            runs.push_back({ToUtf8(current), currentFallback});
            current.clear();
        }
        currentFallback = fallback;
        current.push_back(character);
    }
    if (!current.empty()) {
        runs.push_back({ToUtf8(current), currentFallback});
    }
    return runs;
}

int TextRenderer::Width(std::u32string_view line) {
    double width = 0;
    for (const Run& run : Runs(line)) {
        Use(run.fallback);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, run.utf8.c_str(), &extents);
        width += extents.x_advance;
    }
    Use(false);
    return static_cast<int>(std::lround(width));
}

void TextRenderer::Draw(std::u32string_view line, int x, int y) {
    double pen = x;
    for (const Run& run : Runs(line)) {
        Use(run.fallback);
        // Each run sits on a baseline ascent_ below the given top, and the pen moves on by the
        // run's advance.
        cairo_move_to(cr_, pen, y + ascent_);
        cairo_show_text(cr_, run.utf8.c_str());
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, run.utf8.c_str(), &extents);
        pen += extents.x_advance;
    }
    Use(false);
}

}  // namespace platform::window
