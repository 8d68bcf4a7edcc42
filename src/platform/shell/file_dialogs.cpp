// The file-name dialog: its request recorded, its answer from the machine's FileDialogs.
#include <algorithm>
#include <cstring>

#include "platform/core/machine.h"
#include "platform/shell/shell_records.h"
#include "platform/shell/win32_shell.h"

namespace platform::win32 {
namespace {

// Kept per thread so CommDlgExtendedError reports the calling thread's own last result; every
// return path of GetSaveFileNameA sets it.
thread_local DWORD lastDialogError = 0;

// The pairs of a double-terminated filter; a filter without its final empty text ends at
// `limit` bytes rather than running on.
std::vector<std::pair<std::string, std::string>> FilterPairs(LPCSTR filter) {
    // Caps the bytes read from the filter, so a filter missing its final empty text stops at 4096
    // bytes instead of reading on.
    constexpr std::size_t kLimit = 4096;
    std::vector<std::pair<std::string, std::string>> pairs;
    if (filter == nullptr) {
        return pairs;
    }
    std::size_t at = 0;
    // An empty text at a pair's start ends the filter. For example, "Text (*.txt)\0*.txt\0\0"
    // reads a 12-character description (at becomes 13) and then "*.txt" (at becomes 19). At that
    // point filter[19] is '\0', so the result is one pair.
    while (at < kLimit && filter[at] != '\0') {
        const std::string description(filter + at, strnlen(filter + at, kLimit - at));
        at += description.size() + 1;
        // A description that reaches the limit has no room for patterns, so it is dropped rather
        // than paired with nothing.
        if (at >= kLimit) {
            break;
        }
        const std::string patterns(filter + at, strnlen(filter + at, kLimit - at));
        at += patterns.size() + 1;
        pairs.emplace_back(description, patterns);
    }
    return pairs;
}

}  // namespace

BOOL GetSaveFileNameA(LPOPENFILENAMEA dialog) {
    // The record must reach lpstrDefExt, because that field is read below. A missing or
    // zero-length file buffer is refused the same way, with CDERR_STRUCTSIZE.
    if (dialog == nullptr ||
        dialog->lStructSize < offsetof(OPENFILENAMEA, lpstrDefExt) + sizeof dialog->lpstrDefExt ||
        dialog->lpstrFile == nullptr || dialog->nMaxFile == 0) {
        lastDialogError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    shell::FileDialogRecord record;
    record.processId = ThisProcess().Id();
    record.owner = dialog->hwndOwner;
    record.title = dialog->lpstrTitle != nullptr ? dialog->lpstrTitle : "";
    // The starting name is read only within nMaxFile bytes, so an unterminated buffer is not read
    // past its end.
    record.fileName.assign(dialog->lpstrFile, strnlen(dialog->lpstrFile, dialog->nMaxFile));
    record.filter = FilterPairs(dialog->lpstrFilter);
    record.defaultExtension = dialog->lpstrDefExt != nullptr ? dialog->lpstrDefExt : "";
    record.flags = dialog->Flags;
    // Blocks until the box is answered, either by the machine's answerer or by a test's Answer,
    // while this thread's messages keep being pumped.
    const auto answer = ThisMachine().Component<shell::FileDialogs>().Show(std::move(record));
    // Both no value (a cancel, or the program ending) and an empty path count as a cancel: FALSE
    // with error 0.
    if (!answer.has_value() || answer->empty()) {
        lastDialogError = 0;
        return FALSE;
    }
    // The path needs one more byte for its terminator. A 10-character path needs 11, so nMaxFile
    // 10 fails here.
    if (answer->size() + 1 > dialog->nMaxFile) {
        lastDialogError = FNERR_BUFFERTOOSMALL;
        // The needed size is clamped to fit the WORD stored in the buffer's first two bytes, and
        // it is stored only when the buffer has those two bytes.
        const auto needed = static_cast<WORD>(std::min<std::size_t>(answer->size() + 1, 0xFFFF));
        if (dialog->nMaxFile >= 2) {
            std::memcpy(dialog->lpstrFile, &needed, sizeof needed);
        }
        return FALSE;
    }
    std::memcpy(dialog->lpstrFile, answer->c_str(), answer->size() + 1);
    // Either separator ends the folder part. For "C:\docs\a.txt", slash is 7, so nFileOffset is 8;
    // dot is 9, so nFileExtension is 10.
    const std::size_t slash = answer->find_last_of("\\/");
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = answer->find_last_of('.');
    dialog->nFileOffset = static_cast<WORD>(name);
    // With no dot, or a dot only inside a folder name, the extension offset is the path's length,
    // which points at the terminator.
    dialog->nFileExtension =
        static_cast<WORD>(dot == std::string::npos || dot < name ? answer->size() : dot + 1);
    lastDialogError = 0;
    return TRUE;
}

DWORD CommDlgExtendedError() {
    return lastDialogError;
}

}  // namespace platform::win32
