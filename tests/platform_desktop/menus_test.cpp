// Menus: a template loaded from resources, items changed in code, and popup menus a person
// answers (at once, while the program keeps its messages, or not at all).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "platform/desktop/menus.h"
#include "platform/desktop/win32_menu.h"
#include "platform/resources/module_resources.h"
#include "platform/resources/win32_resources.h"
#include "support/machine_test.h"

namespace platform::window::testing {
namespace {

// A menu template: one popup holding "&Setting" (32772) and "E&xit" (32771).
std::vector<std::uint8_t> TrayMenuTemplate() {
    // Builds the bytes little-endian, 16 bits at a time.
    std::vector<std::uint8_t> bytes;
    const auto word = [&bytes](std::uint16_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    // Each character goes in as its own 16-bit word, so only single-byte text fits, and a zero
    // word ends the string.
    const auto text = [&word](const std::string& value) {
        for (char c : value) {
            word(static_cast<std::uint8_t>(c));
        }
        word(0);
    };
    word(0);  // version
    word(0);  // header size
    // The popup is the only top-level item, so it carries MF_END. A popup item has flags and text
    // but no ID.
    word(MF_POPUP | MF_END);
    text("Tray");
    // Ordinary items carry flags, then ID, then text; MF_END on the second item closes the popup's
    // list.
    word(MF_STRING);
    word(32772);
    text("&Setting");
    word(MF_STRING | MF_END);
    word(32771);
    text("E&xit");
    return bytes;
}

class Menus : public yol::testing::MachineTest {
  protected:
    Menus() {
        TheDesktop();
        // Both resources are registered under this process's name, so LoadMenuA with
        // GetModuleHandleA(nullptr) finds IDs 240 and 241. ID 241 holds only five bytes.
        machine().Component<resources::ModuleResources>().Register(
            ThisProcess().Name(),
            {{resources::ResourceKey{std::uint16_t{4}}, std::uint16_t{240}, TrayMenuTemplate()},
             {resources::ResourceKey{std::uint16_t{4}}, std::uint16_t{241},
              std::vector<std::uint8_t>{0, 0, 0, 0, 0x10}}});
    }
    // Reads item text by position into a 64-byte buffer, so longer text comes back cut; on failure
    // the zeroed buffer gives an empty string.
    std::string ItemText(HMENU menu, int position) {
        char text[64] = {};
        GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
        return text;
    }
};

TEST_F(Menus, ATemplateLoadsWithItsPopupAndItemsChangeInPlace) {
    const HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(240));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    // A popup item has no command ID, so the call reports -1.
    EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(-1));
    const HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 2);
    EXPECT_EQ(GetMenuItemID(popup, 0), 32772u);
    EXPECT_EQ(ItemText(popup, 1), "E&xit");
    // Replaces the text in place; the item keeps its ID 32772 and its position.
    ASSERT_TRUE(ModifyMenuA(popup, 0, MF_BYPOSITION | MF_STRING, 32772, "Show"));
    EXPECT_EQ(ItemText(popup, 0), "Show");
    EXPECT_TRUE(SetMenuDefaultItem(popup, 0, TRUE));
    // Position 5 lies past the two items.
    EXPECT_FALSE(SetMenuDefaultItem(popup, 5, TRUE));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(GetMenuItemCount(popup), -1);  // its popups went with it
    // Cut short: refused.
    EXPECT_EQ(LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(241)), nullptr);
    // ID 242 was never registered.
    EXPECT_EQ(LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(242)), nullptr);
}

TEST_F(Menus, APopupAnswerIsReturnedOrPostedAndOnlyEnabledCommandsCount) {
    std::vector<WPARAM> commands;
    Handler handler = [&commands](HWND, UINT message, WPARAM wParam,
                                  LPARAM) -> std::optional<LRESULT> {
        if (message == WM_COMMAND) {
            commands.push_back(wParam);
        }
        return std::nullopt;
    };
    const HWND owner = CreateTestWindow(handler, {0, 0, 50, 50});
    const HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 1, "One");
    AppendMenuA(popup, MF_STRING | MF_GRAYED, 2, "Two");
    auto& tracking = machine().Component<MenuTracking>();
    // Answers are consumed one per TrackPopupMenu call, in order: 1, then 2 (grayed), then 1, then
    // 0 for no choice.
    std::vector<UINT> answers = {1, 2, 1, 0};
    tracking.SetAnswerer([&answers](const ShownMenu&) {
        const UINT answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    // With TPM_RETURNCMD the chosen ID is returned and nothing is posted; the grayed 2 counts as
    // no choice, so the second call gives 0.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 10, 20, 0, owner, nullptr), 1);
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 10, 20, 0, owner, nullptr), 0);
    // Without TPM_RETURNCMD the call returns nonzero and posts the command to the owner, where it
    // arrives with the Pump; answer 0 returns FALSE.
    EXPECT_TRUE(TrackPopupMenu(popup, TPM_LEFTBUTTON, 10, 20, 0, owner, nullptr));
    EXPECT_FALSE(TrackPopupMenu(popup, TPM_LEFTBUTTON, 10, 20, 0, owner, nullptr));
    Pump();
    // Only the third call's command reaches the owner.
    EXPECT_EQ(commands, std::vector<WPARAM>{1});
    const auto shown = tracking.Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].at.x, 10);
    EXPECT_EQ(shown[0].menu.items.size(), 2u);
    // Each call is recorded with its position and items; a menu answered at once is not left open.
    EXPECT_FALSE(shown[0].open);
}

TEST_F(Menus, AnOpenMenuWaitsForItsAnswerWhileTheProgramRuns) {
    std::atomic<int> result{-1};
    // The program thread stays in TrackPopupMenu until the test answers; result starts at -1 so
    // that an early return would show.
    auto program = machine().StartProgram({"Menu.exe", {}}, [&result] {
        Handler none;
        const HWND owner = CreateTestWindow(none, {0, 0, 50, 50});
        const HMENU popup = CreatePopupMenu();
        AppendMenuA(popup, MF_STRING, 7, "Seven");
        result = TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, owner, nullptr);
        return 0;
    });
    auto& tracking = machine().Component<MenuTracking>();
    // Polls on the machine's clock, up to 100 times 10 ms, until the menu appears.
    for (int i = 0; i < 100 && tracking.Shown().empty(); ++i) {
        machine().Clock().Sleep(10);
    }
    ASSERT_EQ(tracking.Shown().size(), 1u);
    EXPECT_TRUE(tracking.Shown()[0].open);
    // Choose answers the open menu, and the program's call then returns 7.
    EXPECT_TRUE(tracking.Choose(7));
    ASSERT_EQ(program->Wait(2000), WaitResult::Signaled);
    EXPECT_EQ(result.load(), 7);
    // With that menu answered and closed, there is nothing left to choose.
    EXPECT_FALSE(tracking.Choose(7));
}

}  // namespace
}  // namespace platform::window::testing
