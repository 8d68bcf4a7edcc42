// Event sources writing into the machine's system event log.
#include <memory>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/services/win32_services.h"

namespace platform::win32 {

namespace {

// The object behind a handle from RegisterEventSourceA; it holds only the source name, which is
// copied into each entry.
struct EventSource {
    std::string name;
};

// Bounds a report: more strings or data than the system log takes is refused.
constexpr WORD kMaxStrings = 256;
constexpr DWORD kMaxData = 61440;

}  // namespace

HANDLE RegisterEventSourceA(LPCSTR serverName, LPCSTR sourceName) {
    // Only the local machine is served: any non-empty server name fails with ERROR_INVALID_NAME.
    if (serverName != nullptr && serverName[0] != '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (sourceName == nullptr || sourceName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(
        ThisMachine().Handles().Insert(std::make_shared<EventSource>(EventSource{sourceName})));
}

BOOL ReportEventA(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PVOID, WORD numStrings,
                  DWORD dataSize, LPCSTR* strings, LPVOID rawData) {
    Machine& machine = ThisMachine();
    auto source = machine.Handles().Get<EventSource>(reinterpret_cast<std::uintptr_t>(eventLog));
    if (source == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Counts above the bounds, or non-zero counts with a null array, fail before anything is
    // written.
    if (numStrings > kMaxStrings || dataSize > kMaxData || (numStrings > 0 && strings == nullptr) ||
        (dataSize > 0 && rawData == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    EventLogEntry entry;
    entry.source = source->name;
    entry.eventId = eventId;
    entry.type = type;
    entry.category = category;
    for (WORD i = 0; i < numStrings; ++i) {
        // A null entry in the strings array is written as an empty string.
        entry.strings.emplace_back(strings[i] != nullptr ? strings[i] : "");
    }
    const auto* bytes = static_cast<const std::uint8_t*>(rawData);
    // With dataSize 0 the copied range is empty.
    entry.data.assign(bytes, bytes + dataSize);
    machine.SystemEventLog().Write(std::move(entry));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL DeregisterEventSource(HANDLE eventLog) {
    Machine& machine = ThisMachine();
    const auto value = reinterpret_cast<std::uintptr_t>(eventLog);
    // The Get check limits closing to event source handles, so a handle of another kind fails
    // without being closed.
    if (machine.Handles().Get<EventSource>(value) == nullptr || !machine.Handles().Close(value)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}  // namespace platform::win32
