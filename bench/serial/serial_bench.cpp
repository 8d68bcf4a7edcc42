// The serial driver's per-byte and per-frame costs: the framer alone, the one-byte read cycle over
// an in-memory COM port (the byte's arrival to the next read being outstanding), and report
// generation for one contact and a four-contact burst in mouse and touch work modes. The read
// cycle is also timed for a whole frame arriving at once, per byte.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/machine.h"
#include "platform/pnp/pnp_manager.h"
#include "platform/serial/com_ports.h"
#include "platform/serial/memory_line.h"
#include "serial/serial_controller.h"
#include "serial/serial_touch_device.h"
#include "yol/command_packet.h"
#include "yol/point_frame.h"
#include "yol/work_mode.h"
#include "yolser/driver_context.h"
#include "yolser/driver_package.h"
#include "yolser/framer.h"
#include "yolser/reports.h"

namespace {

namespace wdf = platform::kernel;

// A point frame of three records with `count` in its count byte, checksum sealed.
std::vector<std::uint8_t> PointFrame(int contacts, std::uint8_t count) {
    std::vector<std::uint8_t> frame(46, 0);
    frame[0] = 0xAA, frame[1] = 0x10, frame[2] = 0x65, frame[3] = 41, frame[4] = 0x80;
    for (int i = 0; i < 3; ++i) {
        yol::ContactRecord record{};
        record.id = i < contacts ? static_cast<std::uint8_t>(i) : yol::ContactRecord::kEmptyId;
        record.x = static_cast<std::int16_t>(2000 + 3000 * i);
        record.y = 4000;
        record.size = 10;
        record.status = yol::ContactRecord::kTouching;
        std::memcpy(frame.data() + 5 + 13 * i, &record, sizeof record);
    }
    frame[44] = count;
    frame[45] = yol::CommandChecksum(frame.data(), 45);
    return frame;
}

void BM_FrameSerialByte(benchmark::State& state) {
    const auto frame = PointFrame(3, 3);
    yolser::FramerState framer{};
    std::size_t frames = 0;
    for (auto _ : state) {
        for (std::uint8_t b : frame) {
            if (yolser::FrameSerialByte(framer, false, b) == yolser::FrameStep::Complete) {
                ++frames;
                yolser::ResetFramer(framer);
            }
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_FrameSerialByte);

// A machine with the serial driver on COM1 in memory and a standard controller brought up.
class SerialRig {
  public:
    SerialRig() : machine_(Options()), scope_(machine_) {
        yolser::InstallDriver(machine_);
        line_ = std::make_shared<platform::serial::MemoryLineEnd>();
        machine_.Component<platform::serial::ComPorts>().AddPort(1, line_->TakePortSide());
        controller_ = std::make_unique<sim::SerialController>(machine_, line_,
                                                              sim::SerialControllerKind::Standard);
        node_ = sim::AttachSerialTouchDevice(machine_, 1);
    }
    ~SerialRig() {
        sim::RemoveSerialTouchDevice(machine_, node_);
        controller_.reset();
    }
    static platform::MachineOptions Options() {
        platform::MachineOptions options;
        options.version = {10, 0, 19045};
        return options;
    }
    yolser::DEVICE_CONTEXT& Context() { return *yolser::GetDeviceContext(node_->Device()); }
    platform::Machine& Machine() { return machine_; }
    platform::serial::MemoryLineEnd& Line() { return *line_; }

  private:
    platform::Machine machine_;
    platform::MachineScope scope_;
    std::shared_ptr<platform::serial::MemoryLineEnd> line_;
    std::unique_ptr<sim::SerialController> controller_;
    platform::pnp::DeviceNode* node_ = nullptr;
};

void BM_ReadCycleMemoryPort(benchmark::State& state) {
    SerialRig rig;
    const std::array<std::uint8_t, 1> junk = {0x00};  // starts no frame: the framer drops it
    for (auto _ : state) {
        rig.Line().Send(junk);
        rig.Machine().Clock().RunUntilIdle();  // the next read is outstanding again
    }
    state.SetItemsProcessed(state.iterations());
}
// The work item's thread does the reading: CPU time is the whole process's.
BENCHMARK(BM_ReadCycleMemoryPort)->MeasureProcessCPUTime();

// The platform's share of a byte arriving alone: a work item queued and run to idle on the
// virtual clock, with nothing to do.
void EmptyWorkItem(wdf::WDFWORKITEM) {}
void BM_WorkItemRoundTrip(benchmark::State& state) {
    SerialRig rig;
    wdf::WDF_WORKITEM_CONFIG config;
    wdf::WDF_WORKITEM_CONFIG_INIT(&config, EmptyWorkItem);
    wdf::WDF_OBJECT_ATTRIBUTES attributes;
    wdf::WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = rig.Context().device;
    wdf::WDFWORKITEM item = nullptr;
    if (!wdf::NT_SUCCESS(wdf::WdfWorkItemCreate(&config, &attributes, &item))) {
        state.SkipWithError("no work item");
        return;
    }
    for (auto _ : state) {
        wdf::WdfWorkItemEnqueue(item);
        rig.Machine().Clock().RunUntilIdle();
    }
    wdf::WdfObjectDelete(item);
}
BENCHMARK(BM_WorkItemRoundTrip)->MeasureProcessCPUTime();

// A whole point frame arrives at once, as a controller sends it: the first byte wakes the reader,
// the rest are read while the port holds them. Items are bytes.
void BM_ReadCycleWholeFrame(benchmark::State& state) {
    SerialRig rig;
    const auto frame = PointFrame(1, 1);
    for (auto _ : state) {
        rig.Line().Send(frame);
        rig.Machine().Clock().RunUntilIdle();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
    state.counters["us_per_byte"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frame.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadCycleWholeFrame)->MeasureProcessCPUTime();

void GenerateReports(benchmark::State& state, yol::WorkMode mode, bool burst) {
    SerialRig rig;
    yolser::DEVICE_CONTEXT& ctx = rig.Context();
    ctx.workMode = static_cast<std::uint8_t>(mode);
    const auto first = PointFrame(3, burst ? 4 : 1);
    const auto second = PointFrame(1, 1);
    for (auto _ : state) {
        wdf::WdfSpinLockAcquire(ctx.lock);
        if (burst) {
            ctx.multiFrame = 1, ctx.burstState = 1, ctx.contactsParsed = 0;
            yolser::GenerateReports(ctx, first.data(), first.size());
            ctx.burstState = 2;
            yolser::GenerateReports(ctx, second.data(), second.size());
        } else {
            ctx.multiFrame = 0, ctx.burstState = 0, ctx.contactsParsed = 0;
            yolser::GenerateReports(ctx, first.data(), first.size());
        }
        wdf::WdfSpinLockRelease(ctx.lock);
    }
}

void BM_GenerateReportsTouchOne(benchmark::State& s) {
    GenerateReports(s, yol::WorkMode::Touch, false);
}
void BM_GenerateReportsTouchBurst(benchmark::State& s) {
    GenerateReports(s, yol::WorkMode::Touch, true);
}
void BM_GenerateReportsMouseOne(benchmark::State& s) {
    GenerateReports(s, yol::WorkMode::Mouse, false);
}
void BM_GenerateReportsMouseBurst(benchmark::State& s) {
    GenerateReports(s, yol::WorkMode::Mouse, true);
}
BENCHMARK(BM_GenerateReportsTouchOne);
BENCHMARK(BM_GenerateReportsTouchBurst);
BENCHMARK(BM_GenerateReportsMouseOne);
BENCHMARK(BM_GenerateReportsMouseBurst);

}  // namespace
