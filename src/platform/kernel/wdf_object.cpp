#include "platform/kernel/wdf_object.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform::kernel {

WdfObject::~WdfObject() {
    Cleanup();
    // Children go before the parent's context, as the framework deletes them first.
    std::vector<std::unique_ptr<WdfObject>> children;
    {
        std::lock_guard lock(childrenMutex_);
        children.swap(children_);
    }
    while (!children.empty())
        children.pop_back();
}

void WdfObject::Initialize(const WDF_OBJECT_ATTRIBUTES* attributes, WdfObject* defaultParent) {
    if (attributes != nullptr && attributes->ContextTypeInfo != nullptr) {
        contextType_ = attributes->ContextTypeInfo;
        // Array new aligns for every fundamental type, which is all a context holds.
        context_ =
            std::make_unique<std::byte[]>(std::max<std::size_t>(contextType_->ContextSize, 1));
    }
    if (attributes != nullptr)
        cleanup_ = attributes->EvtCleanupCallback;
    WdfObject* parent = attributes != nullptr && attributes->ParentObject ? attributes->ParentObject
                                                                          : defaultParent;
    parent_ = parent;
}

void* WdfObject::Context(const WDF_OBJECT_CONTEXT_TYPE_INFO* type) const {
    if (contextType_ == nullptr || type == nullptr)
        return nullptr;
    if (contextType_ != type)
        return nullptr;
    return context_.get();
}

void WdfObject::Cleanup() {
    if (cleanedUp_)
        return;
    cleanedUp_ = true;
    std::vector<WdfObject*> children;
    {
        std::lock_guard lock(childrenMutex_);
        for (auto& c : children_)
            children.push_back(c.get());
    }
    for (WdfObject* c : children)
        c->Cleanup();
    if (cleanup_ != nullptr)
        cleanup_(this);
}

void WdfObject::Adopt(std::unique_ptr<WdfObject> child) {
    std::lock_guard lock(childrenMutex_);
    children_.push_back(std::move(child));
}

std::unique_ptr<WdfObject> WdfObject::Release(WdfObject* child) {
    std::lock_guard lock(childrenMutex_);
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const auto& c) { return c.get() == child; });
    if (it == children_.end())
        return nullptr;
    std::unique_ptr<WdfObject> owned = std::move(*it);
    children_.erase(it);
    return owned;
}

void WdfObject::DeleteFromParent() {
    if (parent_ == nullptr)
        return;
    std::unique_ptr<WdfObject> self = parent_->Release(this);
    // self (if found) is destroyed here, children first.
}

WdfObject* AdoptObject(std::unique_ptr<WdfObject> object, WdfObject* parent) {
    WdfObject* raw = object.get();
    raw->parent_ = parent;
    if (parent != nullptr) {
        parent->Adopt(std::move(object));
    } else {
        // Parentless framework objects must be owned elsewhere; this is a caller bug.
        std::fputs("framework object created without a parent\n", stderr);
        std::abort();
    }
    return raw;
}

void* WdfObjectGetTypedContextWorker(WDFOBJECT object, const WDF_OBJECT_CONTEXT_TYPE_INFO* type) {
    if (object == nullptr)
        return nullptr;
    return object->Context(type);
}

void WdfObjectDelete(WDFOBJECT object) {
    if (object != nullptr)
        object->DeleteFromParent();
}

}  // namespace platform::kernel
