// The settings file beside the program in the folder of the system's language (else 1033): numbers,
// missing keys, negative, huge and non-numeric values, over-long texts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "calibration/calib_settings.h"
#include "platform/core/machine.h"
#include "support/machine_test.h"

namespace yol::calib {
namespace {

class Settings : public yol::testing::MachineTest {
  protected:
    Settings() : MachineTest(Options()) {}
    static platform::MachineOptions Options() {
        platform::MachineOptions options;
        options.languageId = 2052;
        return options;
    }

    // Runs body as a program of the machine (whose folder the lookup starts from).
    template <class Body>
    void InProgram(Body body) {
        auto process = machine().StartProgram({"YolCpl.exe", {}}, [&] {
            body();
            return 0;
        });
        process->Wait();
    }

    void WriteSettings(const std::string& language, const std::string& text) {
        const auto folder = machine().Files().ProgramFolder() / language;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / kSettingsFile) << text;
    }
};

TEST_F(Settings, BuiltInValuesWithoutAFile) {
    CalibSettings settings;
    InProgram([&] { settings = LoadCalibSettings(); });
    EXPECT_EQ(settings.minWidth, 400);
    EXPECT_EQ(settings.buttonWidth, 72);
    EXPECT_EQ(settings.confirmTimeout, 30);
    EXPECT_EQ(settings.noResponseTimeout, 60);
    EXPECT_FALSE(settings.okText);
}

TEST_F(Settings, TheFolder1033ServesLanguage2052AndItsValuesAreRead) {
    WriteSettings("1033",
                  "[Config]\n"
                  "YolCalib_Button_Width = -5\n"
                  "YolCalib_Button_Height=abc\n"
                  "YolCalib_CalibArea_MinWidth=99999999999999999999\n"
                  "YolCalib_Timeout_NoResponse=12seconds\n"
                  "[Language]\n"
                  "YolCalib_Button_OK=Fine\n"
                  "YolCalib_Static_Calibrated=" +
                      std::string(2000, 'x') + "\n");
    CalibSettings settings;
    std::optional<std::string> path;
    InProgram([&] {
        settings = LoadCalibSettings();
        path = FindCalibFile(kSettingsFile);
    });
    ASSERT_TRUE(path);
    EXPECT_NE(path->find("\\1033\\YolCalib_Config.ini"), std::string::npos);
    EXPECT_EQ(settings.buttonWidth, 72);        // negative: the built-in value
    EXPECT_EQ(settings.buttonHeight, 0);        // no digits
    EXPECT_EQ(settings.minWidth, 2147483647);   // saturated; the window clamps it to its monitor
    EXPECT_EQ(settings.noResponseTimeout, 12);  // leading digits
    EXPECT_EQ(settings.confirmTimeout, 0);      // missing from an existing file
    EXPECT_EQ(settings.okText, "Fine");
    EXPECT_EQ(settings.cancelText, "");  // the file exists: an empty text
    EXPECT_EQ(settings.calibrated.size(), kMaxSettingText);
}

TEST_F(Settings, TheSystemLanguageFolderComesFirst) {
    WriteSettings("1033", "[Config]\nYolCalib_Button_Space=1\n");
    WriteSettings("2052", "[Config]\nYolCalib_Button_Space=2\n");
    CalibSettings settings;
    InProgram([&] { settings = LoadCalibSettings(); });
    EXPECT_EQ(settings.buttonSpace, 2);
}

}  // namespace
}  // namespace yol::calib
