#pragma once
// A shared library loaded by name for the life of the object, its exports found by their
// published names, as a program that loads it at run time meets it.

#include <dlfcn.h>

namespace yol::testing {

class LoadedLibrary {
  public:
    explicit LoadedLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }

    // The export of that name as an F, or null when the library does not publish it.
    template <class F = void*>
    F Find(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }

  private:
    void* handle_;
};

}  // namespace yol::testing
