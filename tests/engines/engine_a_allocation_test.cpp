// Per-frame work must not allocate: this binary counts every global allocation while frames go
// through bring-up's engine state and the per-frame adaptor.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "model84_rig.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* Allocate(std::size_t size) {
    if (counting.load()) {
        allocations.fetch_add(1);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;

TEST(EngineAAllocation, FramesAllocateNothing) {
    for (const auto& [lx, ly, model] :
         {std::tuple{96, 54, kModelE}, std::tuple{160, 92, kModelL}}) {
        Model84Rig rig(ScreenWithLights(lx, ly), model, 5);
        // Two fingers moving, then lifting: every tracking path runs.
        const Scene scene{
            {TouchDisc{100, 80, 7.5, 80, 40, 0, 400}, TouchDisc{300, 200, 7.5, -60, 0, 100, 500}}};
        std::vector<std::vector<std::uint8_t>> frames;
        for (std::uint32_t t = 0; t < 600; t += 10) {
            frames.push_back(sim::scan::ScanFrameAt(rig.Geometry(), scene, t));
        }
        int touchingFrames = 0;
        allocations = 0;
        counting = true;
        for (const std::vector<std::uint8_t>& frame : frames) {
            rig.Feed(frame);
            touchingFrames += rig.Table()[0].state != 0;
        }
        counting = false;
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_GT(touchingFrames, 30) << "the frames did carry touches";
    }
}

}  // namespace
}  // namespace enginetest
