#pragma once

// The identity of a model object, as notification senders, undo targets and coalescing keys compare
// it: the address of the complete object, so a pointer to any of its bases names the same object.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

namespace tandrel {

class ObjectIdentity {
public:
    constexpr ObjectIdentity() = default;
    constexpr ObjectIdentity(std::nullptr_t) {}
    template <class T> ObjectIdentity(const T* object) : address_(completeObject(object)) {}
    template <class T> ObjectIdentity(const std::shared_ptr<T>& object) : ObjectIdentity(object.get()) {}

    const void* address() const { return address_; }
    explicit operator bool() const { return address_ != nullptr; }
    friend bool operator==(ObjectIdentity, ObjectIdentity) = default;

private:
    template <class T> static const void* completeObject(const T* object) {
        if constexpr (std::is_polymorphic_v<T>)
            return dynamic_cast<const void*>(object);
        else
            return object;
    }

    const void* address_ = nullptr;
};

} // namespace tandrel

template <> struct std::hash<tandrel::ObjectIdentity> {
    std::size_t operator()(tandrel::ObjectIdentity identity) const noexcept {
        return std::hash<const void*>{}(identity.address());
    }
};
