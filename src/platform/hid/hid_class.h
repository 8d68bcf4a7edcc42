// The HID class: reads a started device's descriptors and attributes through its driver, parses
// the report descriptor, makes one device interface per top-level collection, keeps reads pending
// on the driver and routes each input report to the collection that declares it, for every open
// handle; serves feature requests. Its system side reads the touch and mouse collections.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/sync.h"
#include "platform/hid/report_descriptor.h"
#include "platform/kernel/wdf_device.h"
#include "platform/pnp/pnp_manager.h"

namespace platform {
class Machine;
}

namespace platform::hid {

class HidDevice;
class HidFile;
using kernel::NTSTATUS;

inline constexpr char kHidInterfaceGuid[] = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0;
};

class HidCollection {
  public:
    HidCollection(std::weak_ptr<HidDevice> device, std::size_t index, std::string path,
                  TopLevelCollection info, bool usesReportIds, HidAttributes attributes);

    std::size_t Index() const { return index_; }
    const std::string& Path() const { return path_; }
    const TopLevelCollection& Info() const { return info_; }
    bool UsesReportIds() const { return usesReportIds_; }
    const HidAttributes& Attributes() const { return attributes_; }
    std::uint16_t InputLength() const { return info_.ByteLength(ReportKind::Input); }
    std::uint16_t FeatureLength() const { return info_.ByteLength(ReportKind::Feature); }
    std::uint16_t OutputLength() const { return info_.ByteLength(ReportKind::Output); }

    // Null once the device is gone.
    std::shared_ptr<HidDevice> Device() const;
    bool IsGone() const { return gone_.load(); }
    // What a touch screen answered the system's contact-count-maximum request with (0: not
    // asked or no answer).
    std::uint32_t ContactCountMaximum() const { return contactCountMaximum_.load(); }
    void SetContactCountMaximum(std::uint32_t count) { contactCountMaximum_ = count; }

    void AddReader(const std::shared_ptr<HidFile>& file);
    void Deliver(const std::uint8_t* report, std::size_t length);
    // The device left: pending reads of every handle fail; later calls fail too.
    void MarkGone();

  private:
    std::weak_ptr<HidDevice> device_;
    const std::size_t index_;
    const std::string path_;
    const TopLevelCollection info_;
    const bool usesReportIds_;
    const HidAttributes attributes_;
    std::atomic<bool> gone_{false};
    std::atomic<std::uint32_t> contactCountMaximum_{0};
    std::mutex mutex_;
    std::vector<std::weak_ptr<HidFile>> readers_;
};

// One report the system's own reader took from a touch or mouse collection. Kept without
// allocating: the reader sees every frame.
struct SystemInputReport {
    static constexpr std::size_t kMaxBytes = 64;
    std::shared_ptr<const HidCollection> collection;  // path, usages, attributes
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::array<std::uint8_t, kMaxBytes> bytes{};
    std::uint16_t length = 0;  // bytes used (reports longer than kMaxBytes are cut)
    std::uint64_t timeMs = 0;

    std::span<const std::uint8_t> Bytes() const { return {bytes.data(), length}; }
};

// A feature report a program wrote, as it went down to the driver, and the driver's answer.
struct FeatureWrite {
    std::size_t collection = 0;       // index of the collection it was written to
    std::vector<std::uint8_t> bytes;  // as the caller filled the buffer
    NTSTATUS status = 0;
    std::uint64_t timeMs = 0;
};

class HidDevice : public std::enable_shared_from_this<HidDevice> {
  public:
    static constexpr int kPendingReads = 2;

    HidDevice(Machine& machine, pnp::DeviceNode& node, std::uint32_t number);
    ~HidDevice();

    // Reads the descriptors and attributes, parses, makes the collections.
    NTSTATUS Start();
    // Starts the pending reads on the driver.
    void StartReading();
    // The device is going: waits for requests in progress, cancels the reads, fails the handles.
    void Stop();

    const std::vector<std::shared_ptr<HidCollection>>& Collections() const { return collections_; }
    const HidAttributes& Attributes() const { return attributes_; }
    const std::vector<std::uint8_t>& ReportDescriptorBytes() const { return descriptorBytes_; }
    const std::string& InstanceId() const { return instanceId_; }

    // The caller's buffer goes down as the caller filled it; a GET is answered in place. A report
    // id the collection does not declare, or a buffer shorter than its reports, is refused.
    NTSTATUS GetFeature(const HidCollection& collection, std::uint8_t* buffer,
                        std::uint32_t length);
    NTSTATUS SetFeature(const HidCollection& collection, std::uint8_t* buffer,
                        std::uint32_t length);
    NTSTATUS GetString(std::uint16_t stringId, std::uint16_t languageId, void* buffer,
                       std::uint32_t length, std::uint32_t* written);

    std::uint64_t DroppedReports() const { return dropped_.load(); }
    // The feature reports written to the driver, oldest first (the last few hundred).
    std::vector<FeatureWrite> FeatureWrites() const;
    // Sees each feature report written, once the driver answered, on the writer's thread.
    using FeatureWriteListener = std::function<void(const FeatureWrite&)>;
    void SetFeatureWriteListener(FeatureWriteListener listener);

  private:
    NTSTATUS Ioctl(std::uint32_t code, void* userBuffer, std::uint32_t inputLength,
                   std::uint32_t outputLength, void* type3, std::uintptr_t* information);
    NTSTATUS FeatureRequest(std::uint32_t code, const HidCollection& collection,
                            std::uint8_t* buffer, std::uint32_t length);
    bool EnterIo();
    void LeaveIo();
    void IssueRead(int slot);
    void OnReadComplete(int slot, NTSTATUS status, std::size_t length);
    void Route(int slot, const std::uint8_t* data, std::size_t length);
    std::string CollectionPath(std::size_t index, std::size_t count) const;

    Machine& machine_;
    kernel::WdfDevice* lower_;
    const std::string instanceId_;
    const std::uint32_t number_;
    HidAttributes attributes_;
    std::vector<std::uint8_t> descriptorBytes_;
    ReportDescriptor descriptor_;
    std::vector<std::shared_ptr<HidCollection>> collections_;
    // Input report id -> collection index and report length (with the id byte); -1: none.
    std::array<std::int16_t, 256> inputOwner_{};
    std::array<std::uint16_t, 256> inputLength_{};

    std::mutex mutex_;
    bool stopping_ = false;
    int activeIo_ = 0;
    Event drained_;
    std::array<std::vector<std::uint8_t>, kPendingReads> readBuffers_;
    std::array<std::shared_ptr<kernel::WdfRequest>, kPendingReads> reads_;
    std::array<std::vector<std::uint8_t>, kPendingReads> routeBuffers_;  // for id-less reports
    std::atomic<std::uint64_t> dropped_{0};
    mutable std::mutex featureLogMutex_;
    std::vector<FeatureWrite> featureWrites_;
    std::shared_ptr<const FeatureWriteListener> featureWriteListener_;  // under featureLogMutex_
};

class HidClass : public pnp::ClassService {
  public:
    explicit HidClass(Machine& machine);
    ~HidClass() override;

    NTSTATUS StartDevice(pnp::DeviceNode& node) override;
    void RemoveDevice(pnp::DeviceNode& node) override;

    // The collection behind an interface path (letters compared without case); null when none.
    std::shared_ptr<HidCollection> FindCollection(std::string_view path) const;
    std::vector<std::shared_ptr<HidDevice>> Devices() const;

    // --- The system's own reader ------------------------------------------------------------
    using SystemInputListener = std::function<void(const SystemInputReport&)>;
    void SetSystemInputListener(SystemInputListener listener);
    // Lasting subscribers (raw input) beside the one listener a test sets; called on the thread
    // that delivered the report, outside the class's locks. Returns the id that removes it.
    std::uint32_t AddSystemInputSubscriber(SystemInputListener subscriber);
    void RemoveSystemInputSubscriber(std::uint32_t id);
    // The reports it read, oldest first (the last few thousand).
    std::vector<SystemInputReport> SystemInput() const;
    void ClearSystemInput();

    // --- Faults a test sets ---------------------------------------------------------------
    // While `condition` holds, every open of a collection fails as if another program held it
    // without sharing; an empty condition lifts the refusal.
    void RefuseOpensWhile(std::function<bool()> condition);
    bool OpensRefused() const;

  private:
    void OpenSystemReaders(HidDevice& device);
    void OnSystemInput(const std::shared_ptr<const HidCollection>& collection,
                       const std::uint8_t* report, std::size_t length);

    Machine& machine_;
    mutable std::mutex mutex_;
    std::vector<std::pair<pnp::DeviceNode*, std::shared_ptr<HidDevice>>> devices_;
    std::vector<std::shared_ptr<HidFile>> systemReaders_;
    std::uint32_t nextNumber_ = 1;

    mutable std::mutex inputMutex_;
    std::shared_ptr<const SystemInputListener> listener_;  // copied per report without allocating
    using Subscribers = std::vector<std::pair<std::uint32_t, SystemInputListener>>;
    std::shared_ptr<const Subscribers> subscribers_;  // replaced whole on each change
    std::uint32_t nextSubscriber_ = 1;
    std::vector<SystemInputReport> systemInput_;  // capacity reserved once

    std::shared_ptr<const std::function<bool()>> openRefusal_;  // guarded by mutex_
};

}  // namespace platform::hid
