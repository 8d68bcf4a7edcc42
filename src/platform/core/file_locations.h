#pragma once
// Where a machine keeps its files: a root folder on disk (drive C:) with the usual Windows folders.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FileLocations {
  public:
    // An empty root makes a fresh temporary folder, removed with the machine unless kept.
    // A given root is created when missing and never removed.
    FileLocations(const std::filesystem::path& root, bool keepRoot);
    ~FileLocations();
    FileLocations(const FileLocations&) = delete;
    FileLocations& operator=(const FileLocations&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path TempFolder() const;     // <root>/Windows/Temp
    std::filesystem::path SystemFolder() const;   // <root>/Windows/System32
    std::filesystem::path ProgramFolder() const;  // <root>/Program Files/Yol
    void KeepRoot(bool keep) { removeOnExit_ = !keep && ownsRoot_; }

    // Programs see Windows paths: drive C: is the root folder. A host path below the root becomes
    // "C:\..."; any other host path comes back empty.
    std::string ToWindowsPath(const std::filesystem::path& hostPath) const;
    // "C:\Windows\Temp\x.txt" (either separator, any case for existing entries) becomes the
    // host path below the root. Empty for another drive, a relative path, or a path that would
    // leave the root through "..".
    std::filesystem::path ToHostPath(std::string_view windowsPath) const;

    // A folder whose files the programs may read but not create, change or replace (as a folder
    // the user has no write permission on); the refusal is ERROR_ACCESS_DENIED.
    void SetReadOnlyFolder(const std::filesystem::path& hostFolder, bool readOnly);
    // Whether a host path lies in (or is) such a folder.
    bool WritesRefused(const std::filesystem::path& hostPath) const;

  private:
    std::filesystem::path root_;
    bool ownsRoot_ = false;
    bool removeOnExit_ = false;
    mutable std::mutex readOnlyMutex_;
    std::vector<std::filesystem::path> readOnlyFolders_;
};

}  // namespace platform
