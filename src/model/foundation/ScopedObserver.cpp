/*
 * Ties an observation's lifetime to a shared object. Every copy of a ScopedObserver shares one
 * ScopedObserverObject, and the destructor of that object removes its token from the notification
 * center.
 */
#include "model/foundation/ScopedObserver.h"

namespace tandrel {

class ScopedObserver::ScopedObserverObject {
public:
    explicit ScopedObserverObject(ObserverToken observer) : observer_(std::move(observer)) {}
    // Runs once the last ScopedObserver copy drops its pointer; the class is not copyable, so each
    // token has a single remover.
    ~ScopedObserverObject() { NotificationCenter::removeObserver(observer_); }
    ScopedObserverObject(const ScopedObserverObject&) = delete;
    ScopedObserverObject& operator=(const ScopedObserverObject&) = delete;

private:
    ObserverToken observer_;
};

ScopedObserver::ScopedObserver(std::string name, ObjectIdentity object, NotificationBlock block,
                               NotificationCenter& center)
    : observer_(std::make_shared<ScopedObserverObject>(
          center.addObserver(std::move(name), object, std::move(block)))) {}

} // namespace tandrel
