// The panel's captions and messages from the language file beside it, by the system's language,
// and the Support tab: its contact lines and Help opening the user manual of the language.
#include <filesystem>

#include "controlpanel/app/panel_ids.h"
#include "panel_program.h"

namespace controlpanel::testing {
namespace {

// A panel fixture on a Windows 10 machine whose system language is 2052, so the panel looks for
// Language\\2052.ini and the 2052 manual folder.
class ChinesePanel : public PanelProgram {
  protected:
    ChinesePanel() : PanelProgram(OnWindows(10, 0, 2052)) {}

    // Makes the .pdf extension name a handler, so the shell has a program to open the user manual;
    // a failed key creation stops the test here.
    void AssociatePdf() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".pdf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // A null value name sets the key's default value; 7 bytes covers the six letters and the
        // terminating null.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("Reader"), 7);
        RegCloseKey(key);
    }
    std::vector<platform::shell::OpenedDocument> Opened() {
        return machine_.Component<platform::shell::ShellRecords>().Opened();
    }
};

// With no Language\\2052.ini written, the captions and the tray tip come from the English texts.
TEST_F(ChinesePanel, WithoutItsOwnFileTheEnglishCaptionsShow) {
    Launch();
    const PanelSnapshot shown = Snapshot();
    EXPECT_EQ(shown.items[app::kCalibrationTabItem].text, "Calibration");
    EXPECT_EQ(shown.items[app::kMatchItem].text, "Match");
    ASSERT_TRUE(TrayIcon().has_value());
    EXPECT_EQ(TrayIcon()->tip, "Touchscreen Control Panel");
}

// The file holds only key 177, so the Calibration tab's caption comes from it, while Match, whose
// key is absent, shows its key number 2.
TEST_F(ChinesePanel, AKeyMissingFromItsFileShowsItsNumber) {
    WriteProgramFile("Language\\2052.ini", "[Language]\n177=\xD0\xA3\xD7\xBC\n");
    Launch();
    const PanelSnapshot shown = Snapshot();
    EXPECT_EQ(shown.items[app::kCalibrationTabItem].text, "\xD0\xA3\xD7\xBC");
    EXPECT_EQ(shown.items[app::kMatchItem].text, "2");
}

// The files written persist across steps, so each step adds to the last; only the final step, with
// the 2052 manual and a .pdf handler, opens anything.
TEST_F(ChinesePanel, HelpOpensTheManualOfTheLanguageOrSaysWhyNot) {
    Launch();
    ClickCode(app::kTabSupport);
    const PanelSnapshot support = Snapshot();
    EXPECT_EQ(support.items[app::kTelephoneItem].text, "Telephone: +1 555 0100");
    EXPECT_EQ(support.items[app::kAddressItem].text, "Address: 100 Example Road, Springfield");
    EXPECT_EQ(support.items[app::kEmailItem].text, "E-mail: support@example.com");
    EXPECT_EQ(support.items[app::kHelpItem].text, "Help");

    struct Step {
        const char* file;  // written before the click; empty: none
        bool associate;
        const char* line;
    };
    const Step steps[] = {
        {"", false, "The user manual could not be found."},  // no folder
        {"1033\\UserManual.pdf", false, "The user manual could not be found."},
        {"2052\\Other.pdf", false, "The user manual could not be found."},  // folder, no file
        {"2052\\UserManual.pdf", false, "No program is set up to open the user manual."},
        {"", true, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.file);
        if (step.file[0] != '\0') {
            WriteProgramFile(step.file, "%PDF");
        }
        if (step.associate) {
            AssociatePdf();
        }
        // Leaving and re-entering Support clears the information line, so each check sees only the
        // message from this step's Help click.
        ClickCode(app::kTabCalibration);  // clears the line
        ClickCode(app::kTabSupport);
        ClickCode(app::kHelpCode);
        EXPECT_EQ(Snapshot().informationLine, step.line);
    }
    // Failed attempts record no opened document, so exactly one entry shows that only the last
    // click opened the manual.
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0].file, "C:\\Program Files\\Yol\\2052\\UserManual.pdf");
}

class PanelWithoutTexts : public PanelProgram {
  protected:
    // Removes the English texts before the panel starts, leaving it no language file at all.
    PanelWithoutTexts() {
        std::filesystem::remove(machine_.Files().ProgramFolder() / "Language" / "1033.ini");
    }
};

TEST_F(PanelWithoutTexts, CaptionsAreEmptyAndThePanelStillWorks) {
    Attach();
    Launch();
    PanelSnapshot shown = Snapshot();
    for (const int item : {2, 3, 4, 5, 10, 11, 65}) {
        EXPECT_EQ(shown.items[item].text, "") << item;
    }
    // The list still holds the one attached touchscreen, and tab clicks still work without any
    // captions.
    EXPECT_EQ(shown.entries.size(), 1u);
    ClickCode(app::kTabSetting);
    EXPECT_EQ(Snapshot().currentTab, app::kTabSetting);
}

}  // namespace
}  // namespace controlpanel::testing
