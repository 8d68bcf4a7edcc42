// I/O targets: where a driver sends the requests it creates. The base target runs a formatted
// transfer inline; a bus target (USB) completes on the bus's thread; a remote target opened by
// name hands each request to the named device, which completes it now or later.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/ntstatus.h"
#include "platform/kernel/wdf_driver.h"
#include "platform/kernel/wdf_memory.h"
#include "platform/kernel/wdf_object.h"
#include "platform/kernel/wdf_request.h"

namespace platform {
class Machine;
class Event;
}  // namespace platform

namespace platform::kernel {

class WdfDevice;
using WDFDEVICE = WdfDevice*;

inline constexpr std::uint32_t WDF_REQUEST_SEND_OPTION_TIMEOUT = 0x1;
inline constexpr std::uint32_t WDF_REQUEST_SEND_OPTION_IGNORE_TARGET_STATE = 0x2;
inline constexpr std::uint32_t WDF_REQUEST_SEND_OPTION_SYNCHRONOUS = 0x4;
struct WDF_REQUEST_SEND_OPTIONS {
    std::uint32_t Flags = 0;
    std::int64_t Timeout = 0;  // negative: relative, in 100 ns units
};
inline void WDF_REQUEST_SEND_OPTIONS_INIT(WDF_REQUEST_SEND_OPTIONS* options, std::uint32_t flags) {
    *options = WDF_REQUEST_SEND_OPTIONS{};
    options->Flags = flags;
}
inline void WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(WDF_REQUEST_SEND_OPTIONS* options,
                                                 std::int64_t timeout) {
    options->Flags |= WDF_REQUEST_SEND_OPTION_TIMEOUT;
    options->Timeout = timeout;
}

enum WDF_IO_TARGET_SENT_IO_ACTION {
    WdfIoTargetCancelSentIo = 1,
    WdfIoTargetWaitForSentIoToComplete = 2,
    WdfIoTargetLeaveSentIoPending = 3,
};

class WdfIoTarget : public WdfObject {
  public:
    virtual NTSTATUS Start() { return STATUS_SUCCESS; }
    virtual void Stop() {}
    // Stops with what becomes of the requests sent and not completed.
    virtual void Stop(WDF_IO_TARGET_SENT_IO_ACTION) { Stop(); }
    // Hands a formatted request on; false when the target refuses it (its status says why).
    virtual bool Send(WdfRequest& request, const WDF_REQUEST_SEND_OPTIONS* options);
    // A request sent here completed (called once, before its completion routine).
    virtual void OnRequestCompleted(WdfRequest&) {}
    // The sender gives up on one request it sent (its time-out passed).
    virtual void CancelSent(WdfRequest&) {}
};

void NotifyTargetOfCompletion(WdfIoTarget& target, WdfRequest& request);

NTSTATUS WdfIoTargetStart(WDFIOTARGET target);
void WdfIoTargetStop(WDFIOTARGET target, WDF_IO_TARGET_SENT_IO_ACTION action);

// A request the driver formats and sends; its parent is the target (or the driver).
NTSTATUS WdfRequestCreate(const WDF_OBJECT_ATTRIBUTES* attributes, WDFIOTARGET target,
                          WDFREQUEST* request);
// Sends a formatted request. With WDF_REQUEST_SEND_OPTION_SYNCHRONOUS it returns once the request
// completed (or was cancelled after its time-out); otherwise its completion routine runs when the
// target completes it, which may be before this returns.
bool WdfRequestSend(WDFREQUEST request, WDFIOTARGET target,
                    const WDF_REQUEST_SEND_OPTIONS* options);

// --- Devices reached by name ----------------------------------------------------------------

// The far side of a remote target: a device object of another driver ("\??\COM3").
class NamedDevice {
  public:
    virtual ~NamedDevice() = default;
    // Takes a request; its next stack location says what it asks. The device completes it
    // exactly once, at once or later, on any thread.
    virtual void Dispatch(WdfRequest& request) = 0;
    // The sender gives up on a request it sent: one still held is completed STATUS_CANCELLED.
    virtual void Cancel(WdfRequest& request) = 0;
    // A target opens the device by name and closes it again; a device that serves one handle
    // at a time refuses a second opening (STATUS_ACCESS_DENIED).
    virtual NTSTATUS OpenHandle() { return STATUS_SUCCESS; }
    virtual void CloseHandle() {}
};

// The machine's object-manager names of devices ("\??\COM3", "\DosDevices\COM3").
class DeviceNameDirectory {
  public:
    explicit DeviceNameDirectory(Machine& machine);
    // False when the name is taken.
    bool Register(std::string name, std::shared_ptr<NamedDevice> device);
    void Unregister(std::string_view name);
    std::shared_ptr<NamedDevice> Find(std::string_view name) const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::shared_ptr<NamedDevice>>> names_;
};

// A remote I/O target: created on a device, opened by a device name, closed, deleted.
class WdfRemoteIoTarget final : public WdfIoTarget {
  public:
    WdfRemoteIoTarget();
    ~WdfRemoteIoTarget() override;

    NTSTATUS Open(const std::string& name);
    // Cancels what was sent and forgets the device.
    void Close();
    NTSTATUS Start() override;
    void Stop() override;
    void Stop(WDF_IO_TARGET_SENT_IO_ACTION action) override;
    bool Send(WdfRequest& request, const WDF_REQUEST_SEND_OPTIONS* options) override;
    void OnRequestCompleted(WdfRequest& request) override;
    void CancelSent(WdfRequest& request) override;

  private:
    void CancelSentAndWait();

    std::mutex mutex_;
    std::shared_ptr<NamedDevice> device_;
    bool started_ = false;
    std::vector<WdfRequest*> sent_;   // capacity kept: sending allocates nothing
    std::unique_ptr<Event> drained_;  // set while nothing sent is outstanding
};

enum WDF_IO_TARGET_OPEN_TYPE { WdfIoTargetOpenByName = 2 };
struct WDF_IO_TARGET_OPEN_PARAMS {
    WDF_IO_TARGET_OPEN_TYPE Type = WdfIoTargetOpenByName;
    PCUNICODE_STRING TargetDeviceName = nullptr;
    std::uint32_t DesiredAccess = 0;
};
inline void WDF_IO_TARGET_OPEN_PARAMS_INIT_OPEN_BY_NAME(WDF_IO_TARGET_OPEN_PARAMS* params,
                                                        PCUNICODE_STRING name,
                                                        std::uint32_t access) {
    *params = WDF_IO_TARGET_OPEN_PARAMS{};
    params->TargetDeviceName = name;
    params->DesiredAccess = access;
}
inline constexpr std::uint32_t GENERIC_READ_ACCESS = 0x80000000u;
inline constexpr std::uint32_t GENERIC_WRITE_ACCESS = 0x40000000u;

NTSTATUS WdfIoTargetCreate(WDFDEVICE device, const WDF_OBJECT_ATTRIBUTES* attributes,
                           WDFIOTARGET* target);
// STATUS_OBJECT_NAME_NOT_FOUND when no device has the name.
NTSTATUS WdfIoTargetOpen(WDFIOTARGET target, const WDF_IO_TARGET_OPEN_PARAMS* params);
void WdfIoTargetClose(WDFIOTARGET target);

// Formats a read or write of the memory's bytes (null memory: no buffer, length 0).
NTSTATUS WdfIoTargetFormatRequestForRead(WDFIOTARGET target, WDFREQUEST request, WDFMEMORY memory,
                                         const void* offset, const std::int64_t* deviceOffset);
NTSTATUS WdfIoTargetFormatRequestForWrite(WDFIOTARGET target, WDFREQUEST request, WDFMEMORY memory,
                                          const void* offset, const std::int64_t* deviceOffset);

// Synchronous device controls: the input is copied in, up to the output's length copied out.
// A null request uses one of the framework's own.
NTSTATUS WdfIoTargetSendIoctlSynchronously(WDFIOTARGET target, WDFREQUEST request,
                                           std::uint32_t ioctl, const WDF_MEMORY_DESCRIPTOR* input,
                                           const WDF_MEMORY_DESCRIPTOR* output,
                                           const WDF_REQUEST_SEND_OPTIONS* options,
                                           std::uintptr_t* bytesReturned);
NTSTATUS WdfIoTargetSendInternalIoctlSynchronously(WDFIOTARGET target, WDFREQUEST request,
                                                   std::uint32_t ioctl,
                                                   const WDF_MEMORY_DESCRIPTOR* input,
                                                   const WDF_MEMORY_DESCRIPTOR* output,
                                                   const WDF_REQUEST_SEND_OPTIONS* options,
                                                   std::uintptr_t* bytesReturned);

}  // namespace platform::kernel
