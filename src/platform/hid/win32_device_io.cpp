// DeviceIoControl on a driver's device interface: a buffered device control through the device's
// default queue, waited for on the caller's thread.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/core/machine.h"
#include "platform/core/sync.h"
#include "platform/hid/device_file.h"
#include "platform/hid/win32_hid.h"
#include "platform/kernel/wdf_request.h"
#include "platform/pnp/pnp_manager.h"

namespace platform::win32 {

namespace {

// What the completion leaves for the waiting caller.
struct Outcome {
    explicit Outcome(Clock& clock) : done(clock, EventType::ManualReset) {}
    Event done;
    kernel::NTSTATUS status = kernel::STATUS_PENDING;
    std::vector<std::uint8_t> output;
    std::uintptr_t information = 0;
};

}  // namespace

HANDLE OpenDeviceInterfaceFile(LPCSTR path, DWORD access) {
    Machine& machine = ThisMachine();
    auto* pnp = machine.FindComponent<pnp::PnpManager>();
    const auto found = pnp != nullptr ? pnp->FindInterface(path) : std::nullopt;
    if (!found) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<hid::DeviceFile>(hid::DeviceFile{found->instanceId, path, access});
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(machine.Handles().Insert(std::move(file)));
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD inputLength, LPVOID output,
                     DWORD outputLength, LPDWORD returned, LPOVERLAPPED overlapped) {
    if (returned != nullptr)
        *returned = 0;
    Machine* machine = TryThisMachine();
    auto file =
        machine != nullptr && device != nullptr && device != INVALID_HANDLE_VALUE
            ? machine->Handles().Get<hid::DeviceFile>(reinterpret_cast<std::uintptr_t>(device))
            : nullptr;
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped != nullptr || (input == nullptr && inputLength != 0) ||
        (output == nullptr && outputLength != 0)) {
        SetLastError(overlapped != nullptr ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto outcome = std::make_shared<Outcome>(machine->Clock());
    auto request = kernel::WdfRequest::DeviceIoctl(code, input, inputLength, outputLength,
                                                   [outcome](kernel::WdfRequest& r) {
                                                       outcome->status = r.Status();
                                                       outcome->information = r.Information();
                                                       outcome->output = r.SystemBuffer();
                                                       outcome->done.Set();
                                                   });
    machine->Component<pnp::PnpManager>().SendRequest(file->instanceId, std::move(request));
    // Removal of the device completes a request its driver keeps, so the wait ends.
    if (outcome->done.Wait() != WaitResult::Signaled) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    if (!kernel::NT_SUCCESS(outcome->status)) {
        SetLastError(ErrorFromStatus(outcome->status));
        return FALSE;
    }
    // A driver reporting more than the caller's buffer gets only what fits.
    const std::size_t copied =
        std::min<std::size_t>({outcome->information, outputLength, outcome->output.size()});
    if (copied != 0)
        std::memcpy(output, outcome->output.data(), copied);
    if (returned != nullptr)
        *returned = static_cast<DWORD>(copied);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace platform::win32
