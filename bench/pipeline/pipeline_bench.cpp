// Time from a transfer's completion by the continuous reader to the completion of its reports, on
// a controller that sends ready points, in multi-touch mode and in mouse mode.
#include <benchmark/benchmark.h>

#include "pipeline_rig.h"
#include "platform/kernel/wdf_memory.h"
#include "yolusb/driver.h"

namespace {

using pipeline_test::Contact;
using pipeline_test::PipelineRig;
using pipeline_test::Require;
namespace wdf = platform::kernel;

class BenchRig : public PipelineRig {
  public:
    explicit BenchRig(yol::WorkMode mode) {
        Require(wdf::WdfSpinLockCreate(nullptr, &ctx_->frame.lock) == wdf::STATUS_SUCCESS, "lock");
        ctx_->frame.family.ready = 1;
        SetWorkMode(mode);
        recording_ = false;
    }

    // A moving gesture of `contacts` fingers, as transfers of the input pipe.
    std::vector<std::vector<std::uint8_t>> Gesture(int contacts) {
        std::vector<std::vector<std::uint8_t>> frames;
        for (int step = 0; step < 64; ++step) {
            std::vector<Contact> fingers;
            for (int i = 0; i < contacts; ++i) {
                fingers.push_back({static_cast<std::uint8_t>(i % 4),
                                   static_cast<std::int16_t>(2000 + 2500 * i + 50 * step),
                                   static_cast<std::int16_t>(3000 + 1000 * i)});
            }
            frames.push_back(PointFrame(fingers));
        }
        return frames;
    }

    void Complete(std::vector<std::uint8_t>& transfer, wdf::WDFMEMORY memory) {
        yolusb::EvtUsbReadComplete(nullptr, memory, transfer.size(), ctx_);
    }
};

void Run(benchmark::State& state, yol::WorkMode mode) {
    const int contacts = static_cast<int>(state.range(0));
    BenchRig rig(mode);
    auto frames = rig.Gesture(contacts);
    std::vector<wdf::WDFMEMORY> memories;
    for (auto& frame : frames) {
        wdf::WDFMEMORY memory = nullptr;
        wdf::WdfMemoryCreatePreallocated(nullptr, frame.data(), frame.size(), &memory);
        memories.push_back(memory);
    }
    std::size_t next = 0;
    std::int64_t reports = 0;
    for (auto _ : state) {
        if (rig.ctx_->frame.reports.readQueue->HeldCount() < 16) {
            state.PauseTiming();
            reports +=
                static_cast<std::int64_t>(256 - rig.ctx_->frame.reports.readQueue->HeldCount());
            rig.PendReads(static_cast<int>(256 - rig.ctx_->frame.reports.readQueue->HeldCount()));
            state.ResumeTiming();
        }
        rig.Complete(frames[next], memories[next]);
        next = (next + 1) % frames.size();
    }
    for (auto memory : memories)
        wdf::WdfObjectDelete(memory);
    state.counters["reads_per_frame"] =
        benchmark::Counter(static_cast<double>(reports), benchmark::Counter::kAvgIterations);
}

// Contact ids of a point frame are 0..3, so ten fingers are ten records over four slots; the burst
// is still MaxPoints (10) reports per frame.
void BM_MultiTouchFrame(benchmark::State& state) {
    Run(state, yol::WorkMode::Touch);
}
void BM_MouseFrame(benchmark::State& state) {
    Run(state, yol::WorkMode::Mouse);
}

BENCHMARK(BM_MultiTouchFrame)->Arg(1)->Arg(2)->Arg(10);
BENCHMARK(BM_MouseFrame)->Arg(1)->Arg(2)->Arg(10);

}  // namespace
