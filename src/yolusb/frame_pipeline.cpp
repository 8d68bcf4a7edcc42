#include "yolusb/frame_pipeline.h"

namespace yolusb {

// Frames are taken apart by product id and turned into reports by the pipeline proper; until it
// is in place a frame changes nothing.
void ProcessTouchFrame(DEVICE_CONTEXT&, const std::uint8_t*, std::size_t) {}

}  // namespace yolusb
