// A device as the frame path sees it: a machine on virtual time, the framework driver and device
// with their contexts, the read queue the HID class keeps filled, and the controller that makes
// the frames.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "controller/machine_clock.h"
#include "controller/usb_controller.h"
#include "drivershared/mapping/screen_mapping.h"
#include "platform/core/machine.h"
#include "platform/kernel/wdf_device.h"
#include "platform/kernel/wdf_memory.h"
#include "yol/driver_config.h"
#include "yol/point_frame.h"
#include "yol/reports.h"
#include "yol/work_mode.h"
#include "yolusb/bringup/context_buffers.h"
#include "yolusb/driver_context.h"
#include "yolusb/family/family_behaviour.h"
#include "yolusb/pipeline/pipeline.h"

namespace pipeline_test {

namespace wdf = platform::kernel;

// A touch record's fields, unpacked so that tests can compare them by reference.
struct Touch {
    int reportId, flags, contactId, x, y, width, height, contactCount;
};
inline Touch Unpack(const yol::TouchRecord& r) {
    return {r.reportId, r.flags, r.contactId, r.x, r.y, r.width, r.height, r.contactCount};
}

struct Mouse {
    int reportId, buttons, x, y;
};

struct Report {
    std::vector<std::uint8_t> bytes;  // as completed, cut at the completion length
    std::uint8_t id() const { return bytes.empty() ? 0 : bytes[0]; }
    Touch touch(std::size_t offset = 0) const {
        yol::TouchRecord r{};
        if (bytes.size() > offset) {
            std::memcpy(&r, bytes.data() + offset, std::min(bytes.size() - offset, sizeof r));
        }
        return Unpack(r);
    }
    Mouse mouse() const {
        yol::MouseReport r{};
        std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
        return {r.reportId, r.buttons, r.x, r.y};
    }
};

struct Contact {
    std::uint8_t id;
    std::int16_t x;
    std::int16_t y;
    bool touching = true;
};

inline void Require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

class PipelineRig {
  public:
    explicit PipelineRig(sim::ControllerFamily family = sim::ControllerFamily::PointFrame,
                         platform::WindowsVersion version = {10, 0, 19045})
        : machine_(Options(version)),
          scope_(machine_),
          clock_(machine_.Clock()),
          controller_(family, clock_) {
        driverObject_ = std::make_unique<wdf::DRIVER_OBJECT>();
        wdf::WDF_OBJECT_ATTRIBUTES driverAttributes;
        wdf::WDF_OBJECT_ATTRIBUTES_INIT(&driverAttributes);
        driverAttributes.ContextTypeInfo = &yolusb::WDF_DRIVER_CONTEXT_TYPE_INFO;
        wdf::WDF_DRIVER_CONFIG config{};
        wdf::WDFDRIVER driver = nullptr;
        Require(wdf::WdfDriverCreate(driverObject_.get(), nullptr, &driverAttributes, &config,
                                     &driver) == wdf::STATUS_SUCCESS,
                "framework object");
        driverContext_ = yolusb::GetDriverContext(driver);
        driverContext_->settings = yol::DefaultDriverConfig();

        pdo_ = std::make_unique<wdf::PhysicalDevice>("USB\\TEST", std::vector<std::string>{},
                                                     std::make_shared<int>(0));
        wdf::WDFDEVICE_INIT init;
        init.Driver = driver;
        init.Pdo = pdo_.get();
        wdf::PWDFDEVICE_INIT initPointer = &init;
        wdf::WDF_OBJECT_ATTRIBUTES deviceAttributes;
        wdf::WDF_OBJECT_ATTRIBUTES_INIT(&deviceAttributes);
        deviceAttributes.ContextTypeInfo = &yolusb::WDF_DEVICE_CONTEXT_TYPE_INFO;
        wdf::WDFDEVICE device = nullptr;
        Require(
            wdf::WdfDeviceCreate(&initPointer, &deviceAttributes, &device) == wdf::STATUS_SUCCESS,
            "framework object");
        ctx_ = yolusb::GetDeviceContext(device);
        ctx_->frame.device = device;
        wdf::WDF_IO_QUEUE_CONFIG queueConfig;
        wdf::WDF_IO_QUEUE_CONFIG_INIT(&queueConfig, wdf::WdfIoQueueDispatchManual);
        Require(wdf::WdfIoQueueCreate(device, &queueConfig, nullptr,
                                      &ctx_->frame.reports.readQueue) == wdf::STATUS_SUCCESS,
                "framework object");

        ctx_->frame.workMode = static_cast<std::uint8_t>(yol::WorkMode::Touch);
        ctx_->frame.buffers.currentTable = current_.data();
        ctx_->frame.buffers.previousTable = previous_.data();
        ctx_->frame.buffers.frameBuffer = frameBuffer_.data();
        ctx_->frame.buffers.baselineBuffer = baselineBuffer_.data();
        ctx_->frame.buffers.frameBufferSize = static_cast<std::uint32_t>(frameBuffer_.size());
        yolusb::ResetKeyStrip(ctx_->frame.keyStrip);
        // Every family's engine area, zeroed as bring-up hands it over: the engines stay unready
        // until a test brings them up.
        yolusb::engines::EngineFamilyAreas& areas = ctx_->frame.engineState.family;
        Require(yolusb::bringup::EnsureEngineArea(areas.a) &&
                    yolusb::bringup::EnsureEngineArea(areas.b) &&
                    yolusb::bringup::EnsureEngineArea(areas.f) &&
                    yolusb::bringup::EnsureEngineArea(areas.cd) &&
                    yolusb::bringup::EnsureEngineArea(areas.e),
                "engine areas");
        ctx_->frame.osMajor = version.major;
        ctx_->frame.osMinor = version.minor;
        SetProduct(controller_.ProductId());
        SetScreen(10, 1000, 600);
        for (auto& read : reads_)
            read.fill(0);
    }

    ~PipelineRig() {
        // Reads still pending are cancelled, as when the device goes away.
        recording_ = false;
        wdf::WdfIoQueuePurgeSynchronously(ctx_->frame.reports.readQueue);
        // What hardware release frees: the key rectangles of the strip.
        yolusb::FreeKeyStrip(ctx_->frame.keyStrip);
        yolusb::bringup::FreeEngineAreas(ctx_->frame.engineState.family);
    }
    PipelineRig(const PipelineRig&) = delete;
    PipelineRig& operator=(const PipelineRig&) = delete;

    static platform::MachineOptions Options(platform::WindowsVersion version) {
        platform::MachineOptions options;
        options.version = version;
        return options;
    }

    void SetProduct(std::uint16_t productId) {
        ctx_->deviceDescriptor.idProduct = productId;
        ctx_->frame.productId = productId;
    }

    // Uncalibrated: the identity over the whole range, one area.
    void SetScreen(std::uint8_t maxPoints, std::uint32_t widthMm, std::uint32_t heightMm,
                   std::uint8_t origin = 1) {
        ctx_->frame.blocks.screen.MaxPoints = maxPoints;
        ctx_->frame.blocks.screen.Width = widthMm;
        ctx_->frame.blocks.screen.Height = heightMm;
        ctx_->frame.blocks.screen.SetOrigins(origin, 1);
        yoldrv::MappingInput input{ctx_->frame.blocks.deviceConfig,
                                   ctx_->frame.blocks.calibX,
                                   ctx_->frame.blocks.calibY,
                                   widthMm,
                                   heightMm,
                                   ProductIdOf(*ctx_)};
        yoldrv::BuildScreenMappings(input, ctx_->frame.mappings);
        // The controller sends as many records as its screen property promises.
        auto property = controller_.ScreenProperty();
        property.MaxPoints = maxPoints;
        controller_.SetBlock(sim::BlockId::ScreenProperty, property);
    }

    void SetWorkMode(yol::WorkMode mode) { ctx_->frame.workMode = static_cast<std::uint8_t>(mode); }
    yol::DriverConfig& Settings() { return driverContext_->settings; }

    // Keeps `count` reads pending, as the HID class does; each completion is recorded.
    void PendReads(int count) {
        for (int i = 0; i < count; ++i) {
            const std::size_t slot = nextRead_++ % reads_.size();
            reads_[slot].fill(0xCC);  // the writer must zero what it does not fill
            auto request = wdf::WdfRequest::InternalIoctl(
                wdf::IOCTL_HID_READ_REPORT, reads_[slot].data(), 0,
                static_cast<std::uint32_t>(reads_[slot].size()), nullptr,
                [this, slot](wdf::WdfRequest& done) {
                    ++completedReads_;
                    if (!recording_)
                        return;
                    Report report;
                    const auto length = std::min<std::size_t>(done.Information(), 2048);
                    report.bytes.assign(reads_[slot].begin(), reads_[slot].begin() + length);
                    reports_.push_back(std::move(report));
                });
            ctx_->frame.reports.readQueue->Dispatch(std::move(request));
        }
    }

    // One transfer through the frame path with plenty of reads pending.
    std::vector<Report> Feed(const std::vector<std::uint8_t>& transfer) {
        reports_.clear();
        const std::size_t held = ctx_->frame.reports.readQueue->HeldCount();
        if (held < 32)
            PendReads(static_cast<int>(32 - held));
        ctx_->frame.lastTransferLength = static_cast<std::int32_t>(transfer.size());
        Process(transfer);
        return reports_;
    }

    // One transfer through the frame path as the device's family takes it.
    void Process(const std::vector<std::uint8_t>& transfer) {
        const auto& family = yolusb::BehaviourOf(ProductIdOf(*ctx_));
        yolusb::ProcessTouchFrame(ctx_->frame, family.frame, transfer.data(), transfer.size());
    }

    std::vector<std::uint8_t> PointFrame(const std::vector<Contact>& contacts) {
        std::vector<sim::PointContact> points;
        for (const auto& c : contacts)
            points.push_back({c.id, c.x, c.y, 40, c.touching});
        controller_.PushPointFrame(points);
        return *controller_.TakeDataTransfer();
    }

    // What the driver's read completion makes of a legacy packet.
    static std::vector<std::uint8_t> LegacyFrame(std::uint8_t status, std::uint16_t rawX,
                                                 std::uint16_t rawY) {
        const yol::LegacyPointFrame frame = yol::RewriteLegacyPacket({'T', status, rawX, rawY});
        std::vector<std::uint8_t> bytes(64, 0);
        std::memcpy(bytes.data(), &frame, sizeof frame);
        return bytes;
    }

    void AdvanceMs(std::uint32_t ms) { machine_.Clock().Sleep(ms); }

    bool DebugContains(std::string_view text) { return machine_.DebugOutput().Contains(text); }

    platform::Machine machine_;
    platform::MachineScope scope_;
    sim::MachineControllerClock clock_;
    sim::UsbController controller_;
    std::unique_ptr<wdf::DRIVER_OBJECT> driverObject_;
    std::unique_ptr<wdf::PhysicalDevice> pdo_;
    yolusb::DRIVER_CONTEXT* driverContext_ = nullptr;
    yolusb::DEVICE_CONTEXT* ctx_ = nullptr;
    std::array<yol::TouchPoint, yol::kMaxTouchPoints> current_{};
    std::array<yol::TouchPoint, yol::kMaxTouchPoints> previous_{};
    std::vector<std::uint8_t> frameBuffer_ = std::vector<std::uint8_t>(2048);
    std::vector<std::uint8_t> baselineBuffer_ = std::vector<std::uint8_t>(2048);
    std::array<std::array<std::uint8_t, 2048>, 64> reads_{};
    std::size_t nextRead_ = 0;
    bool recording_ = true;
    long completedReads_ = 0;
    std::vector<Report> reports_;
};

}  // namespace pipeline_test
