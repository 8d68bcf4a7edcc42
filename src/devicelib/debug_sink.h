// Where debug lines go until the machine's debug-output channel is reachable from the library.
#pragma once

namespace devicelib {

using DebugSink = void (*)(const char* line, void* context);

// Replaces the sink; null drops every line. Returns nothing: callers restore their own.
void SetDebugSink(DebugSink sink, void* context);

}  // namespace devicelib
