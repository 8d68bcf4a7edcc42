// The multi-display table in the registry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/system/system_exports.h"
#include "platform/display/display_devices.h"
#include "support/machine_test.h"

namespace yol {
namespace {

using platform::DisplayAdapter;
using namespace platform::win32;

DisplayAdapter At(int x, int y, std::uint32_t w, std::uint32_t h) {
    DisplayAdapter a;
    a.x = x;
    a.y = y;
    a.width = w;
    a.height = h;
    return a;
}

class DisplayBoundsTest : public testing::MachineTest {
  protected:
    void Use(std::vector<DisplayAdapter> adapters) {
        auto& displays = machine().Component<platform::DisplayDevices>();
        displays.Clear();
        for (DisplayAdapter& a : adapters) {
            displays.Add(std::move(a));
        }
    }
    // The table's values, "" when the key is missing.
    std::string Table() {
        platform::RegKey key;
        if (machine().Registry().Open(platform::RootKey::LocalMachine,
                                      "SOFTWARE\\TouchScreen\\MultiDisplay", key) != 0) {
            return "";
        }
        std::string text;
        std::string name;
        platform::RegValue value;
        for (std::uint32_t i = 0; key.EnumValue(i, name, &value) == 0; ++i) {
            std::uint32_t v = 0;
            key.GetDword(name, v);
            text += name + "=" + std::to_string(static_cast<std::int32_t>(v)) + " ";
        }
        return text;
    }
};

TEST_F(DisplayBoundsTest, OneDisplayIsWrittenButDoesNotCountAsSeveral) {
    Use({At(0, 0, 1920, 1080)});
    EXPECT_EQ(Yol_RefreshDisplayBounds(), 0);
    EXPECT_EQ(Table(), "ScreenX0=0 ScreenY0=0 ResolutionX0=1920 ResolutionY0=1080 ");
    EXPECT_EQ(debug().CountExact("<YOLLIB>EnumbDisplayDevices failed \n"), 1u);
}

TEST_F(DisplayBoundsTest, SeveralDisplaysReplaceTheOldTable) {
    Use({At(0, 0, 1920, 1080), At(-1280, 0, 1280, 1024), At(1920, -200, 1080, 1920)});
    EXPECT_EQ(Yol_RefreshDisplayBounds(), 1);
    Use({At(0, 0, 1024, 768), At(1024, 0, 800, 600)});
    EXPECT_EQ(Yol_RefreshDisplayBounds(), 1);
    EXPECT_EQ(Table(),
              "ScreenX0=0 ScreenY0=0 ResolutionX0=1024 ResolutionY0=768 "
              "ScreenX1=1024 ScreenY1=0 ResolutionX1=800 ResolutionY1=600 ");
}

TEST_F(DisplayBoundsTest, StopsAtTheFirstDisplayWithoutSettings) {
    DisplayAdapter inactive = At(0, 0, 800, 600);
    inactive.attached = false;
    Use({At(0, 0, 1920, 1080), inactive, At(1920, 0, 1920, 1080)});
    EXPECT_EQ(Yol_RefreshDisplayBounds(), 0);
    EXPECT_EQ(Table(), "ScreenX0=0 ScreenY0=0 ResolutionX0=1920 ResolutionY0=1080 ");
    EXPECT_EQ(debug().CountExact("<YOLLIB>EnumDisplaySettings failed \n"), 1u);
}

}  // namespace
}  // namespace yol
