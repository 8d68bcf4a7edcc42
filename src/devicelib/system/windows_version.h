#pragma once
// The system's version numbers as ntdll reports them.

#include <cstdint>
#include <optional>

namespace yol::system {

struct NtVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};

// Loads ntdll for the one query and unloads it again; nothing when ntdll cannot be loaded (with
// the debug line "LoadLibrary failed") or lacks the query.
std::optional<NtVersion> ReadNtVersion();

constexpr bool AtLeast(const NtVersion& v, std::uint32_t major, std::uint32_t minor) {
    return v.major > major || (v.major == major && v.minor >= minor);
}

}  // namespace yol::system
