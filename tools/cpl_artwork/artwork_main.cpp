// Draws the control panel's artwork (the three themes' PNG images, its icons and cursors) and
// writes it as a C++ source holding the bytes, which the panel registers as its resources.
// With the English language file, its text goes along (the panel installs it beside itself).
//   cpl_artwork OUTPUT.cpp LANGUAGE.ini
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controlpanel/app/theme_ids.h"
#include "platform/desktop/png_memory.h"

namespace {

using controlpanel::app::ThemeId;
using platform::window::PngOfDrawing;

enum class Kind {
    Background,  // variant: the page state 0..5
    Picture,
    Tab,     // variant: image 0 normal, 1 hover, 2 selected; the caption is always light
    SubTab,  // as Tab, captioned in the theme's text colour
    Button,  // variant: 0 normal, 1 hover, 2 pressed, 3 disabled
    Check,   // variant: 0 unchecked, 1 checked, 2 disabled, 3 disabled checked
    Radio,
    Thumb,    // variant: 0 enabled, 1 disabled
    Track,    // variant: 0 enabled, 1 disabled; 2, 3 the smoothness track
    ListRow,  // variant: 0 header, 1 row, 2 hover row
};

struct Role {
    std::uint32_t id0;
    Kind kind;
    int variant;
    int width;
    int height;
};

// The panel writes in light text on tabs always, on the list in themes 0 and 1 and on the
// version line in themes 0 and 2; in dark text elsewhere in themes 1 and 2. The images under those
// captions are dark or light to match.
struct Palette {
    double back[3];
    double panel[3];
    double accent[3];
    double edge[3];
    bool light;       // dark captions on the page
    bool lightList;   // dark entries in the touchscreen list
    bool darkFooter;  // a light version line under the page
    bool widePage;    // the setting page sits 50 px right of the page area: one card for all
};

constexpr Palette kPalettes[3] = {
    {{0.235, 0.235, 0.235},
     {0.17, 0.17, 0.18},
     {0.18, 0.50, 0.82},
     {0.45, 0.45, 0.48},
     false,
     false,
     false,
     false},
    {{0.86, 0.89, 0.93},
     {1.0, 1.0, 1.0},
     {0.29, 0.56, 0.89},
     {0.62, 0.68, 0.76},
     true,
     false,
     false,
     true},
    {{0.95, 0.92, 0.87},
     {1.0, 0.99, 0.97},
     {0.85, 0.51, 0.17},
     {0.72, 0.64, 0.55},
     true,
     true,
     true,
     false},
};

// The sub-tabs' left edge in the window and their pitch, by theme (theme 1 moves them).
constexpr int kSubTabLeft[3] = {22, 102, 22};
constexpr int kSubTabPitch = 102;

std::vector<Role> Roles() {
    std::vector<Role> roles;
    const int backgroundIds[6] = {169, 171, 172, 173, 170, 174};
    for (int state = 0; state < 6; ++state) {
        roles.push_back(
            {static_cast<std::uint32_t>(backgroundIds[state]), Kind::Background, state, 751, 494});
    }
    roles.push_back({250, Kind::Picture, 0, 150, 40});
    const auto triple = [&roles](std::uint32_t first, Kind kind, int w, int h) {
        for (int i = 0; i < 3; ++i) {
            roles.push_back({first + static_cast<std::uint32_t>(i), kind, i, w, h});
        }
    };
    for (std::uint32_t tab = 175; tab <= 184; tab += 3) {
        triple(tab, Kind::Tab, 90, 36);
    }
    triple(187, Kind::Button, 135, 59);  // Help
    for (std::uint32_t sub = 190; sub <= 196; sub += 3) {
        triple(sub, Kind::SubTab, 96, 29);
    }
    triple(199, Kind::Button, 90, 33);  // Default
    triple(202, Kind::Button, 90, 33);  // Cancel
    roles.push_back({205, Kind::Button, 3, 90, 33});
    triple(206, Kind::Button, 90, 33);  // Apply
    roles.push_back({241, Kind::Button, 3, 90, 33});
    triple(209, Kind::Button, 135, 59);                // Detect
    roles.push_back({212, Kind::Button, 0, 135, 59});  // Save: normal, pressed, hover
    roles.push_back({214, Kind::Button, 1, 135, 59});
    roles.push_back({213, Kind::Button, 2, 135, 59});
    triple(215, Kind::Button, 135, 59);  // Feedback
    triple(218, Kind::Button, 150, 72);  // Match
    triple(221, Kind::Button, 150, 72);  // whole screen
    triple(224, Kind::Button, 150, 72);  // region
    triple(227, Kind::Button, 120, 42);  // Reset
    roles.push_back({242, Kind::Button, 3, 120, 42});
    for (int i = 0; i < 4; ++i) {
        roles.push_back({static_cast<std::uint32_t>(233 - i), Kind::Radio, i, 16, 16});
        roles.push_back({static_cast<std::uint32_t>(237 - i), Kind::Check, i, 16, 16});
    }
    roles.push_back({238, Kind::Track, 0, 225, 20});
    roles.push_back({251, Kind::Track, 2, 225, 20});
    roles.push_back({239, Kind::Thumb, 0, 12, 20});
    roles.push_back({249, Kind::Thumb, 1, 12, 20});
    triple(243, Kind::Button, 45, 23);  // next region
    triple(246, Kind::Button, 45, 23);  // previous region
    triple(252, Kind::ListRow, 171, 23);
    return roles;
}

void Colour(cairo_t* cr, const double rgb[3], double shade = 1.0, double alpha = 1.0) {
    cairo_set_source_rgba(cr, std::min(1.0, rgb[0] * shade), std::min(1.0, rgb[1] * shade),
                          std::min(1.0, rgb[2] * shade), alpha);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void DrawBackground(cairo_t* cr, const Palette& p, int theme, int state, int w, int h) {
    Colour(cr, p.back);
    cairo_paint(cr);
    // The tab strip, the page area and the list column; where the setting page sits wide, one
    // card holds the page and the list.
    Colour(cr, p.back, 0.85);
    cairo_rectangle(cr, 0, 0, w, 50);
    cairo_fill(cr);
    const double cardWidth = p.widePage ? w - 20 : 545;
    Colour(cr, p.panel);
    RoundedRect(cr, 10, 53, cardWidth, 388, 8);
    cairo_fill(cr);
    Colour(cr, p.edge);
    cairo_set_line_width(cr, 1);
    RoundedRect(cr, 10.5, 53.5, cardWidth, 388, 8);
    cairo_stroke(cr);
    if (!p.widePage) {
        Colour(cr, p.panel, 0.95);
        RoundedRect(cr, 563, 90, 178, 300, 6);
        cairo_fill(cr);
    }
    if (p.darkFooter) {  // under the version line
        Colour(cr, p.accent, 0.45);
        cairo_rectangle(cr, 0, 445, w, h - 445);
        cairo_fill(cr);
    }
    // Each page has its own mark in the page area.
    Colour(cr, p.accent, 1.0, 0.35);
    cairo_set_line_width(cr, 3);
    switch (state) {
        case 0:  // calibration: a target
            cairo_arc(cr, 470, 360, 40, 0, 2 * M_PI);
            cairo_stroke(cr);
            cairo_move_to(cr, 420, 360);
            cairo_line_to(cr, 520, 360);
            cairo_move_to(cr, 470, 310);
            cairo_line_to(cr, 470, 410);
            cairo_stroke(cr);
            break;
        case 1:
        case 2:
        case 3: {  // setting: the sub-page panel with its sub-tab marked
            if (!p.widePage) {
                Colour(cr, p.back, 1.05);
                RoundedRect(cr, 22, 97, 510, 286, 6);
                cairo_fill(cr);
            }
            Colour(cr, p.accent);
            cairo_rectangle(cr, kSubTabLeft[theme] + (state - 1) * kSubTabPitch, 91, 96, 4);
            cairo_fill(cr);
            break;
        }
        case 4:  // detection: a grid
            for (int x = 30; x <= 530; x += 25) {
                cairo_move_to(cr, x, 330);
                cairo_line_to(cr, x, 430);
            }
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        default:  // support: a speech bubble
            RoundedRect(cr, 400, 320, 120, 70, 12);
            cairo_stroke(cr);
            break;
    }
}

void DrawPicture(cairo_t* cr, const Palette& p, int w, int h) {
    Colour(cr, p.accent);
    RoundedRect(cr, 0, 0, w, h, h / 2.0);
    cairo_fill(cr);
    Colour(cr, p.panel);
    for (int i = 0; i < 3; ++i) {
        cairo_arc(cr, h / 2.0 + i * 24, h / 2.0, 7, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_rectangle(cr, h / 2.0 + 70, h / 2.0 - 3, w - h - 70, 6);
    cairo_fill(cr);
}

// A colour between `rgb` and white.
void Pale(cairo_t* cr, const double rgb[3], double share) {
    cairo_set_source_rgb(cr, rgb[0] + (1 - rgb[0]) * share, rgb[1] + (1 - rgb[1]) * share,
                         rgb[2] + (1 - rgb[2]) * share);
}

void DrawButton(cairo_t* cr, const Palette& p, Kind kind, int variant, int w, int h) {
    const double shades[4] = {1.0, 1.25, 0.75, 1.0};
    const bool tab = kind == Kind::Tab || kind == Kind::SubTab;
    const double radius = tab ? 6 : std::min(8.0, h / 3.0);
    if (tab) {
        RoundedRect(cr, 1, 1, w - 2, h + 8, radius);  // open at the bottom
    } else {
        RoundedRect(cr, 1, 1, w - 2, h - 2, radius);
    }
    // A selected tab joins the page; its caption is always light, so on a light page the tab
    // takes a deep shade of the accent. Sub-tabs of a light page are pale for dark captions.
    const bool joinsPage = tab && variant == 2;
    if (variant == 3) {  // disabled: grey captions must still read on it
        const double grey = p.light ? 0.86 : 0.30;
        cairo_set_source_rgb(cr, grey, grey, grey);
    } else if (joinsPage && kind == Kind::Tab && p.light) {
        Colour(cr, p.accent, 0.6);
    } else if (joinsPage) {
        Colour(cr, p.panel);
    } else if (kind == Kind::SubTab && p.light) {
        Pale(cr, p.accent, variant == 1 ? 0.75 : 0.55);
    } else {
        Colour(cr, p.accent, shades[variant]);
    }
    cairo_fill_preserve(cr);
    Colour(cr, p.edge, 0.8);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    if (joinsPage) {
        if (kind == Kind::Tab && p.light) {
            Colour(cr, p.panel);
        } else {
            Colour(cr, p.accent);
        }
        cairo_rectangle(cr, 4, 2, w - 8, 4);
        cairo_fill(cr);
    }
}

// The arrows of the region buttons, centred.
void DrawArrow(cairo_t* cr, const Palette& p, bool right, int w, int h) {
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    const double d = right ? 1 : -1;
    cairo_move_to(cr, cx - 4 * d, cy - 6);
    cairo_line_to(cr, cx + 5 * d, cy);
    cairo_line_to(cr, cx - 4 * d, cy + 6);
    cairo_close_path(cr);
    Colour(cr, p.panel);
    cairo_fill(cr);
}

void DrawMark(cairo_t* cr, const Palette& p, Kind kind, int variant, int w, int h) {
    const bool checked = variant == 1 || variant == 3;
    const bool disabled = variant >= 2;
    if (kind == Kind::Radio) {
        cairo_arc(cr, w / 2.0, h / 2.0, w / 2.0 - 1.5, 0, 2 * M_PI);
    } else {
        cairo_rectangle(cr, 1.5, 1.5, w - 3, h - 3);
    }
    cairo_set_source_rgb(cr, disabled ? 0.8 : 1.0, disabled ? 0.8 : 1.0, disabled ? 0.8 : 1.0);
    cairo_fill_preserve(cr);
    Colour(cr, p.edge, 0.7);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    if (!checked) {
        return;
    }
    if (disabled) {
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    } else {
        Colour(cr, p.accent);
    }
    if (kind == Kind::Radio) {
        cairo_arc(cr, w / 2.0, h / 2.0, w / 4.0, 0, 2 * M_PI);
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, 2.5);
        cairo_move_to(cr, 3.5, h / 2.0);
        cairo_line_to(cr, w / 2.5, h - 4.0);
        cairo_line_to(cr, w - 3.0, 3.5);
        cairo_stroke(cr);
    }
}

void DrawSliderPart(cairo_t* cr, const Palette& p, Kind kind, int variant, int w, int h) {
    const bool disabled = variant == 1 || variant == 3;
    if (kind == Kind::Thumb) {
        RoundedRect(cr, 1, 1, w - 2, h - 2, 3);
        if (disabled) {
            cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        } else {
            Colour(cr, p.accent, 0.9);
        }
        cairo_fill(cr);
        return;
    }
    const double groove = variant >= 2 ? 8 : 6;  // the smoothness track is wider
    RoundedRect(cr, 2, (h - groove) / 2, w - 4, groove, groove / 2);
    if (disabled) {
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    } else {
        Colour(cr, p.edge);
    }
    cairo_fill(cr);
}

void DrawListRow(cairo_t* cr, const Palette& p, int variant, int w, int h) {
    cairo_rectangle(cr, 0, 0, w, h);
    if (variant == 0) {
        Colour(cr, p.accent, 0.8);
    } else if (variant == 2) {
        Colour(cr, p.accent, p.light && !p.lightList ? 0.95 : 1.3);
    } else if (p.light && !p.lightList) {  // light entries
        Colour(cr, p.accent, 0.6);
    } else {
        Colour(cr, p.back, 0.9);
    }
    cairo_fill(cr);
    Colour(cr, p.edge);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    if (variant == 0) {  // the drop-down arrow
        Colour(cr, p.panel);
        cairo_move_to(cr, w - 18, h / 2.0 - 3);
        cairo_line_to(cr, w - 8, h / 2.0 - 3);
        cairo_line_to(cr, w - 13, h / 2.0 + 4);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

struct Piece {
    int type;  // 0 "PNG", 1 RT_CURSOR, 3 RT_ICON
    std::uint32_t id;
    std::vector<std::uint8_t> bytes;
};

// The region buttons' images: 243-245 the next region (right), 246-248 the previous (left).
bool IsRegionArrow(std::uint32_t id0) {
    return id0 >= 243 && id0 <= 248;
}

std::vector<std::uint8_t> RoleImage(const Role& role, int theme) {
    const Palette& p = kPalettes[theme];
    return PngOfDrawing(role.width, role.height, [&](cairo_t* cr) {
        switch (role.kind) {
            case Kind::Background:
                DrawBackground(cr, p, theme, role.variant, role.width, role.height);
                break;
            case Kind::Picture:
                DrawPicture(cr, p, role.width, role.height);
                break;
            case Kind::Tab:
            case Kind::SubTab:
            case Kind::Button:
                DrawButton(cr, p, role.kind, role.variant, role.width, role.height);
                if (IsRegionArrow(role.id0)) {
                    DrawArrow(cr, p, role.id0 <= 245, role.width, role.height);
                }
                break;
            case Kind::Check:
            case Kind::Radio:
                DrawMark(cr, p, role.kind, role.variant, role.width, role.height);
                break;
            case Kind::Thumb:
            case Kind::Track:
                DrawSliderPart(cr, p, role.kind, role.variant, role.width, role.height);
                break;
            case Kind::ListRow:
                DrawListRow(cr, p, role.variant, role.width, role.height);
                break;
        }
    });
}

std::vector<std::uint8_t> Icon(bool small) {
    return PngOfDrawing(32, 32, [small](cairo_t* cr) {
        const Palette& p = kPalettes[0];
        Colour(cr, p.accent);
        RoundedRect(cr, 2, 2, 28, 28, 6);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, 16, 16, small ? 5 : 8, 0, 2 * M_PI);
        cairo_fill(cr);
    });
}

std::vector<std::uint8_t> Cursor(bool visible) {
    std::vector<std::uint8_t> bytes = {0, 0, 0, 0};  // hot spot 0, 0
    const auto png = PngOfDrawing(32, 32, [visible](cairo_t* cr) {
        if (!visible) {
            return;
        }
        cairo_move_to(cr, 0.5, 0.5);
        cairo_line_to(cr, 0.5, 20);
        cairo_line_to(cr, 5, 15.5);
        cairo_line_to(cr, 9, 24);
        cairo_line_to(cr, 12, 22.5);
        cairo_line_to(cr, 8, 14.5);
        cairo_line_to(cr, 14, 14.5);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
    bytes.insert(bytes.end(), png.begin(), png.end());
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cpl_artwork OUTPUT.cpp LANGUAGE.ini\n");
        return 2;
    }
    std::ifstream languageFile(argv[2], std::ios::binary);
    const std::string language((std::istreambuf_iterator<char>(languageFile)),
                               std::istreambuf_iterator<char>());
    if (!languageFile && !languageFile.eof()) {
        std::fprintf(stderr, "cpl_artwork: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<Piece> pieces;
    const std::vector<Role> roles = Roles();
    for (int theme = 0; theme < controlpanel::app::kThemes; ++theme) {
        for (const Role& role : roles) {
            pieces.push_back({0, ThemeId(theme, role.id0), RoleImage(role, theme)});
        }
    }
    pieces.push_back({0, controlpanel::app::kDisabledTrackTheme2,
                      RoleImage({238, Kind::Track, 1, 225, 20}, 2)});
    pieces.push_back({0, controlpanel::app::kDisabledSmoothTrackTheme2,
                      RoleImage({251, Kind::Track, 3, 225, 20}, 2)});
    pieces.push_back({3, 138, Icon(false)});
    pieces.push_back({3, 139, Icon(true)});
    pieces.push_back({1, 144, Cursor(true)});
    pieces.push_back({1, 145, Cursor(false)});

    std::ofstream out(argv[1], std::ios::binary);
    out << "// Written by cpl_artwork: the control panel's images, icons and cursors.\n"
        << "#include \"controlpanel/app/panel_artwork.h\"\n\n"
        << "namespace controlpanel::app {\n\nnamespace {\n\n"
        << "constexpr unsigned char kBytes[] = {";
    std::size_t offset = 0;
    std::string table;
    for (const Piece& piece : pieces) {
        for (std::size_t i = 0; i < piece.bytes.size(); ++i) {
            if ((offset + i) % 24 == 0) {
                out << "\n   ";
            }
            out << ' ' << static_cast<int>(piece.bytes[i]) << ',';
        }
        table += "    {" + std::to_string(piece.type) + ", " + std::to_string(piece.id) + ", " +
                 std::to_string(offset) + ", " + std::to_string(piece.bytes.size()) + "},\n";
        offset += piece.bytes.size();
    }
    out << "\n};\n\nconstexpr ArtworkPiece kPieces[] = {\n"
        << table << "};\n\n}  // namespace\n\n"
        << "std::span<const ArtworkPiece> ArtworkPieces() {\n    return kPieces;\n}\n\n"
        << "const unsigned char* ArtworkBytes() {\n    return kBytes;\n}\n\n"
        << "std::span<const unsigned char> EnglishLanguageFile() {\n"
        << "    static constexpr unsigned char kText[] = {";
    for (std::size_t i = 0; i < language.size(); ++i) {
        out << (i % 24 == 0 ? "\n       " : "") << ' '
            << static_cast<int>(static_cast<unsigned char>(language[i])) << ',';
    }
    out << " 0};\n    return {kText, sizeof kText - 1};\n}\n\n"
        << "}  // namespace controlpanel::app\n";
    return out ? 0 : 1;
}
