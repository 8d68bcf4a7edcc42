#include "platform/core/module_table.h"

#include <cctype>

namespace platform {

std::string ModuleTable::Key(std::string_view moduleName) {
    // Only the file name counts; a name without extension means a DLL.
    const std::size_t slash = moduleName.find_last_of("\\/");
    if (slash != std::string_view::npos) {
        moduleName.remove_prefix(slash + 1);
    }
    std::string key;
    for (char c : moduleName) {
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (key.find('.') == std::string::npos) {
        key += ".dll";
    }
    return key;
}

void ModuleTable::Register(std::string_view moduleName,
                           std::map<std::string, ExportedProc> exports) {
    std::lock_guard lock(mutex_);
    Module& module = modules_[Key(moduleName)];
    module.handle = nextHandle_;
    nextHandle_ += 0x10000;
    module.exports = std::move(exports);
}

void ModuleTable::Unregister(std::string_view moduleName) {
    std::lock_guard lock(mutex_);
    modules_.erase(Key(moduleName));
}

std::uintptr_t ModuleTable::Load(std::string_view moduleName) {
    std::lock_guard lock(mutex_);
    auto it = modules_.find(Key(moduleName));
    if (it == modules_.end()) {
        return 0;
    }
    ++it->second.loads;
    return it->second.handle;
}

std::uintptr_t ModuleTable::Loaded(std::string_view moduleName) const {
    std::lock_guard lock(mutex_);
    auto it = modules_.find(Key(moduleName));
    return it == modules_.end() || it->second.loads == 0 ? 0 : it->second.handle;
}

ExportedProc ModuleTable::Find(std::uintptr_t module, std::string_view procName) const {
    std::lock_guard lock(mutex_);
    for (const auto& [key, entry] : modules_) {
        if (entry.handle == module) {
            auto proc = entry.exports.find(std::string(procName));
            return proc == entry.exports.end() ? nullptr : proc->second;
        }
    }
    return nullptr;
}

bool ModuleTable::Free(std::uintptr_t module) {
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : modules_) {
        if (entry.handle == module && entry.loads > 0) {
            --entry.loads;
            return true;
        }
    }
    return false;
}

}  // namespace platform
