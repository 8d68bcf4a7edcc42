// Language texts looked up beside the program, with the English fallback, and the user manual
// opened from the language's folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "panel_machine.h"
#include "panelshared/language_texts.h"
#include "panelshared/user_manual.h"
#include "platform/shell/shell_records.h"

namespace controlpanel::testing {
namespace {

// Fixture that runs panel code on a simulated Windows 10.0 machine whose system language is set by
// the constructor; ChineseSystem below passes 2052 instead of the default 1033.
class Texts : public PanelMachine, public ::testing::Test {
  protected:
    explicit Texts(std::uint16_t language = 1033) : PanelMachine(OnWindows(10, 0, language)) {}

    // Runs GetLanguageText inside AsPanel so the lookup sees the panel program's folder and
    // language, then hands the result back to the test.
    std::string Text(int key) {
        std::string text;
        AsPanel([&text, key] { text = panelshared::GetLanguageText(key); });
        return text;
    }
};

class ChineseSystem : public Texts {
  protected:
    ChineseSystem() : Texts(2052) {}
};

TEST_F(Texts, EveryKeyOfTheEnglishFileHasATextAndAMissingKeyShowsItsNumber) {
    // Installs the English file, which the lookups below read.
    InstallEnglishTexts();
    EXPECT_EQ(Text(1), "Touchscreen Control Panel");
    EXPECT_EQ(Text(156), "No touchscreen is selected.");
    // Key 170 is absent from the file, so the lookup falls back to the key's decimal number as
    // text.
    EXPECT_EQ(Text(170), "170");
    for (int key : {2, 4, 5, 6, 8, 22, 23, 24, 25, 26, 27, 28, 30, 31, 33, 34, 35, 44, 45, 46, 47,
                    49, 50, 52, 83, 84, 85, 86, 87, 92, 96, 121, 125, 130, 138, 139, 140, 141, 142,
                    143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 157, 158, 159,
                    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 171, 172, 173, 174, 175, 177,
                    178, 179, 180, 181, 182, 183, 184, 185, 187, 188, 189, 190, 191,
                    // The classic panel's dialogs.
                    3, 7, 9, 10, 21, 29, 32, 36, 37, 38, 39, 40, 41, 42, 43, 48, 51, 53, 71, 72, 73,
                    74, 75, 81, 82, 88, 89, 91, 122, 132}) {
        // A result equal to the key's number means the key was missing; streaming the key names
        // which one failed.
        EXPECT_NE(Text(key), std::to_string(key)) << key;
    }
    for (int key = 11; key <= 18; ++key) {
        EXPECT_NE(Text(key), std::to_string(key)) << key;
    }
}

TEST_F(Texts, WithoutALanguageFileEveryTextIsEmpty) {
    // With no language file at all, the lookup gives an empty string rather than the number
    // fallback.
    EXPECT_EQ(Text(1), "");
    EXPECT_EQ(Text(2), "");
}

TEST_F(Texts, LongTextsAreCutAndOtherBytesPassAsTheyAre) {
    WriteProgramFile("Language\\1033.ini",
                     "[Language]\n1=" + std::string(3000, 'w') + "\n2=Kalibrierung \xE4\xF6\xFC\n");
    // The 3000-character value comes back cut to kMaxLanguageText characters.
    EXPECT_EQ(Text(1), std::string(panelshared::kMaxLanguageText, 'w'));
    // Bytes above 0x7F come back unchanged, with no code page conversion.
    EXPECT_EQ(Text(2), "Kalibrierung \xE4\xF6\xFC");
}

TEST_F(ChineseSystem, TheSystemsLanguageComesFirstElseEnglish) {
    InstallEnglishTexts();
    // No 2052.ini exists yet, so the English file answers.
    EXPECT_EQ(Text(2), "Match");
    WriteProgramFile("Language\\2052.ini", "[Language]\n2=\xC6\xA5\xC5\xE4\n");
    EXPECT_EQ(Text(2), "\xC6\xA5\xC5\xE4");
    // Once 2052.ini exists it is the only file read, so key 5 falls back to its number instead of
    // the English text.
    EXPECT_EQ(Text(5), "5");  // the system's file is used even where it lacks a key
}

// OpenUserManual returns 0 when the manual opens, otherwise a text key saying why; only the system
// language's folder (2052) counts.
TEST_F(ChineseSystem, TheManualOfTheLanguagesFolderOpensOrTheLineSaysWhy) {
    int shown = -1;
    AsPanel([&shown] { shown = panelshared::OpenUserManual(); });
    EXPECT_EQ(shown, panelshared::kTextManualMissing);  // no folder at all
    WriteProgramFile("1033\\UserManual.pdf", "%PDF");
    AsPanel([&shown] { shown = panelshared::OpenUserManual(); });
    EXPECT_EQ(shown, panelshared::kTextManualMissing);  // only the English one
    WriteProgramFile("2052\\UserManual.pdf", "%PDF");
    AsPanel([&shown] { shown = panelshared::OpenUserManual(); });
    EXPECT_EQ(shown, panelshared::kTextNoAssociation);

    HKEY key = nullptr;
    // Registering .pdf in HKEY_CLASSES_ROOT gives the manual an association, so the next open
    // succeeds; the size 7 covers "Reader" and its terminating null.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".pdf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("Reader"), 7);
    RegCloseKey(key);
    AsPanel([&shown] { shown = panelshared::OpenUserManual(); });
    EXPECT_EQ(shown, 0);
    // The shell records show exactly one open, of the 2052 manual under the program folder.
    const auto opened = machine_.Component<platform::shell::ShellRecords>().Opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].file, "C:\\Program Files\\Yol\\2052\\UserManual.pdf");
}

TEST_F(Texts, OtherLanguagesOpenTheEnglishManual) {
    std::string path;
    // On this 1033 system the path points at the 1033 folder under the module directory.
    AsPanel([&path] { path = panelshared::UserManualPath(panelshared::GetModuleDirectory()); });
    EXPECT_EQ(path, "C:\\Program Files\\Yol\\1033\\UserManual.pdf");
}

TEST_F(Texts, AProgramFolderLongerThanAPathStillFindsItsTextsAndManual) {
    // Three 120-character levels make the folder longer than the 260-character MAX_PATH limit.
    const auto folder = machine_.Files().ProgramFolder() / std::string(120, 'a') /
                        std::string(120, 'b') / std::string(120, 'c');
    std::filesystem::create_directories(folder / "Language");
    std::filesystem::copy_file(std::filesystem::path(YOL_LANGUAGE_DIR) / "1033.ini",
                               folder / "Language" / "1033.ini");
    std::string text;
    std::string manual;
    // Runs the lambda as YolCpl.exe from the long folder, so GetModuleDirectory reports that
    // folder; the lambda's 0 is the exit code.
    auto program = machine_.StartProgram({"YolCpl.exe", folder}, [&] {
        text = panelshared::GetLanguageText(2);
        manual = panelshared::UserManualPath(panelshared::GetModuleDirectory());
        return 0;
    });
    // Waits for the program to end before reading text and manual, which the program sets.
    ASSERT_EQ(program->Wait(10000), platform::WaitResult::Signaled);
    EXPECT_EQ(text, "Match");
    EXPECT_EQ(manual, "C:\\Program Files\\Yol\\" + std::string(120, 'a') + "\\" +
                          std::string(120, 'b') + "\\" + std::string(120, 'c') +
                          "\\1033\\UserManual.pdf");
}

}  // namespace
}  // namespace controlpanel::testing
