#pragma once
// A minimal process record: programs run on a machine as processes with their own module folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/clock.h"

namespace platform {

class ThreadObject;

struct ProcessOptions {
    std::string name;                    // image name, e.g. "YolCpl.exe"
    std::filesystem::path moduleFolder;  // empty: the machine's program folder
    // A program whose manifest declares the current system sees its true version; one without
    // is told 6.2 on Windows 8.1 and later, as Windows does.
    bool declaresCurrentSystem = true;
};

class Process {
  public:
    Process(std::uint32_t id, std::string name, std::filesystem::path moduleFolder,
            bool declaresCurrentSystem = true);

    std::uint32_t Id() const { return id_; }
    const std::string& Name() const { return name_; }
    const std::filesystem::path& ModuleFolder() const { return moduleFolder_; }
    // Full path of the program's image: module folder / name.
    std::filesystem::path ModulePath() const { return moduleFolder_ / name_; }
    bool DeclaresCurrentSystem() const { return declaresCurrentSystem_; }

    // The folder relative paths start from (a host path); the module folder at start.
    std::filesystem::path CurrentFolder() const;
    void SetCurrentFolder(std::filesystem::path folder);

    // Waits for the program's main function to return; Failed for a record with no program.
    WaitResult Wait(std::uint32_t timeoutMs = kInfinite) const;
    std::optional<std::uint32_t> ExitCode() const;
    std::shared_ptr<ThreadObject> MainThread() const;

    // The program's own globals: one T per process, made on first use. Programs of one machine
    // share the host's address space, so what a Windows program keeps in a global lives here.
    template <class T>
    T& Local() {
        std::lock_guard lock(mutex_);
        for (auto& [type, object] : locals_) {
            if (type == std::type_index(typeid(T))) {
                return *static_cast<T*>(object.get());
            }
        }
        auto object = std::make_shared<T>();
        locals_.emplace_back(std::type_index(typeid(T)), object);
        return *object;
    }

  private:
    friend class Machine;
    void SetMainThread(std::shared_ptr<ThreadObject> thread);

    const std::uint32_t id_;
    const std::string name_;
    const std::filesystem::path moduleFolder_;
    const bool declaresCurrentSystem_;
    mutable std::mutex mutex_;  // the main thread is set while the program may already run
    std::shared_ptr<ThreadObject> mainThread_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> locals_;
    std::filesystem::path currentFolder_;
};

}  // namespace platform
