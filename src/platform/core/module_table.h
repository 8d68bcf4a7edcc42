#pragma once
// Loadable modules of a machine (LoadLibraryA / GetProcAddress): named modules with named exports.
// Module names match case-insensitively; a name without extension means ".dll".

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

using ExportedProc = void (*)();

class ModuleTable {
  public:
    void Register(std::string_view moduleName, std::map<std::string, ExportedProc> exports);
    void Unregister(std::string_view moduleName);

    // 0 when no module of that name exists.
    std::uintptr_t Load(std::string_view moduleName);
    ExportedProc Find(std::uintptr_t module, std::string_view procName) const;
    // The handle of a module that is loaded now; 0 otherwise. Takes no reference.
    std::uintptr_t Loaded(std::string_view moduleName) const;
    bool Free(std::uintptr_t module);

  private:
    static std::string Key(std::string_view moduleName);
    struct Module {
        std::uintptr_t handle = 0;
        std::map<std::string, ExportedProc> exports;
        std::uint32_t loads = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Module> modules_;
    std::uintptr_t nextHandle_ = 0x10000000;
};

}  // namespace platform
