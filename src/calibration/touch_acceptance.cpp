/*
 * Receives each touch record from the device library, works on the shared point state under the
 * module mutex, and posts kStatusMessage on every change and kPointMessage when a target's point
 * is accepted. Once a run completes, the next sample marks the point as taken until the finger
 * lifts. A lift inside the close box closes the window unless the run has just reached the
 * required count.
 */
#include "calibration/touch_acceptance.h"

#include <cstdlib>
#include <cstring>

#include "calibration/calib_module.h"
#include "platform/window/win32_window.h"

namespace yol::calib {

namespace {

using platform::win32::HWND;
using platform::win32::PostMessageA;

// The comparisons are strict: a touch exactly halfX away is outside, and a box that is not known
// never matches.
bool InsideCloseBox(const CloseBox& box, std::int32_t x, std::int32_t y) {
    return box.known && std::abs(x - box.x) < box.halfX && std::abs(y - box.y) < box.halfY;
}

}  // namespace

void CalibDataCallback(TouchRecord* record) {
    if (record == nullptr) {
        return;
    }
    CalibModule& module = Module();
    const AreaValues& area = module.area;  // stands still while collecting
    const int required = RequiredSamples(area.productId);
    const std::uint8_t status = record->flags;
    std::int16_t x16 = 0;
    std::int16_t y16 = 0;
    // The x and y values sit unaligned at byte offsets 3 and 5 of the record, so they are copied
    // out; signed 16-bit values widen to int.
    std::memcpy(&x16, reinterpret_cast<const std::uint8_t*>(record) + 3, 2);
    std::memcpy(&y16, reinterpret_cast<const std::uint8_t*>(record) + 5, 2);
    const std::int32_t x = x16;
    const std::int32_t y = y16;

    std::unique_lock lock(module.mutex);
    SharedPoints& shared = module.shared;
    const HWND window = shared.target;
    if (window == nullptr) {
        return;  // not collecting
    }
    SampleState& sample = shared.sample;
    // A lift resets the run, so the next touch starts a new one.
    if (status == TouchRecord::kLifted) {
        if (InsideCloseBox(shared.closeBox, x, y) && sample.count != required) {
            PostMessageA(window, platform::win32::WM_CLOSE, 0, 0);
            return;
        }
        sample.count = 0;
        PostMessageA(window, kStatusMessage, 0, 0);
        return;
    }
    // The sample after the one that completed a run moves the count past required, where it stays
    // and blocks further points until a lift resets it.
    if (sample.count == required) {
        sample.count = required + 1;
        PostMessageA(window, kStatusMessage, 0, 0);
        return;
    }
    if (sample.count > required) {
        return;  // a point was taken: nothing more until the finger lifts
    }
    // A new run's first sample becomes its reference. After an accepted point, and outside the
    // Windows 8 family unless guardEveryProduct is set, samples within kNearPreviousPoint on both
    // axes of the old reference are ignored; the first sample far enough away drops the guard.
    if (sample.count == 0) {
        if ((!IsWin8CalibProduct(area.productId) || sample.guardEveryProduct) && sample.nearGuard) {
            if (std::abs(sample.refX - x) <= kNearPreviousPoint &&
                std::abs(sample.refY - y) <= kNearPreviousPoint) {
                return;
            }
            sample.nearGuard = false;
            sample.guardEveryProduct = false;
        }
        sample.refX = x;
        sample.refY = y;
    }
    // With 3 required and reference (100,100), samples (100,100), (102,101), (103,99) give counts
    // 1, 2, 3; a sample 4 or more away resets to 0 and the next sample becomes the reference.
    if (std::abs(x - sample.refX) < 4 && std::abs(y - sample.refY) < 4) {
        ++sample.count;
    } else {
        sample.count = 0;
    }
    sample.lastX = x;
    sample.lastY = y;
    PostMessageA(window, kStatusMessage, 0, 0);
    if (sample.count != required) {
        return;
    }
    // The guard is set as soon as the run completes, even if the point is not kept below.
    sample.nearGuard = true;
    const int index = shared.acceptedCount;
    // Points past the last target are not stored.
    if (index >= area.pointCount || index >= kMaxTargets) {
        return;  // every target has its point
    }
    if (area.callback != nullptr) {
        const CalibPointInfo info{area.areaCount,
                                  area.areaIndex,
                                  area.pointCount,
                                  index,
                                  module.targets.points[index].x,
                                  module.targets.points[index].y,
                                  x,
                                  y};
        const std::uint64_t generation = shared.generation;
        // The caller's function runs without the lock: it may call back into the library.
        lock.unlock();
        const auto answer = area.callback(info);
        lock.lock();
        // A zero low byte from the callback rejects the point; the run stays complete, so this
        // touch gives no other point.
        if ((answer & 0xFF) == 0) {
            return;
        }
        // The window dropped a point, restarted or stopped collecting meanwhile: this point
        // belonged to a target that is no longer current.
        if (shared.generation != generation || shared.acceptedCount != index ||
            shared.target != window) {
            return;
        }
    }
    // acceptedCount grows by one per point, so the next run fills the next target.
    shared.accepted[index] = {x, y};
    shared.acceptedCount = index + 1;
    PostMessageA(window, kPointMessage, 0, 0);
}

}  // namespace yol::calib
