// Fontconfig and cairo keep their font caches for the life of the process. A test program that
// draws text hands them back at exit, before the leak checker looks: a cache it found there would
// have it start a symbolizer over the whole program, in every test process, only to match the
// suppression below (kept for a cache filled again after the release).
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

void ReleaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

// Registered before main, so it runs after everything the tests built is gone.
[[maybe_unused]] const bool kFontCachesReleasedAtExit = std::atexit(ReleaseFontCaches) == 0;

}  // namespace
