// The wrapped frame entries of the engines, under the names the linker gives the wrapper and the
// real entry (--wrap=NAME sends every call of NAME to __wrap_NAME, and __real_NAME to NAME): each
// runs the real entry between two readings of the frame clock.
#include "engine_time.h"

#include <cstdint>
#include <span>

#include "frame_clock.h"
#include "yol/touch_point.h"
#include "yolusb/engines/engine_state.h"
#include "yolusb/engines/model84.h"

namespace benchtiming {

double& EngineMicros() {
    thread_local double micros = 0;
    return micros;
}

}  // namespace benchtiming

namespace {

using yolusb::engines::EngineState;
using yolusb::engines::FrameOutcome;
using Frame = std::span<const std::uint8_t>;
using Table = std::span<yol::TouchPoint>;

// Adds the time of one call to the thread's engine total.
class EngineTimer {
  public:
    EngineTimer() : start_(benchtiming::NowMicros()) {}
    ~EngineTimer() { benchtiming::EngineMicros() += benchtiming::NowMicros() - start_; }
    EngineTimer(const EngineTimer&) = delete;
    EngineTimer& operator=(const EngineTimer&) = delete;

  private:
    double start_;
};

}  // namespace

// The table-filling entries of engines A (0x84) and C/D (0x86), and the entries of B, F and E.
#define YOL_MODEL84 \
    _ZN6yolusb7engines19ProcessModel84FrameERNS0_11EngineStateEhjSt4spanIKhLm18446744073709551615EES3_IN3yol10TouchPointELm18446744073709551615EE
#define YOL_MODEL86 \
    _ZN6yolusb7engines19ProcessModel86FrameERNS0_11EngineStateEhjSt4spanIKhLm18446744073709551615EES3_IN3yol10TouchPointELm18446744073709551615EE
#define YOL_ENGINE_B _ZN6yolusb7engines25TouchEngineB_ProcessFrameERNS0_11EngineStateE
#define YOL_ENGINE_F _ZN6yolusb7engines25TouchEngineF_ProcessFrameERNS0_11EngineStateE
#define YOL_ENGINE_E _ZN6yolusb7engines25TouchEngineE_ProcessFrameERNS0_11EngineStateE
#define YOL_JOIN2(a, b) a##b
#define YOL_JOIN(a, b) YOL_JOIN2(a, b)
#define YOL_REAL(name) YOL_JOIN(__real_, name)
#define YOL_WRAP(name) YOL_JOIN(__wrap_, name)

extern "C" {

FrameOutcome YOL_REAL(YOL_MODEL84)(EngineState&, std::uint8_t, std::uint32_t, Frame, Table);
FrameOutcome YOL_REAL(YOL_MODEL86)(EngineState&, std::uint8_t, std::uint32_t, Frame, Table);
void YOL_REAL(YOL_ENGINE_B)(EngineState&);
void YOL_REAL(YOL_ENGINE_F)(EngineState&);
std::uint8_t YOL_REAL(YOL_ENGINE_E)(EngineState&);

FrameOutcome YOL_WRAP(YOL_MODEL84)(EngineState& state, std::uint8_t maxPoints,
                                   std::uint32_t frameLength, Frame frame, Table table) {
    EngineTimer timer;
    return YOL_REAL(YOL_MODEL84)(state, maxPoints, frameLength, frame, table);
}
FrameOutcome YOL_WRAP(YOL_MODEL86)(EngineState& state, std::uint8_t maxPoints,
                                   std::uint32_t frameLength, Frame frame, Table table) {
    EngineTimer timer;
    return YOL_REAL(YOL_MODEL86)(state, maxPoints, frameLength, frame, table);
}
void YOL_WRAP(YOL_ENGINE_B)(EngineState& state) {
    EngineTimer timer;
    YOL_REAL(YOL_ENGINE_B)(state);
}
void YOL_WRAP(YOL_ENGINE_F)(EngineState& state) {
    EngineTimer timer;
    YOL_REAL(YOL_ENGINE_F)(state);
}
std::uint8_t YOL_WRAP(YOL_ENGINE_E)(EngineState& state) {
    EngineTimer timer;
    return YOL_REAL(YOL_ENGINE_E)(state);
}

}  // extern "C"
