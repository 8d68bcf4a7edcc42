// Time the touch engines spend inside the driver's read completion, so that the frame path's own
// time is what is left. The link wraps each engine's frame entry (see CMakeLists.txt): the
// wrapper adds the entry's time to the calling thread's total.
#pragma once

namespace benchtiming {

// Microseconds the engines took on this thread so far.
double& EngineMicros();

}  // namespace benchtiming
