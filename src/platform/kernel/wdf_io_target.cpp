#include "platform/kernel/wdf_io_target.h"

#include <algorithm>
#include <cstring>

#include "platform/core/machine.h"
#include "platform/core/sync.h"
#include "platform/kernel/kernel_services.h"
#include "platform/kernel/wdf_device.h"

namespace platform::kernel {

namespace {

// Requests a remote target keeps track of at once without growing its list.
constexpr std::size_t kSentListCapacity = 16;

std::uint32_t RelativeTimeoutMs(const WDF_REQUEST_SEND_OPTIONS* options) {
    if (options == nullptr || !(options->Flags & WDF_REQUEST_SEND_OPTION_TIMEOUT) ||
        options->Timeout >= 0)
        return kInfinite;
    const std::int64_t ms = -options->Timeout / 10000;
    return ms <= 0 ? 1 : static_cast<std::uint32_t>(std::min<std::int64_t>(ms, kInfinite - 1));
}

void SignalSynchronousDone(WDFREQUEST, WDFIOTARGET, void*, void* context) {
    static_cast<Event*>(context)->Set();
}

// Sends and waits for the completion; a request still outstanding after the time-out is
// cancelled and ends with STATUS_IO_TIMEOUT.
bool SendSynchronously(WdfRequest& request, WdfIoTarget& target,
                       const WDF_REQUEST_SEND_OPTIONS* options) {
    Event done(EventType::ManualReset);
    const auto routine = request.completionRoutine;
    void* const context = request.completionContext;
    request.completionRoutine = SignalSynchronousDone;
    request.completionContext = &done;
    bool timedOut = false;
    const bool sent = target.Send(request, options);
    if (sent && done.Wait(RelativeTimeoutMs(options)) != WaitResult::Signaled) {
        timedOut = true;
        target.CancelSent(request);
        done.Wait(kInfinite);
    }
    request.completionRoutine = routine;
    request.completionContext = context;
    if (timedOut && request.Status() == STATUS_CANCELLED)
        request.Irp().IoStatus.Status = STATUS_IO_TIMEOUT;
    return sent;
}

NTSTATUS FormatTransfer(WDFIOTARGET target, WDFREQUEST request, std::uint8_t major,
                        WDFMEMORY memory) {
    if (target == nullptr || request == nullptr)
        return STATUS_INVALID_PARAMETER;
    IRP& irp = request->Irp();
    irp.NextStack = IO_STACK_LOCATION{};
    irp.NextStack.MajorFunction = major;
    const auto length = static_cast<std::uint32_t>(memory != nullptr ? memory->Size() : 0);
    if (major == IRP_MJ_WRITE)
        irp.NextStack.Parameters.Write.Length = length;
    else
        irp.NextStack.Parameters.Read.Length = length;
    irp.AssociatedIrp.SystemBuffer = memory != nullptr ? memory->Buffer() : nullptr;
    request->target = target;
    return STATUS_SUCCESS;
}

NTSTATUS SendControlSynchronously(WDFIOTARGET target, WDFREQUEST request, std::uint8_t major,
                                  std::uint32_t ioctl, const WDF_MEMORY_DESCRIPTOR* input,
                                  const WDF_MEMORY_DESCRIPTOR* output,
                                  const WDF_REQUEST_SEND_OPTIONS* options,
                                  std::uintptr_t* bytesReturned) {
    if (bytesReturned != nullptr)
        *bytesReturned = 0;
    if (target == nullptr)
        return STATUS_INVALID_PARAMETER;
    const std::uint32_t inLength = input != nullptr ? input->Length : 0;
    const std::uint32_t outLength = output != nullptr ? output->Length : 0;
    if ((inLength > 0 && input->Buffer == nullptr) || (outLength > 0 && output->Buffer == nullptr))
        return STATUS_INVALID_PARAMETER;
    // Buffered control: one system buffer carries the input in and the output back.
    std::vector<std::uint8_t> system(std::max(inLength, outLength));
    if (inLength > 0)
        std::memcpy(system.data(), input->Buffer, inLength);
    WdfRequest own;
    WdfRequest& r = request != nullptr ? *request : own;
    r.ResetForReuse(STATUS_SUCCESS);
    IRP& irp = r.Irp();
    irp.NextStack.MajorFunction = major;
    irp.NextStack.Parameters.DeviceIoControl.IoControlCode = ioctl;
    irp.NextStack.Parameters.DeviceIoControl.InputBufferLength = inLength;
    irp.NextStack.Parameters.DeviceIoControl.OutputBufferLength = outLength;
    irp.AssociatedIrp.SystemBuffer = system.empty() ? nullptr : system.data();
    r.target = target;
    if (!SendSynchronously(r, *target, options))
        return r.Status();
    const std::size_t returned = std::min<std::uintptr_t>(r.Information(), outLength);
    if (NT_SUCCESS(r.Status()) && returned > 0)
        std::memcpy(output->Buffer, system.data(), returned);
    if (bytesReturned != nullptr)
        *bytesReturned = returned;
    irp.AssociatedIrp.SystemBuffer = nullptr;
    return r.Status();
}

std::string CanonicalDeviceName(std::string_view name) {
    constexpr std::string_view kDosDevices = "\\DosDevices\\";
    std::string out(name);
    if (out.size() >= kDosDevices.size() &&
        std::equal(kDosDevices.begin(), kDosDevices.end(), out.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        out = "\\??\\" + out.substr(kDosDevices.size());
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

}  // namespace

// --- Base target ----------------------------------------------------------------------------

bool WdfIoTarget::Send(WdfRequest& request, const WDF_REQUEST_SEND_OPTIONS*) {
    if (!request.formattedTransfer) {
        request.Irp().IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
        return false;
    }
    request.Complete(request.formattedTransfer());
    return true;
}

void NotifyTargetOfCompletion(WdfIoTarget& target, WdfRequest& request) {
    target.OnRequestCompleted(request);
}

NTSTATUS WdfIoTargetStart(WDFIOTARGET target) {
    return target != nullptr ? target->Start() : STATUS_INVALID_PARAMETER;
}

void WdfIoTargetStop(WDFIOTARGET target, WDF_IO_TARGET_SENT_IO_ACTION action) {
    if (target != nullptr)
        target->Stop(action);
}

NTSTATUS WdfRequestCreate(const WDF_OBJECT_ATTRIBUTES* attributes, WDFIOTARGET target,
                          WDFREQUEST* request) {
    if (request == nullptr)
        return STATUS_INVALID_PARAMETER;
    WdfObject* parent =
        target != nullptr ? static_cast<WdfObject*>(target) : CurrentDriverObjectRoot();
    auto object = std::make_unique<WdfRequest>();
    object->Initialize(attributes, parent);
    WdfRequest* raw = object.get();
    AdoptObject(std::move(object), raw->Parent());
    raw->target = target;
    *request = raw;
    return STATUS_SUCCESS;
}

bool WdfRequestSend(WDFREQUEST request, WDFIOTARGET target,
                    const WDF_REQUEST_SEND_OPTIONS* options) {
    if (request == nullptr || target == nullptr) {
        if (request != nullptr)
            request->Irp().IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
        return false;
    }
    request->target = target;
    if (options != nullptr && (options->Flags & WDF_REQUEST_SEND_OPTION_SYNCHRONOUS))
        return SendSynchronously(*request, *target, options);
    return target->Send(*request, options);
}

// --- Named devices --------------------------------------------------------------------------

DeviceNameDirectory::DeviceNameDirectory(Machine&) {}

bool DeviceNameDirectory::Register(std::string name, std::shared_ptr<NamedDevice> device) {
    std::string key = CanonicalDeviceName(name);
    std::lock_guard lock(mutex_);
    for (const auto& entry : names_)
        if (entry.first == key)
            return false;
    names_.emplace_back(std::move(key), std::move(device));
    return true;
}

void DeviceNameDirectory::Unregister(std::string_view name) {
    const std::string key = CanonicalDeviceName(name);
    std::lock_guard lock(mutex_);
    std::erase_if(names_, [&](const auto& entry) { return entry.first == key; });
}

std::shared_ptr<NamedDevice> DeviceNameDirectory::Find(std::string_view name) const {
    const std::string key = CanonicalDeviceName(name);
    std::lock_guard lock(mutex_);
    for (const auto& entry : names_)
        if (entry.first == key)
            return entry.second;
    return nullptr;
}

// --- Remote targets -------------------------------------------------------------------------

WdfRemoteIoTarget::WdfRemoteIoTarget()
    : drained_(std::make_unique<Event>(EventType::ManualReset, true)) {}

WdfRemoteIoTarget::~WdfRemoteIoTarget() {
    // The requests sent are this target's children: they must be back before they go.
    Close();
}

NTSTATUS WdfRemoteIoTarget::Open(const std::string& name) {
    std::shared_ptr<NamedDevice> device = ThisMachine().Component<DeviceNameDirectory>().Find(name);
    if (device == nullptr)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    std::lock_guard lock(mutex_);
    if (device_ != nullptr)
        return STATUS_INVALID_DEVICE_STATE;
    const NTSTATUS opened = device->OpenHandle();
    if (!NT_SUCCESS(opened))
        return opened;
    device_ = std::move(device);
    started_ = true;
    sent_.reserve(kSentListCapacity);
    return STATUS_SUCCESS;
}

void WdfRemoteIoTarget::Close() {
    {
        std::lock_guard lock(mutex_);
        started_ = false;
    }
    CancelSentAndWait();
    std::shared_ptr<NamedDevice> device;
    {
        std::lock_guard lock(mutex_);
        device = std::move(device_);
    }
    if (device != nullptr)
        device->CloseHandle();
}

NTSTATUS WdfRemoteIoTarget::Start() {
    std::lock_guard lock(mutex_);
    if (device_ == nullptr)
        return STATUS_INVALID_DEVICE_STATE;
    started_ = true;
    return STATUS_SUCCESS;
}

void WdfRemoteIoTarget::Stop() {
    Stop(WdfIoTargetLeaveSentIoPending);
}

void WdfRemoteIoTarget::Stop(WDF_IO_TARGET_SENT_IO_ACTION action) {
    {
        std::lock_guard lock(mutex_);
        started_ = false;
    }
    if (action == WdfIoTargetCancelSentIo)
        CancelSentAndWait();
    else if (action == WdfIoTargetWaitForSentIoToComplete)
        drained_->Wait(kInfinite);
}

bool WdfRemoteIoTarget::Send(WdfRequest& request, const WDF_REQUEST_SEND_OPTIONS* options) {
    std::shared_ptr<NamedDevice> device;
    {
        std::lock_guard lock(mutex_);
        const bool ignoreState =
            options != nullptr && (options->Flags & WDF_REQUEST_SEND_OPTION_IGNORE_TARGET_STATE);
        if (device_ == nullptr || (!started_ && !ignoreState)) {
            request.Irp().IoStatus.Status = STATUS_INVALID_DEVICE_STATE;
            return false;
        }
        device = device_;
        sent_.push_back(&request);
        drained_->Reset();
        request.sentTo.store(this);
    }
    device->Dispatch(request);
    return true;
}

void WdfRemoteIoTarget::CancelSent(WdfRequest& request) {
    std::shared_ptr<NamedDevice> device;
    {
        std::lock_guard lock(mutex_);
        if (std::find(sent_.begin(), sent_.end(), &request) == sent_.end())
            return;
        device = device_;
    }
    if (device != nullptr)
        device->Cancel(request);
}

void WdfRemoteIoTarget::OnRequestCompleted(WdfRequest& request) {
    std::lock_guard lock(mutex_);
    std::erase(sent_, &request);
    if (sent_.empty())
        drained_->Set();
}

void WdfRemoteIoTarget::CancelSentAndWait() {
    std::vector<WdfRequest*> outstanding;
    std::shared_ptr<NamedDevice> device;
    {
        std::lock_guard lock(mutex_);
        outstanding = sent_;
        device = device_;
    }
    if (device == nullptr)
        return;
    for (WdfRequest* request : outstanding)
        device->Cancel(*request);
    drained_->Wait(kInfinite);
}

NTSTATUS WdfIoTargetCreate(WDFDEVICE device, const WDF_OBJECT_ATTRIBUTES* attributes,
                           WDFIOTARGET* target) {
    if (device == nullptr || target == nullptr)
        return STATUS_INVALID_PARAMETER;
    auto object = std::make_unique<WdfRemoteIoTarget>();
    object->Initialize(attributes, device);
    WdfRemoteIoTarget* raw = object.get();
    AdoptObject(std::move(object), raw->Parent());
    *target = raw;
    return STATUS_SUCCESS;
}

NTSTATUS WdfIoTargetOpen(WDFIOTARGET target, const WDF_IO_TARGET_OPEN_PARAMS* params) {
    auto* remote = dynamic_cast<WdfRemoteIoTarget*>(target);
    if (remote == nullptr || params == nullptr || params->TargetDeviceName == nullptr ||
        params->Type != WdfIoTargetOpenByName)
        return STATUS_INVALID_PARAMETER;
    return remote->Open(params->TargetDeviceName->Buffer);
}

void WdfIoTargetClose(WDFIOTARGET target) {
    if (auto* remote = dynamic_cast<WdfRemoteIoTarget*>(target))
        remote->Close();
}

NTSTATUS WdfIoTargetFormatRequestForRead(WDFIOTARGET target, WDFREQUEST request, WDFMEMORY memory,
                                         const void*, const std::int64_t*) {
    return FormatTransfer(target, request, IRP_MJ_READ, memory);
}

NTSTATUS WdfIoTargetFormatRequestForWrite(WDFIOTARGET target, WDFREQUEST request, WDFMEMORY memory,
                                          const void*, const std::int64_t*) {
    return FormatTransfer(target, request, IRP_MJ_WRITE, memory);
}

NTSTATUS WdfIoTargetSendIoctlSynchronously(WDFIOTARGET target, WDFREQUEST request,
                                           std::uint32_t ioctl, const WDF_MEMORY_DESCRIPTOR* input,
                                           const WDF_MEMORY_DESCRIPTOR* output,
                                           const WDF_REQUEST_SEND_OPTIONS* options,
                                           std::uintptr_t* bytesReturned) {
    return SendControlSynchronously(target, request, IRP_MJ_DEVICE_CONTROL, ioctl, input, output,
                                    options, bytesReturned);
}

NTSTATUS WdfIoTargetSendInternalIoctlSynchronously(WDFIOTARGET target, WDFREQUEST request,
                                                   std::uint32_t ioctl,
                                                   const WDF_MEMORY_DESCRIPTOR* input,
                                                   const WDF_MEMORY_DESCRIPTOR* output,
                                                   const WDF_REQUEST_SEND_OPTIONS* options,
                                                   std::uintptr_t* bytesReturned) {
    return SendControlSynchronously(target, request, IRP_MJ_INTERNAL_DEVICE_CONTROL, ioctl, input,
                                    output, options, bytesReturned);
}

}  // namespace platform::kernel
