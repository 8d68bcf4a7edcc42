/*
 * Checks before a run that its output places can be written: missing folders are created, then a
 * file is opened for appending and removed again if the probe created it. Each failure fills error
 * with "cannot write PATH: reason" and returns false.
 */
#include "output_places.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace yolsim {
namespace {

// Always returns false so callers can return its result directly.
bool Fail(const std::filesystem::path& path, const std::string& why, std::string& error) {
    error = "cannot write " + path.string() + ": " + why;
    return false;
}

// Writes the file (keeping what it holds) and takes it away again when it was not there.
bool TryFile(const std::filesystem::path& file, const std::filesystem::path& shown,
             std::string& error) {
    std::error_code ec;
    const bool existed = std::filesystem::exists(file, ec);
    {
        // Append mode leaves the contents of an existing file untouched.
        std::ofstream probe(file, std::ios::binary | std::ios::app);
        if (!probe)
            return Fail(shown, std::strerror(errno), error);
    }
    // Only a file this probe created is removed.
    if (!existed)
        std::filesystem::remove(file, ec);
    return true;
}

bool MakeFolder(const std::filesystem::path& folder, const std::filesystem::path& shown,
                std::string& error) {
    std::error_code ec;
    // A path that exists but is a plain file is refused before create_directories is tried.
    if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec))
        return Fail(shown, folder.string() + " is a file, not a folder", error);
    // Reports no error when the folder is already there, so an existing folder passes.
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return Fail(shown, "cannot make the folder " + folder.string() + ": " + ec.message(),
                    error);
    return true;
}

}  // namespace

bool PrepareOutputFile(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        return Fail(file, "it is a folder", error);
    const std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent, the current folder, which is not made.
    if (!folder.empty() && !MakeFolder(folder, file, error))
        return false;
    return TryFile(file, file, error);
}

bool PrepareOutputFolder(const std::filesystem::path& folder, std::string& error) {
    if (!MakeFolder(folder, folder, error))
        return false;
    // A folder is probed by creating a test file inside it and removing it again; the error names
    // the folder, not the test file.
    return TryFile(folder / ".yolsim-write-test", folder, error);
}

}  // namespace yolsim
