#pragma once

// An observation held as a plain field: it ends when the last copy of the ScopedObserver goes away,
// so assigning a new ScopedObserver to the field ends the old observation.

#include "model/foundation/NotificationCenter.h"

#include <memory>
#include <string>

namespace tandrel {

class ScopedObserver {
public:
    // Observes nothing.
    ScopedObserver() = default;
    // Observes `name` from `object` (empty: from every sender) on `center`.
    ScopedObserver(std::string name, ObjectIdentity object, NotificationBlock block,
                   NotificationCenter& center = NotificationCenter::defaultCenter());

    bool isObserving() const { return observer_ != nullptr; }

private:
    class ScopedObserverObject;
    std::shared_ptr<ScopedObserverObject> observer_;
};

} // namespace tandrel
