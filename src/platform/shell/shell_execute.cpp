// Opening documents through their type's association.
#include <filesystem>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/core/win32_registry.h"
#include "platform/shell/shell_records.h"
#include "platform/shell/win32_shell.h"

namespace platform::shell {

// Both Add and Opened take the mutex, and Opened returns a copy, so calls from several process
// threads do not interleave.
void ShellRecords::Add(OpenedDocument document) {
    std::lock_guard lock(mutex_);
    opened_.push_back(std::move(document));
}

std::vector<OpenedDocument> ShellRecords::Opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

}  // namespace platform::shell

namespace platform::win32 {

namespace {

// Each result, error code or success, is returned as an HINSTANCE value.
HINSTANCE Result(std::uintptr_t value) {
    return reinterpret_cast<HINSTANCE>(value);
}

// The extension's class has a non-empty default value (the program id of its association).
bool HasAssociation(const std::string& file) {
    // Searching for either '.' or '\' keeps a dot inside a folder name from counting.
    // "C:\a.b\readme" finds the '\' and has no association. For "x.txt" the key opened is ".txt".
    const auto dot = file.find_last_of(".\\");
    if (dot == std::string::npos || file[dot] != '.') {
        return false;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, file.substr(dot).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    char programId[256] = {};
    // One byte is held back, so the zeroed array stays terminated even when the value fills the
    // buffer.
    DWORD size = sizeof programId - 1;
    DWORD type = 0;
    const bool found =
        RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(programId), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && programId[0] != '\0';
    RegCloseKey(key);
    return found;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, int show) {
    // Any value above 32 means success; this one carries no further meaning.
    constexpr std::uintptr_t kOpened = 42;
    if (file == nullptr || file[0] == '\0') {
        return Result(SE_ERR_FNF);
    }
    Machine& machine = ThisMachine();
    const std::filesystem::path host = machine.Files().ToHostPath(file);
    std::error_code error;
    // The folder is checked before the file, so a missing folder gives SE_ERR_PNF even though the
    // file is missing too. A name that maps to no host path also gives SE_ERR_PNF.
    if (host.empty() || !std::filesystem::is_directory(host.parent_path(), error)) {
        return Result(SE_ERR_PNF);
    }
    if (!std::filesystem::is_regular_file(host, error)) {
        return Result(SE_ERR_FNF);
    }
    // The association is looked up from the Windows name as passed, not from the host path.
    if (!HasAssociation(file)) {
        return Result(SE_ERR_NOASSOC);
    }
    shell::OpenedDocument document;
    document.processId = ThisProcess().Id();
    document.verb = verb != nullptr ? verb : "open";
    document.file = file;
    document.parameters = parameters != nullptr ? parameters : "";
    document.show = show;
    // No program is run here; the opened document is only recorded, and the recording is the
    // call's whole effect.
    machine.Component<shell::ShellRecords>().Add(std::move(document));
    return Result(kOpened);
}

}  // namespace platform::win32
