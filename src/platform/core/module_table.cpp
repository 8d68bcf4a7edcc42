#include "platform/core/module_table.h"

#include <cctype>

namespace platform {
namespace {

std::string Lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::size_t LastSeparator(std::string_view path) {
    return path.find_last_of("\\/");
}

}  // namespace

std::string ModuleTable::FileKey(std::string_view moduleName) {
    // Only the file name counts; a name without extension means a DLL.
    const std::size_t slash = LastSeparator(moduleName);
    if (slash != std::string_view::npos) {
        moduleName.remove_prefix(slash + 1);
    }
    std::string key = Lower(moduleName);
    if (key.find('.') == std::string::npos) {
        key += ".dll";
    }
    return key;
}

std::string ModuleTable::FolderKey(std::string_view folder) {
    std::string key = Lower(folder.empty() ? kSystemFolder : folder);
    for (char& c : key) {
        if (c == '/') {
            c = '\\';
        }
    }
    while (!key.empty() && key.back() == '\\') {
        key.pop_back();
    }
    return key;
}

void ModuleTable::Register(std::string_view moduleName, std::map<std::string, ExportedProc> exports,
                           std::string_view folder) {
    std::lock_guard lock(mutex_);
    Module& module = modules_[Key{FolderKey(folder), FileKey(moduleName)}];
    module.handle = nextHandle_;
    nextHandle_ += 0x10000;
    module.exports = std::move(exports);
}

void ModuleTable::Unregister(std::string_view moduleName) {
    std::lock_guard lock(mutex_);
    const std::string file = FileKey(moduleName);
    std::erase_if(modules_, [&file](const auto& entry) { return entry.first.second == file; });
}

std::uintptr_t ModuleTable::LoadLocked(const Key& key) {
    auto it = modules_.find(key);
    if (it == modules_.end()) {
        return 0;
    }
    ++it->second.loads;
    return it->second.handle;
}

std::uintptr_t ModuleTable::Load(std::string_view moduleName,
                                 std::span<const std::string> searchFolders) {
    std::lock_guard lock(mutex_);
    const std::string file = FileKey(moduleName);
    const std::size_t slash = LastSeparator(moduleName);
    if (slash != std::string_view::npos) {
        return LoadLocked(Key{FolderKey(moduleName.substr(0, slash)), file});
    }
    for (const std::string& folder : searchFolders) {
        if (const std::uintptr_t module = LoadLocked(Key{FolderKey(folder), file})) {
            return module;
        }
    }
    return 0;
}

std::uintptr_t ModuleTable::Load(std::string_view moduleName) {
    const std::string system(kSystemFolder);
    return Load(moduleName, std::span(&system, 1));
}

std::uintptr_t ModuleTable::Loaded(std::string_view moduleName) const {
    std::lock_guard lock(mutex_);
    const std::string file = FileKey(moduleName);
    for (const auto& [key, entry] : modules_) {
        if (key.second == file && entry.loads > 0) {
            return entry.handle;
        }
    }
    return 0;
}

std::string ModuleTable::NameOf(std::uintptr_t module) const {
    std::lock_guard lock(mutex_);
    for (const auto& [key, entry] : modules_) {
        if (entry.handle == module) {
            return key.second;
        }
    }
    return {};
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
