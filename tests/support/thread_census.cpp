// Linked into every test program outside the ThreadSanitizer selection: a program that starts a
// thread fails at the end of its run, so it cannot stay out of that selection unnoticed. Every
// thread of the process, the standard library's included, comes through pthread_create, which the
// program's own definition here takes over before passing the call on.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

namespace {

std::atomic<bool> threadStarted{false};

class ThreadCensus : public testing::Environment {
  public:
    void TearDown() override {
        if (threadStarted.load()) {
            ADD_FAILURE() << "this test program starts threads, so it belongs in the ThreadSanitizer "
                             "selection (YOL_TEST_SELECTION of the tsan preset, CMakePresets.json)";
        }
    }
};

[[maybe_unused]] testing::Environment* const census =
    testing::AddGlobalTestEnvironment(new ThreadCensus);

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    threadStarted.store(true);
    return next(thread, attributes, start, argument);
}
