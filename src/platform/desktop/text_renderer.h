// Lays out and draws text in a GDI font on a cairo context. Measuring and drawing share one layout,
// so a measured width is the width drawn. Characters the font lacks are drawn in the machine's
// family for simplified Chinese when that has them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace platform::window {

struct GdiObject;

class TextRenderer {
  public:
    // Keeps the context's state and gives it back when done.
    TextRenderer(cairo_t* cr, const GdiObject& font);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int LineHeight() const { return ascent_ + descent_; }
    // The width in whole pixels of one line (no line breaks in it).
    int Width(std::u32string_view line);
    // Draws a line with its top-left at (x, y) in the context's source.
    void Draw(std::u32string_view line, int x, int y);
    double Size() const { return size_; }

  private:
    struct Run {
        std::string utf8;
        bool fallback = false;
    };
    std::vector<Run> Runs(std::u32string_view line);
    bool PrimaryHas(char32_t character);
    void Use(bool fallback);

    cairo_t* cr_;
    cairo_font_face_t* primary_ = nullptr;
    cairo_font_face_t* fallback_ = nullptr;
    double size_ = 13;
    int ascent_ = 0;
    int descent_ = 0;
};

}  // namespace platform::window
