// Icons and cursors of the machine: the ones loaded from module resources or copied (each a handle
// with its image), and the system cursors, which SetSystemCursor and the user's cursor scheme
// change. Tests read a system cursor to see what the user sees.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/desktop_types.h"

namespace platform {
class Machine;
}

namespace platform::window {

struct IconImage {
    bool cursor = false;
    // Where the image came from: "YolCpl.exe#145" for a resource (a copy keeps its source's),
    // "scheme:<path>" for a cursor of the user's scheme, "default" for the system's own.
    std::string origin;
    win32::POINT hotSpot{0, 0};
    std::shared_ptr<const std::vector<std::uint8_t>> png;  // null for the system's own shapes
};

class IconTable {
  public:
    explicit IconTable(Machine&) {}

    // Loaded resources are shared: the same module and id give the same handle every time.
    std::uintptr_t Shared(const std::string& key, const IconImage& image);
    std::uintptr_t Add(IconImage image);
    // The image of a handle (a stock cursor id gives the system's own shape); null when unknown.
    std::shared_ptr<const IconImage> Find(std::uintptr_t handle) const;
    // Shared handles stay; false for an unknown handle.
    bool Destroy(std::uintptr_t handle);

  private:
    mutable std::mutex mutex_;
    std::map<std::uintptr_t, std::shared_ptr<const IconImage>> images_;
    std::map<std::string, std::uintptr_t> shared_;
    std::uintptr_t next_ = 0x20000;
};

// The shapes the system shows for each OCR_ id.
class SystemCursors {
  public:
    explicit SystemCursors(Machine&) {}

    IconImage Current(win32::DWORD id) const;
    void Set(win32::DWORD id, IconImage image);
    void ResetToDefault(win32::DWORD id);

  private:
    mutable std::mutex mutex_;
    std::map<win32::DWORD, IconImage> changed_;
};

}  // namespace platform::window
