#include "devicelib/discovery/device_path.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "devicelib/transport/debug_line.h"

namespace devicelib {
namespace {

constexpr std::size_t kCollectionSuffixChars = 6;
constexpr std::size_t kCompareLineBufferSize = 780;

using PathCopy = std::array<char, kDevicePathBufferSize>;

// A zeroed buffer holding at most `count` characters of the path, letters A-Z lowered.
PathCopy LoweredCopy(const char* path, std::size_t count) {
    PathCopy copy{};
    const std::size_t length = std::min(strnlen(path, kDevicePathBufferSize - 1), count);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = path[i];
        copy[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return copy;
}

}  // namespace

void CopyPathToEntry(const char* path, char* entry) {
    const std::size_t length = strnlen(path, kDevicePathBufferSize - 1);
    std::memcpy(entry, path, length);
    entry[length] = '\0';
}

int CompareDevicePath(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    const std::size_t lengthA = strnlen(a, kDevicePathBufferSize - 1);
    const PathCopy copyA = LoweredCopy(a, lengthA);
    const PathCopy copyB = LoweredCopy(b, lengthA);
    const std::string_view viewA(copyA.data(), lengthA);

    const std::size_t col = viewA.find("col");
    if (col == std::string_view::npos) {
        WriteDebugLine("CompareDevicePath...No collection in the path.\n");
        return 0;
    }
    if (std::memcmp(copyA.data(), copyB.data(), col) != 0) {
        return 0;
    }
    const std::size_t hash = viewA.find('#', col);
    if (hash == std::string_view::npos) {
        WriteDebugLine("CompareDevicePath...No instance part in the path.\n");
        return 0;
    }
    const std::size_t start = hash + 1;
    const std::size_t end = std::min(viewA.find('#', start), lengthA);
    const std::size_t instanceChars = end - start;
    if (instanceChars <= kCollectionSuffixChars) {
        WriteDebugLine("CompareDevicePath...No instance part in the path.\n");
        return 0;
    }
    const std::size_t compareChars = instanceChars - kCollectionSuffixChars;
    const int same = std::memcmp(copyA.data() + start, copyB.data() + start, compareChars) == 0;
    WriteDebugLineBounded(kCompareLineBufferSize, "%s.%s.comLen:%d.result:%d\r\n",
                          copyA.data() + start, copyB.data() + start,
                          static_cast<int>(compareChars), same);
    return same;
}

}  // namespace devicelib
