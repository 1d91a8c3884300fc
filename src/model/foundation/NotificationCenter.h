#pragma once

// Named notifications delivered synchronously, on the posting thread, to the observers registered
// for the name and either the posting object or any object, in registration order. Observers may
// add or remove observers (themselves included) while a notification is delivered: a removed
// observer is not called again, an added one first hears the next post. Thread-safe.

#include "model/foundation/ObjectIdentity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tandrel {

struct Notification {
    std::string_view name; // valid while the notification is delivered
    ObjectIdentity object; // the sender; empty when posted without one
};

using NotificationBlock = std::function<void(const Notification&)>;

namespace detail {
struct ObserverRegistry;
}

// Names one registration. Removing it twice, or after its centre is gone, does nothing.
class ObserverToken {
public:
    ObserverToken() = default;

private:
    friend class NotificationCenter;
    std::weak_ptr<detail::ObserverRegistry> registry_;
    std::uint64_t id_ = 0;
};

class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's centre, where the model posts; it lives until the process ends.
    static NotificationCenter& defaultCenter();

    // `object` empty: notifications of that name from every sender. The observation lasts until the
    // token is removed or the centre goes away, so a dropped token on a long-lived centre is a leak
    // that keeps calling `block`.
    [[nodiscard]] ObserverToken addObserver(std::string name, ObjectIdentity object, NotificationBlock block);
    static void removeObserver(const ObserverToken& token);

    void post(std::string_view name, ObjectIdentity object = nullptr) const;

private:
    std::shared_ptr<detail::ObserverRegistry> registry_;
};

} // namespace tandrel
