#include "devicelib/debug_sink.h"

#include "devicelib/debug_output.h"

namespace devicelib {
namespace {
DebugSink g_sink = nullptr;
void* g_context = nullptr;
}  // namespace

void SetDebugSink(DebugSink sink, void* context) {
    g_sink = sink;
    g_context = context;
}

void DebugOutput(const char* line) {
    if (g_sink != nullptr) {
        g_sink(line, g_context);
    }
}

}  // namespace devicelib
