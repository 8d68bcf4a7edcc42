// The panel as it is painted: every tab and sub-tab in each of the three themes, and a caption
// whose word is wider than its box, against reference pictures.
#include <fstream>
#include <iterator>
#include <string>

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
    {"calibration", app::kTabCalibration, 0}, {"setting_mode", app::kTabSetting, app::kSubTabMode},
    {"setting_option", app::kTabSetting, app::kSubTabOption},
    {"setting_sound", app::kTabSetting, app::kSubTabSound},
    {"detection", app::kTabDetection, 0},     {"support", app::kTabSupport, 0},
};

class PanelPictures : public PanelProgram {
  protected:
    // Shows the view and rests the pointer in the window's bottom left corner, off every item.
    void Show(const View& view) {
        ClickCode(view.tab);
        if (view.subTab != 0) {
            ClickCode(view.subTab);
        }
        MovePointer({2, Snapshot().items[0].rect.bottom - 3});
        ASSERT_EQ(Snapshot().currentTab, view.tab);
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
            ExpectLooksLikeReference(picture.get(), "panel_theme" + std::to_string(theme) + "_" +
                                                        view.name);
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
