#include "platform/hid/hid_class.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/hid/hid_descriptor.h"
#include "platform/hid/hid_file.h"
#include "platform/kernel/kernel_services.h"

namespace platform::hid {

namespace {

constexpr std::size_t kMaxReportDescriptor = 0x4000;
constexpr std::size_t kSystemInputKept = 4096;
constexpr std::size_t kFeatureWritesKept = 512;
constexpr std::uint32_t kUsageContactCountMaximum = 0x000D0055;

bool IsTouchScreen(const TopLevelCollection& c) {
    return c.usagePage == 0x0D && c.usage == 0x04;
}
bool IsMouse(const TopLevelCollection& c) {
    return c.usagePage == 0x01 && c.usage == 0x02;
}

// The feature field that carries a usage, or null.
const Field* FeatureFieldWithUsage(const TopLevelCollection& c, std::uint32_t usage) {
    for (const Field& f : c.fields) {
        if (f.kind != ReportKind::Feature)
            continue;
        if (std::find(f.usages.begin(), f.usages.end(), usage) != f.usages.end())
            return &f;
        if (f.isRange && usage >= f.usageMin && usage <= f.usageMax)
            return &f;
    }
    return nullptr;
}

// The first value of a field in a report as read (id byte first); 0 when it lies past the end.
std::uint32_t FieldValue(const Field& field, std::span<const std::uint8_t> report) {
    const std::uint32_t size = std::min<std::uint32_t>(field.reportSize, 32);
    std::uint32_t value = 0;
    for (std::uint32_t bit = 0; bit < size; ++bit) {
        const std::size_t at = 8 + field.bitOffset + bit;  // past the id byte
        if (at / 8 >= report.size())
            return 0;
        value |= static_cast<std::uint32_t>((report[at / 8] >> (at % 8)) & 1u) << bit;
    }
    return value;
}

}  // namespace

// --- HidCollection -------------------------------------------------------------------------

HidCollection::HidCollection(std::weak_ptr<HidDevice> device, std::size_t index, std::string path,
                             TopLevelCollection info, bool usesReportIds, HidAttributes attributes)
    : device_(std::move(device)),
      index_(index),
      path_(std::move(path)),
      info_(std::move(info)),
      usesReportIds_(usesReportIds),
      attributes_(attributes) {}

std::shared_ptr<HidDevice> HidCollection::Device() const {
    if (gone_)
        return nullptr;
    return device_.lock();
}

void HidCollection::AddReader(const std::shared_ptr<HidFile>& file) {
    std::lock_guard lock(mutex_);
    std::erase_if(readers_, [](const auto& w) { return w.expired(); });
    readers_.push_back(file);
}

void HidCollection::Deliver(const std::uint8_t* report, std::size_t length) {
    // Readers are copied out so that none is called under our lock.
    std::shared_ptr<HidFile> readers[16];
    std::vector<std::shared_ptr<HidFile>> more;
    std::size_t n = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& w : readers_) {
            auto file = w.lock();
            if (!file)
                continue;
            if (n < std::size(readers)) {
                readers[n++] = std::move(file);
            } else {
                more.push_back(std::move(file));
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        readers[i]->Push(report, length);
    for (auto& f : more)
        f->Push(report, length);
}

void HidCollection::MarkGone() {
    gone_ = true;
    std::vector<std::shared_ptr<HidFile>> files;
    {
        std::lock_guard lock(mutex_);
        for (auto& w : readers_)
            if (auto f = w.lock())
                files.push_back(std::move(f));
        readers_.clear();
    }
    for (auto& f : files)
        f->CompletePending(kernel::STATUS_DEVICE_NOT_CONNECTED);
}

// --- HidDevice -----------------------------------------------------------------------------

HidDevice::HidDevice(Machine& machine, pnp::DeviceNode& node, std::uint32_t number)
    : machine_(machine),
      lower_(node.Device()),
      instanceId_(node.InstanceId()),
      number_(number),
      drained_(machine.Clock(), EventType::ManualReset) {
    inputOwner_.fill(-1);
    inputLength_.fill(0);
}

HidDevice::~HidDevice() = default;

bool HidDevice::EnterIo() {
    std::lock_guard lock(mutex_);
    if (stopping_)
        return false;
    ++activeIo_;
    return true;
}

void HidDevice::LeaveIo() {
    std::lock_guard lock(mutex_);
    if (--activeIo_ == 0 && stopping_)
        drained_.Set();
}

NTSTATUS HidDevice::Ioctl(std::uint32_t code, void* userBuffer, std::uint32_t inputLength,
                          std::uint32_t outputLength, void* type3, std::uintptr_t* information) {
    if (information != nullptr)
        *information = 0;
    if (!EnterIo())
        return kernel::STATUS_DEVICE_NOT_CONNECTED;
    auto done = std::make_shared<Event>(machine_.Clock(), EventType::ManualReset);
    auto request =
        kernel::WdfRequest::InternalIoctl(code, userBuffer, inputLength, outputLength, type3,
                                          [done](kernel::WdfRequest&) { done->Set(); });
    lower_->Send(request);
    done->Wait(kInfinite);
    LeaveIo();
    if (information != nullptr)
        *information = request->Information();
    return request->Status();
}

std::string HidDevice::CollectionPath(std::size_t index, std::size_t count) const {
    char text[160];
    char col[16] = "";
    if (count > 1)
        std::snprintf(col, sizeof col, "&col%02zu", index + 1);
    std::snprintf(text, sizeof text, "\\\\?\\hid#vid_%04x&pid_%04x%s#7&%08x&0&%04zu#%s",
                  attributes_.vendorId, attributes_.productId, col, 0x1f3a0000u + number_, index,
                  kHidInterfaceGuid);
    return text;
}

NTSTATUS HidDevice::Start() {
    std::uint8_t hidDescriptor[64] = {};
    std::uintptr_t got = 0;
    NTSTATUS status = Ioctl(kernel::IOCTL_HID_GET_DEVICE_DESCRIPTOR, hidDescriptor, 0,
                            sizeof hidDescriptor, nullptr, &got);
    if (!kernel::NT_SUCCESS(status))
        return status;
    if (got < kHidDescriptorSize || hidDescriptor[0] < kHidDescriptorSize ||
        hidDescriptor[1] != kHidDescriptorType || hidDescriptor[5] < 1 ||
        hidDescriptor[6] != kReportDescriptorType) {
        kernel::DbgPrint("HID class: %s gave no usable HID descriptor\n", instanceId_.c_str());
        return kernel::STATUS_DEVICE_DATA_ERROR;
    }
    const std::size_t reportLength = hidDescriptor[7] | (hidDescriptor[8] << 8);
    if (reportLength == 0 || reportLength > kMaxReportDescriptor) {
        kernel::DbgPrint("HID class: %s declares a report descriptor of %zu bytes\n",
                         instanceId_.c_str(), reportLength);
        return kernel::STATUS_DEVICE_DATA_ERROR;
    }

    descriptorBytes_.assign(reportLength, 0);
    status = Ioctl(kernel::IOCTL_HID_GET_REPORT_DESCRIPTOR, descriptorBytes_.data(), 0,
                   static_cast<std::uint32_t>(reportLength), nullptr, &got);
    if (!kernel::NT_SUCCESS(status))
        return status;
    if (got == 0 || got > reportLength)
        return kernel::STATUS_DEVICE_DATA_ERROR;
    descriptorBytes_.resize(got);

    std::uint8_t attributes[32] = {};
    status = Ioctl(kernel::IOCTL_HID_GET_DEVICE_ATTRIBUTES, attributes, 0, sizeof attributes,
                   nullptr, &got);
    if (!kernel::NT_SUCCESS(status))
        return status;
    if (got < 10)
        return kernel::STATUS_DEVICE_DATA_ERROR;
    attributes_.vendorId = static_cast<std::uint16_t>(attributes[4] | (attributes[5] << 8));
    attributes_.productId = static_cast<std::uint16_t>(attributes[6] | (attributes[7] << 8));
    attributes_.versionNumber = static_cast<std::uint16_t>(attributes[8] | (attributes[9] << 8));

    ParseResult parsed = ParseReportDescriptor(descriptorBytes_);
    if (!parsed.ok) {
        kernel::DbgPrint("HID class: report descriptor of %s rejected at byte %zu: %s\n",
                         instanceId_.c_str(), parsed.errorOffset, parsed.error.c_str());
        return kernel::STATUS_DEVICE_DATA_ERROR;
    }
    descriptor_ = std::move(parsed.descriptor);

    const std::size_t count = descriptor_.collections.size();
    std::size_t longestInput = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TopLevelCollection& tlc = descriptor_.collections[i];
        collections_.push_back(
            std::make_shared<HidCollection>(weak_from_this(), i, CollectionPath(i, count), tlc,
                                            descriptor_.usesReportIds, attributes_));
        for (const ReportLayout& r : tlc.reports) {
            if (r.kind != ReportKind::Input)
                continue;
            inputOwner_[r.id] = static_cast<std::int16_t>(i);
            inputLength_[r.id] = static_cast<std::uint16_t>((r.bits + 7) / 8 + 1);
        }
        longestInput = std::max<std::size_t>(longestInput, tlc.ByteLength(ReportKind::Input));
    }
    for (int slot = 0; slot < kPendingReads; ++slot) {
        readBuffers_[slot].assign(longestInput, 0);
        routeBuffers_[slot].assign(longestInput, 0);
    }
    return kernel::STATUS_SUCCESS;
}

void HidDevice::StartReading() {
    if (readBuffers_[0].empty())
        return;  // nothing to read
    for (int slot = 0; slot < kPendingReads; ++slot)
        IssueRead(slot);
}

void HidDevice::IssueRead(int slot) {
    if (!EnterIo())
        return;
    std::shared_ptr<kernel::WdfRequest> request;
    {
        std::lock_guard lock(mutex_);
        request = reads_[slot];
    }
    // The slot's request is sent again once it has completed (we are in its completion then).
    if (!request || !request->Reuse()) {
        std::weak_ptr<HidDevice> weak = weak_from_this();
        request = kernel::WdfRequest::InternalIoctl(
            kernel::IOCTL_HID_READ_REPORT, readBuffers_[slot].data(), 0,
            static_cast<std::uint32_t>(readBuffers_[slot].size()), nullptr,
            [weak, slot](kernel::WdfRequest& r) {
                if (auto self = weak.lock())
                    self->OnReadComplete(slot, r.Status(), r.Information());
            });
        std::lock_guard lock(mutex_);
        reads_[slot] = request;
    }
    lower_->Send(std::move(request));
    LeaveIo();
}

void HidDevice::OnReadComplete(int slot, NTSTATUS status, std::size_t length) {
    if (!kernel::NT_SUCCESS(status)) {
        // A failed read is not repeated: a driver that fails at once would otherwise spin.
        if (status != kernel::STATUS_CANCELLED && status != kernel::STATUS_DELETE_PENDING)
            kernel::DbgPrint("HID class: read on %s failed with 0x%08X\n", instanceId_.c_str(),
                             static_cast<unsigned>(status));
        return;
    }
    const std::vector<std::uint8_t>& buffer = readBuffers_[slot];
    Route(slot, buffer.data(), std::min(length, buffer.size()));
    IssueRead(slot);
}

void HidDevice::Route(int slot, const std::uint8_t* data, std::size_t length) {
    if (length == 0) {
        ++dropped_;
        return;
    }
    const bool ids = descriptor_.usesReportIds;
    const std::uint8_t id = ids ? data[0] : 0;
    const int owner = inputOwner_[id];
    const std::size_t need = inputLength_[id];
    if (owner < 0 || length < (ids ? need : need - 1)) {
        ++dropped_;  // unknown id, or shorter than the report it claims to be
        return;
    }
    if (ids) {
        collections_[owner]->Deliver(data, need);
        return;
    }
    // Without report ids the reader still sees a leading id byte of 0.
    std::uint8_t* out = routeBuffers_[slot].data();
    out[0] = 0;
    std::memcpy(out + 1, data, need - 1);
    collections_[owner]->Deliver(out, need);
}

void HidDevice::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
        if (activeIo_ == 0)
            drained_.Set();
    }
    drained_.Wait(kInfinite);
    std::array<std::shared_ptr<kernel::WdfRequest>, kPendingReads> reads;
    {
        std::lock_guard lock(mutex_);
        reads.swap(reads_);
    }
    for (auto& r : reads)
        if (r)
            r->Cancel();
    for (auto& c : collections_)
        c->MarkGone();
}

NTSTATUS HidDevice::FeatureRequest(std::uint32_t code, const HidCollection& collection,
                                   std::uint8_t* buffer, std::uint32_t length) {
    if (buffer == nullptr || length == 0)
        return kernel::STATUS_INVALID_PARAMETER;
    const std::uint8_t id = descriptor_.usesReportIds ? buffer[0] : 0;
    if (descriptor_.usesReportIds == false && buffer[0] != 0)
        return kernel::STATUS_INVALID_PARAMETER;
    const ReportLayout* layout = collection.Info().FindReport(id, ReportKind::Feature);
    if (layout == nullptr)
        return kernel::STATUS_INVALID_PARAMETER;
    if (length < (layout->bits + 7) / 8 + 1)
        return kernel::STATUS_INVALID_BUFFER_SIZE;
    kernel::HID_XFER_PACKET packet{buffer, length, id};
    return Ioctl(code, &packet, sizeof packet, sizeof packet, nullptr, nullptr);
}

NTSTATUS HidDevice::GetFeature(const HidCollection& collection, std::uint8_t* buffer,
                               std::uint32_t length) {
    return FeatureRequest(kernel::IOCTL_HID_GET_FEATURE, collection, buffer, length);
}

NTSTATUS HidDevice::SetFeature(const HidCollection& collection, std::uint8_t* buffer,
                               std::uint32_t length) {
    FeatureWrite write;
    write.collection = collection.Index();
    if (buffer != nullptr)
        write.bytes.assign(buffer, buffer + length);
    write.timeMs = machine_.Clock().Now();
    write.status = FeatureRequest(kernel::IOCTL_HID_SET_FEATURE, collection, buffer, length);
    std::shared_ptr<const FeatureWriteListener> listener;
    {
        std::lock_guard lock(featureLogMutex_);
        if (featureWrites_.size() >= kFeatureWritesKept)
            featureWrites_.erase(featureWrites_.begin(),
                                 featureWrites_.begin() + kFeatureWritesKept / 2);
        featureWrites_.push_back(write);
        listener = featureWriteListener_;
    }
    if (listener)
        (*listener)(write);
    return write.status;
}

void HidDevice::SetFeatureWriteListener(FeatureWriteListener listener) {
    std::lock_guard lock(featureLogMutex_);
    featureWriteListener_ =
        listener ? std::make_shared<const FeatureWriteListener>(std::move(listener)) : nullptr;
}

std::vector<FeatureWrite> HidDevice::FeatureWrites() const {
    std::lock_guard lock(featureLogMutex_);
    return featureWrites_;
}

NTSTATUS HidDevice::GetString(std::uint16_t stringId, std::uint16_t languageId, void* buffer,
                              std::uint32_t length, std::uint32_t* written) {
    if (written != nullptr)
        *written = 0;
    if (buffer == nullptr || length == 0)
        return kernel::STATUS_INVALID_PARAMETER;
    const std::uintptr_t value = stringId | (std::uintptr_t{languageId} << 16);
    std::uintptr_t info = 0;
    NTSTATUS status = Ioctl(kernel::IOCTL_HID_GET_STRING, buffer, 0, length,
                            reinterpret_cast<void*>(value), &info);
    if (kernel::NT_SUCCESS(status) && info > length)
        return kernel::STATUS_DEVICE_DATA_ERROR;
    if (written != nullptr)
        *written = static_cast<std::uint32_t>(info);
    return status;
}

// --- HidClass ------------------------------------------------------------------------------

HidClass::HidClass(Machine& machine) : machine_(machine) {
    machine_.Component<pnp::PnpManager>().RegisterClassService("HIDClass", this);
}

HidClass::~HidClass() {
    if (auto* pnp = machine_.FindComponent<pnp::PnpManager>())
        pnp->UnregisterClassService(this);
    std::vector<std::shared_ptr<HidDevice>> devices;
    {
        std::lock_guard lock(mutex_);
        for (auto& [node, device] : devices_)
            devices.push_back(device);
        devices_.clear();
        systemReaders_.clear();
    }
    for (auto& d : devices)
        d->Stop();
}

NTSTATUS HidClass::StartDevice(pnp::DeviceNode& node) {
    if (node.Device() == nullptr)
        return kernel::STATUS_INVALID_DEVICE_STATE;
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard lock(mutex_);
        device = std::make_shared<HidDevice>(machine_, node, nextNumber_++);
    }
    NTSTATUS status = device->Start();
    if (!kernel::NT_SUCCESS(status)) {
        device->Stop();
        return status;
    }
    {
        std::lock_guard lock(mutex_);
        devices_.emplace_back(&node, device);
    }
    device->StartReading();
    OpenSystemReaders(*device);
    auto& pnp = machine_.Component<pnp::PnpManager>();
    for (auto& c : device->Collections())
        pnp.RegisterInterface(node, kHidInterfaceGuid, c->Path());
    return kernel::STATUS_SUCCESS;
}

void HidClass::RemoveDevice(pnp::DeviceNode& node) {
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(devices_.begin(), devices_.end(),
                               [&node](const auto& e) { return e.first == &node; });
        if (it == devices_.end())
            return;
        device = it->second;
        devices_.erase(it);
        std::erase_if(systemReaders_, [&device](const auto& f) {
            return f->Collection()->Device() == device || f->Collection()->IsGone();
        });
    }
    device->Stop();
}

std::shared_ptr<HidCollection> HidClass::FindCollection(std::string_view path) const {
    std::lock_guard lock(mutex_);
    for (auto& [node, device] : devices_)
        for (auto& c : device->Collections())
            if (EqualNoCase(c->Path(), path))
                return c;
    return nullptr;
}

std::vector<std::shared_ptr<HidDevice>> HidClass::Devices() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<HidDevice>> out;
    for (auto& [node, device] : devices_)
        out.push_back(device);
    return out;
}

void HidClass::OpenSystemReaders(HidDevice& device) {
    const bool win7 = machine_.Os().AtLeast(6, 1);
    for (auto& collection : device.Collections()) {
        const TopLevelCollection& info = collection->Info();
        if (!IsTouchScreen(info) && !IsMouse(info))
            continue;
        if (collection->InputLength() > 0) {
            auto reader =
                std::make_shared<HidFile>(collection, win32::GENERIC_READ, true, machine_.Clock());
            // Weakly: the report must not keep a removed collection alive through the sink.
            std::weak_ptr<const HidCollection> weak = collection;
            reader->SetSink([this, weak](const std::uint8_t* report, std::size_t length) {
                if (auto c = weak.lock())
                    OnSystemInput(c, report, length);
            });
            collection->AddReader(reader);
            std::lock_guard lock(mutex_);
            systemReaders_.push_back(std::move(reader));
        }
        // From Windows 7 on the system asks a touch screen how many contacts it reports.
        if (win7 && IsTouchScreen(info)) {
            const Field* field = FeatureFieldWithUsage(info, kUsageContactCountMaximum);
            const std::uint16_t length = collection->FeatureLength();
            if (field == nullptr || field->reportId == 0 || length == 0)
                continue;
            std::vector<std::uint8_t> buffer(length, 0);
            buffer[0] = field->reportId;
            if (kernel::NT_SUCCESS(device.GetFeature(*collection, buffer.data(), length)))
                collection->SetContactCountMaximum(FieldValue(*field, buffer));
        }
    }
}

void HidClass::OnSystemInput(const std::shared_ptr<const HidCollection>& collection,
                             const std::uint8_t* report, std::size_t length) {
    SystemInputReport entry;
    entry.collection = collection;
    entry.usagePage = collection->Info().usagePage;
    entry.usage = collection->Info().usage;
    entry.length = static_cast<std::uint16_t>(std::min(length, SystemInputReport::kMaxBytes));
    std::memcpy(entry.bytes.data(), report, entry.length);
    entry.timeMs = machine_.Clock().Now();
    std::shared_ptr<const SystemInputListener> listener;
    std::shared_ptr<const Subscribers> subscribers;
    {
        std::lock_guard lock(inputMutex_);
        if (systemInput_.capacity() < kSystemInputKept)
            systemInput_.reserve(kSystemInputKept);
        if (systemInput_.size() >= kSystemInputKept)
            systemInput_.erase(systemInput_.begin(), systemInput_.begin() + kSystemInputKept / 2);
        systemInput_.push_back(entry);
        listener = listener_;
        subscribers = subscribers_;
    }
    if (listener)
        (*listener)(entry);
    if (subscribers)
        for (const auto& [id, subscriber] : *subscribers)
            subscriber(entry);
}

std::uint32_t HidClass::AddSystemInputSubscriber(SystemInputListener subscriber) {
    std::lock_guard lock(inputMutex_);
    auto next = subscribers_ ? std::make_shared<Subscribers>(*subscribers_)
                             : std::make_shared<Subscribers>();
    const std::uint32_t id = nextSubscriber_++;
    next->emplace_back(id, std::move(subscriber));
    subscribers_ = std::move(next);
    return id;
}

void HidClass::RemoveSystemInputSubscriber(std::uint32_t id) {
    std::lock_guard lock(inputMutex_);
    if (!subscribers_)
        return;
    auto next = std::make_shared<Subscribers>(*subscribers_);
    std::erase_if(*next, [id](const auto& entry) { return entry.first == id; });
    subscribers_ = std::move(next);
}

void HidClass::SetSystemInputListener(SystemInputListener listener) {
    std::lock_guard lock(inputMutex_);
    listener_ =
        listener ? std::make_shared<const SystemInputListener>(std::move(listener)) : nullptr;
}

std::vector<SystemInputReport> HidClass::SystemInput() const {
    std::lock_guard lock(inputMutex_);
    return systemInput_;
}

void HidClass::RefuseOpensWhile(std::function<bool()> condition) {
    auto shared =
        condition ? std::make_shared<const std::function<bool()>>(std::move(condition)) : nullptr;
    std::lock_guard lock(mutex_);
    openRefusal_ = std::move(shared);
}

bool HidClass::OpensRefused() const {
    std::shared_ptr<const std::function<bool()>> refusal;
    {
        std::lock_guard lock(mutex_);
        refusal = openRefusal_;
    }
    return refusal && (*refusal)();  // asked outside the lock: it may read a device's state
}

void HidClass::ClearSystemInput() {
    std::lock_guard lock(inputMutex_);
    systemInput_.clear();
}

}  // namespace platform::hid
