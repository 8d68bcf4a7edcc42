/*
 * Works out the quarter-turn count sent to the touchscreens. It asks the vendor display library's
 * NvGetDisplayInfo first, then the primary display's raw mode. Each library lives in a
 * SystemLibrary whose scope bounds its load: the vendor one is freed before the display settings
 * are read, and the OEM one is held only while its presence is tested.
 */
#include "touchhelper/display_rotation.h"

#include <cstring>
#include <utility>

#include "platform/core/win32_base.h"
#include "platform/display/win32_display.h"

namespace touchhelper {
namespace {

using namespace platform::win32;

// A vendor library loaded from the system folder for the length of one question.
class SystemLibrary {
  public:
    explicit SystemLibrary(const char* name)
        : module_(LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
    // Frees only a library that loaded, so a failed load leaves nothing to release.
    ~SystemLibrary() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    // Copying is deleted so that two owners never free the same module.
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    FARPROC Find(const char* name) const { return GetProcAddress(module_, name); }

  private:
    HMODULE module_;
};

std::uint32_t PrimaryDisplayOrientation() {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // A failed settings query gives orientation 0 rather than an error.
    if (!EnumDisplaySettingsExA(nullptr, ENUM_CURRENT_SETTINGS, &mode, EDS_RAWMODE)) {
        return 0;
    }
    // Values above DMDO_270 fall back to 0, which keeps the result within 0..3.
    return mode.dmDisplayOrientation <= DMDO_270 ? mode.dmDisplayOrientation : 0;
}

// Only the four quarter turns are orientations; anything else the library says counts as none.
std::uint32_t OrientationOfDegrees(std::uint32_t degrees) {
    switch (degrees) {
        case 0:
        case 90:
        case 180:
        case 270:
            // For example, 270 degrees gives 3.
            return degrees / 90;
        default:
            return 0;
    }
}

}  // namespace

std::uint32_t GetDisplayRotation() {
    {
        const SystemLibrary nvidia("NVCPL.dll");
        // Once the vendor library loads, its answer is final: a failed query returns 0, and the
        // OEM swap below is never applied on this path.
        if (nvidia.Loaded()) {
            const auto query =
                reinterpret_cast<NvGetDisplayInfoProc>(nvidia.Find("NvGetDisplayInfo"));
            if (query == nullptr) {
                return PrimaryDisplayOrientation();
            }
            NvDisplayInfo info{};
            info.size = sizeof info;
            info.flags = kNvDisplayInfoRequest;
            return query("0", &info) ? OrientationOfDegrees(info.rotationDegrees) : 0;
        }
    }
    std::uint32_t orientation = PrimaryDisplayOrientation();
    const SystemLibrary oem("Oemdspif.dll");
    if (oem.Loaded() && (orientation == DMDO_90 || orientation == DMDO_270)) {
        // This OEM's panels turn the other way.
        orientation = orientation == DMDO_90 ? DMDO_270 : DMDO_90;
    }
    return orientation;
}

}  // namespace touchhelper
