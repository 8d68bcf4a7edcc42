// Framework objects: a parent/child tree in which deleting a parent deletes its children, each
// object optionally carrying one typed, zeroed context.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::kernel {

class WdfObject;
using WDFOBJECT = WdfObject*;

struct WDF_OBJECT_CONTEXT_TYPE_INFO {
    const char* ContextName;
    std::size_t ContextSize;
};

using PFN_WDF_OBJECT_CONTEXT_CLEANUP = void (*)(WDFOBJECT object);

struct WDF_OBJECT_ATTRIBUTES {
    PFN_WDF_OBJECT_CONTEXT_CLEANUP EvtCleanupCallback = nullptr;
    WDFOBJECT ParentObject = nullptr;
    const WDF_OBJECT_CONTEXT_TYPE_INFO* ContextTypeInfo = nullptr;
};
using PWDF_OBJECT_ATTRIBUTES = WDF_OBJECT_ATTRIBUTES*;
inline constexpr PWDF_OBJECT_ATTRIBUTES WDF_NO_OBJECT_ATTRIBUTES = nullptr;

inline void WDF_OBJECT_ATTRIBUTES_INIT(WDF_OBJECT_ATTRIBUTES* attributes) {
    *attributes = WDF_OBJECT_ATTRIBUTES{};
}

// Declares the type info of a context type and a typed accessor named `getter`.
#define WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(type, getter)                                          \
    inline const ::platform::kernel::WDF_OBJECT_CONTEXT_TYPE_INFO WDF_##type##_TYPE_INFO{         \
        #type, sizeof(type)};                                                                     \
    inline type* getter(::platform::kernel::WDFOBJECT object) {                                   \
        return static_cast<type*>(                                                                \
            ::platform::kernel::WdfObjectGetTypedContextWorker(object, &WDF_##type##_TYPE_INFO)); \
    }

#define WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(attributes, type)   \
    do {                                                            \
        ::platform::kernel::WDF_OBJECT_ATTRIBUTES_INIT(attributes); \
        (attributes)->ContextTypeInfo = &WDF_##type##_TYPE_INFO;    \
    } while (0)

class WdfObject {
  public:
    WdfObject() = default;
    virtual ~WdfObject();
    WdfObject(const WdfObject&) = delete;
    WdfObject& operator=(const WdfObject&) = delete;

    // Applies the attributes: context allocation and parent link (the parent takes ownership).
    void Initialize(const WDF_OBJECT_ATTRIBUTES* attributes, WdfObject* defaultParent);

    void* Context(const WDF_OBJECT_CONTEXT_TYPE_INFO* type) const;
    WdfObject* Parent() const { return parent_; }

    // Deletes the object's children, runs its cleanup and detaches it from its parent, which
    // then destroys it. An object without a parent is destroyed by its owner.
    void DeleteFromParent();

  protected:
    // Runs the cleanup callbacks of the subtree, children first, once.
    void Cleanup();

  private:
    void Adopt(std::unique_ptr<WdfObject> child);
    std::unique_ptr<WdfObject> Release(WdfObject* child);

    WdfObject* parent_ = nullptr;
    std::vector<std::unique_ptr<WdfObject>> children_;
    std::mutex childrenMutex_;
    const WDF_OBJECT_CONTEXT_TYPE_INFO* contextType_ = nullptr;
    // Zeroed bytes in which the context's (implicit-lifetime) object lives.
    std::unique_ptr<std::byte[]> context_;
    PFN_WDF_OBJECT_CONTEXT_CLEANUP cleanup_ = nullptr;
    bool cleanedUp_ = false;

    friend WdfObject* AdoptObject(std::unique_ptr<WdfObject> object, WdfObject* parent);
};

// Hands a new object to its parent; returns the raw handle.
WdfObject* AdoptObject(std::unique_ptr<WdfObject> object, WdfObject* parent);

void* WdfObjectGetTypedContextWorker(WDFOBJECT object, const WDF_OBJECT_CONTEXT_TYPE_INFO* type);
void WdfObjectDelete(WDFOBJECT object);

}  // namespace platform::kernel
