// The panel as it is painted: every tab and sub-tab in each of the three themes, a caption whose
// word is wider than its box, and the longest texts of the list, the information line and the
// version line, against reference pictures. A long text's region is compared on its own, so that
// a text cut short is a large part of what differs.
#include <cairo.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "controlpanel/app/panel_ids.h"
#include "panel_program.h"

namespace controlpanel::testing {
namespace {

using platform::window::testing::ExpectLooksLikeReference;

// A page as the pictures name it: the tab and, on the Setting tab, the sub-tab.
struct View {
    const char* name;
    int tab;
    int subTab;  // 0: none
};

constexpr View kViews[] = {
    {"calibration", app::kTabCalibration, 0},
    {"setting_mode", app::kTabSetting, app::kSubTabMode},
    {"setting_option", app::kTabSetting, app::kSubTabOption},
    {"setting_sound", app::kTabSetting, app::kSubTabSound},
    {"detection", app::kTabDetection, 0},
    {"support", app::kTabSupport, 0},
};

class PanelPictures : public PanelProgram {
  protected:
    // Shows the view and rests the pointer in the window's bottom left corner, off every item.
    void Show(const View& view) {
        ClickCode(view.tab);
        if (view.subTab != 0) {
            ClickCode(view.subTab);
        }
        MovePointer({2, Snapshot().items[app::kBackgroundItem].rect.bottom - 3});
        ASSERT_EQ(Snapshot().currentTab, view.tab);
    }

    // A region of the window (client pixels, kept within it) against its reference picture.
    void ExpectRegionLooksLikeReference(RECT region, const std::string& name) {
        auto picture = Picture();
        ASSERT_NE(picture, nullptr);
        const int width = cairo_image_surface_get_width(picture.get());
        const int height = cairo_image_surface_get_height(picture.get());
        region = {std::max(0, static_cast<int>(region.left)),
                  std::max(0, static_cast<int>(region.top)),
                  std::min(width, static_cast<int>(region.right)),
                  std::min(height, static_cast<int>(region.bottom))};
        ASSERT_GT(region.right, region.left);
        ASSERT_GT(region.bottom, region.top);
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> part(
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, region.right - region.left,
                                       region.bottom - region.top),
            &cairo_surface_destroy);
        cairo_t* cr = cairo_create(part.get());
        cairo_set_source_surface(cr, picture.get(), -region.left, -region.top);
        cairo_paint(cr);
        cairo_destroy(cr);
        ExpectLooksLikeReference(part.get(), name);
    }

    // The right column from below the closed list down to the information line's bottom.
    RECT InformationRegion() {
        const PanelSnapshot shown = Snapshot();
        const RECT& line = shown.items[app::kInformationLineItem].rect;
        return {line.left - 12, shown.items[app::kTouchscreenListItem].rect.bottom + 2,
                shown.items[app::kBackgroundItem].rect.right, line.bottom + 4};
    }
};

TEST_F(PanelPictures, EveryTabAndSubTabInEachTheme) {
    Attach(sim::ControllerFamily::PointFrame, 0x80);
    Attach(sim::ControllerFamily::Model85);
    Launch();
    for (int theme = 0; theme < 3; ++theme) {
        ASSERT_EQ(Snapshot().currentTheme, theme);
        for (const View& view : kViews) {
            Show(view);
            auto picture = Picture();
            ASSERT_NE(picture, nullptr);
            ExpectLooksLikeReference(picture.get(),
                                     "panel_theme" + std::to_string(theme) + "_" + view.name);
        }
        Wheel(1);
    }
}

TEST_F(PanelPictures, AWordWiderThanItsBoxIsBrokenInside) {
    const auto english = app::EnglishLanguageFile();
    std::string texts(english.begin(), english.end());
    const std::size_t line = texts.find("\n152=");
    ASSERT_NE(line, std::string::npos);
    texts.replace(line + 1, texts.find('\n', line + 1) - line - 1,
                  "152=Touchscreen" + std::string(60, 'x') + "support and more words after it.");
    WriteProgramFile("Language\\1033.ini", texts);
    Launch();
    Show(kViews[5]);
    auto picture = Picture();
    ASSERT_NE(picture, nullptr);
    ExpectLooksLikeReference(picture.get(), "panel_long_word");
}

}  // namespace
}  // namespace controlpanel::testing

namespace controlpanel::testing {
namespace {

// The longest message of all, in each theme: shown whole, on as many lines as it takes.
TEST_F(PanelPictures, TheLongestMessageShowsWholeOnTheInformationLineInEachTheme) {
    Attach();
    Launch();
    const View option = kViews[2];
    for (int theme = 0; theme < 3; ++theme) {
        ASSERT_EQ(Snapshot().currentTheme, theme);
        Show(option);
        ClickCode(app::kRightClickCheckCode);  // right click by press and hold, which Windows keeps
                                               // on this system
        ClickCode(app::kApplyCode);            // Apply
        MovePointer({2, Snapshot().items[app::kBackgroundItem].rect.bottom - 3});
        ASSERT_EQ(Snapshot().informationLine,
                  "Windows now handles press and hold; the change takes effect after you sign in "
                  "again.");
        ExpectRegionLooksLikeReference(InformationRegion(),
                                       "panel_theme" + std::to_string(theme) + "_message_longest");
        if (theme == 0) {
            auto picture = Picture();
            ExpectLooksLikeReference(picture.get(), "panel_theme0_message_longest_window");
        }
        Wheel(1);
    }
}

// Ten touchscreens whose serial numbers differ only in their last two characters, the tenth
// chosen: every entry, the tenth the widest, shows whole in the list's first row and in the open
// list of each theme.
TEST_F(PanelPictures, TheWidestEntriesShowWholeInTheListOfEachTheme) {
    for (int i = 0; i < 10; ++i) {
        std::array<std::uint8_t, 20> serial{};
        const std::string text = "YP80-001310000" + std::to_string(40 + i);
        std::copy(text.begin(), text.end(), serial.begin());
        Attach().Controller().SetBlock(sim::BlockId::ProductSerial, serial);
    }
    Launch();
    const PanelSnapshot shown = Snapshot();
    ASSERT_EQ(shown.entries.size(), 10u);
    EXPECT_EQ(shown.entries[9], "No.10 YP80-00131000049");
    for (int theme = 0; theme < 3; ++theme) {
        POINT list{};
        ASSERT_TRUE(app::ItemCentreOfCode(Snapshot(), 7, list));
        ClickAt(list);
        RECT row = Snapshot().listRowRect;
        const int height = row.bottom - row.top;
        if (theme == 0) {
            ClickAt({(row.left + row.right) / 2, row.top + 10 * height + height / 2});
            ASSERT_EQ(Snapshot().selectedEntry, 9);
            ClickAt(list);
        }
        ASSERT_TRUE(Snapshot().listOpen);
        MovePointer({2, Snapshot().items[app::kBackgroundItem].rect.bottom - 3});
        row = Snapshot().listRowRect;
        ExpectRegionLooksLikeReference(
            {row.left - 4, row.top - 4, row.right + 4, row.top + 11 * height + 4},
            "panel_theme" + std::to_string(theme) + "_list_widest");
        ClickAt({(row.left + row.right) / 2, row.top + height / 2});  // closes it
        ASSERT_FALSE(Snapshot().listOpen);
        Wheel(1);
    }
}

// The version line without a touchscreen, and with a barcode filling its whole block.
TEST_F(PanelPictures, TheVersionLineShowsWholeWithoutATouchscreen) {
    Launch();
    const RECT line = Snapshot().items[app::kVersionLineItem].rect;
    ExpectRegionLooksLikeReference(
        {0, line.top - 20, Snapshot().items[app::kBackgroundItem].rect.right, line.bottom + 4},
        "panel_version_line_none");
}

TEST_F(PanelPictures, TheVersionLineShowsABarcodeFillingItsWholeBlock) {
    auto& device = Attach();
    std::array<std::uint8_t, 58> barcode{};
    barcode.fill('7');
    barcode.back() = 'S';
    device.Controller().SetBlock(sim::BlockId::ExtendedBarcode, barcode);
    Launch();
    MovePointer({2, Snapshot().items[app::kBackgroundItem].rect.bottom - 3});
    const RECT line = Snapshot().items[app::kVersionLineItem].rect;
    ExpectRegionLooksLikeReference(
        {0, line.top - 20, Snapshot().items[app::kBackgroundItem].rect.right, line.bottom + 4},
        "panel_version_line_longest_barcode");
}

}  // namespace
}  // namespace controlpanel::testing
