#pragma once
// Loadable modules of a machine (LoadLibraryA / GetProcAddress): named modules with named exports,
// each in a folder of the machine's drive. Module and folder names match case-insensitively; a
// module name without extension means ".dll".

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

using ExportedProc = void (*)();

class ModuleTable {
  public:
    // Where a module registered without a folder lives.
    static constexpr std::string_view kSystemFolder = "C:\\Windows\\System32";

    // folder: a Windows path ("C:\\Program Files\\Yol"); empty means the system folder.
    void Register(std::string_view moduleName, std::map<std::string, ExportedProc> exports,
                  std::string_view folder = {});
    // Every module of that name, in whatever folder.
    void Unregister(std::string_view moduleName);

    // A name with a folder loads only from that folder; a bare name is looked for in the
    // folders given, in order. 0 when no module is found.
    std::uintptr_t Load(std::string_view moduleName, std::span<const std::string> searchFolders);
    // The system folder only.
    std::uintptr_t Load(std::string_view moduleName);
    ExportedProc Find(std::uintptr_t module, std::string_view procName) const;
    // The handle of a module of that name that is loaded now; 0 otherwise. Takes no reference.
    std::uintptr_t Loaded(std::string_view moduleName) const;
    bool Free(std::uintptr_t module);
    // The file name (lower case, with extension) of a module handle; empty when unknown.
    std::string NameOf(std::uintptr_t module) const;

  private:
    // (folder, file name), both lower case.
    using Key = std::pair<std::string, std::string>;
    static std::string FileKey(std::string_view moduleName);
    static std::string FolderKey(std::string_view folder);
    struct Module {
        std::uintptr_t handle = 0;
        std::map<std::string, ExportedProc> exports;
        std::uint32_t loads = 0;
    };
    std::uintptr_t LoadLocked(const Key& key);

    mutable std::mutex mutex_;
    std::map<Key, Module> modules_;
    std::uintptr_t nextHandle_ = 0x10000000;
};

}  // namespace platform
