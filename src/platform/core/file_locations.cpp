#include "platform/core/file_locations.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/ascii_case.h"

namespace platform {

namespace fs = std::filesystem;

FileLocations::FileLocations(const fs::path& root, bool keepRoot) {
    if (root.empty()) {
        std::string pattern = (fs::temp_directory_path() / "yol-machine-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create the machine's root folder under " +
                                     fs::temp_directory_path().string());
        }
        root_ = pattern;
        ownsRoot_ = true;
        removeOnExit_ = !keepRoot;
    } else {
        root_ = fs::absolute(root);
        fs::create_directories(root_);
    }
    fs::create_directories(TempFolder());
    fs::create_directories(SystemFolder());
    fs::create_directories(ProgramFolder());
}

FileLocations::~FileLocations() {
    if (removeOnExit_) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

fs::path FileLocations::TempFolder() const {
    return root_ / "Windows" / "Temp";
}

fs::path FileLocations::SystemFolder() const {
    return root_ / "Windows" / "System32";
}

fs::path FileLocations::ProgramFolder() const {
    return root_ / "Program Files" / "Yol";
}

}  // namespace platform

namespace platform {

std::string FileLocations::ToWindowsPath(const fs::path& hostPath) const {
    const fs::path absolute = fs::absolute(hostPath).lexically_normal();
    const fs::path relative = absolute.lexically_relative(root_);
    if (relative.empty() || *relative.begin() == "..") {
        return {};
    }
    std::string windows = "C:";
    for (const fs::path& part : relative) {
        if (part == ".") {
            continue;
        }
        windows += '\\';
        windows += part.string();
    }
    if (windows == "C:") {
        windows += '\\';
    }
    return windows;
}

namespace {
// The entry of folder whose name matches part, preferring an exact match (Windows names match
// without regard to case).
std::string MatchEntry(const fs::path& folder, const std::string& part) {
    std::error_code error;
    if (fs::exists(folder / part, error)) {
        return part;
    }
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (EqualNoCase(name, part)) {
            return name;
        }
    }
    return part;
}
}  // namespace

fs::path FileLocations::ToHostPath(std::string_view windowsPath) const {
    if (windowsPath.size() < 3 || std::tolower(static_cast<unsigned char>(windowsPath[0])) != 'c' ||
        windowsPath[1] != ':' || (windowsPath[2] != '\\' && windowsPath[2] != '/')) {
        return {};
    }
    std::vector<std::string> parts;
    std::size_t start = 3;
    while (start <= windowsPath.size()) {
        std::size_t end = windowsPath.find_first_of("\\/", start);
        if (end == std::string_view::npos) {
            end = windowsPath.size();
        }
        const std::string part(windowsPath.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (parts.empty()) {
                return {};  // would leave the machine's drive
            }
            parts.pop_back();
            continue;
        }
        if (part.find('\0') != std::string::npos) {
            return {};
        }
        parts.push_back(part);
    }
    fs::path host = root_;
    for (const std::string& part : parts) {
        host /= MatchEntry(host, part);
    }
    return host;
}

void FileLocations::SetReadOnlyFolder(const fs::path& hostFolder, bool readOnly) {
    fs::path folder = fs::absolute(hostFolder).lexically_normal();
    if (folder.filename().empty()) {
        folder = folder.parent_path();  // "Saved/" and "Saved" are the same folder
    }
    std::lock_guard lock(readOnlyMutex_);
    std::erase(readOnlyFolders_, folder);
    if (readOnly) {
        readOnlyFolders_.push_back(folder);
    }
}

bool FileLocations::WritesRefused(const fs::path& hostPath) const {
    const fs::path path = fs::absolute(hostPath).lexically_normal();
    std::lock_guard lock(readOnlyMutex_);
    for (const fs::path& folder : readOnlyFolders_) {
        const fs::path relative = path.lexically_relative(folder);
        if (!relative.empty() && *relative.begin() != "..") {
            return true;
        }
    }
    return false;
}

}  // namespace platform
