#include "model/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tandrel {

namespace detail {

struct Observer {
    std::uint64_t id;
    ObjectIdentity object;
    NotificationBlock block;
    std::atomic<bool> active{true};
};

// The observers of one name and one sender (or of every sender), in registration order. A removed
// observer is only marked; the list sheds them once they are half of it, so that adding and
// removing cost the same however many observers a name has.
struct ObserverList {
    std::vector<std::shared_ptr<Observer>> observers;
    std::size_t removed = 0;

    void remove(Observer& observer) {
        observer.active.store(false, std::memory_order_release);
        if (++removed * 2 <= observers.size())
            return;
        std::erase_if(observers, [](const auto& o) { return !o->active.load(std::memory_order_relaxed); });
        removed = 0;
    }
    bool empty() const { return observers.size() == removed; }
};

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};

// A post reaches the observers of its sender and those of every sender: kept apart, so that a post
// looks at no observer of another sender (a show has one per slide and layer).
struct NameObservers {
    ObserverList anySender;
    std::unordered_map<ObjectIdentity, ObserverList> bySender;
};

struct ObserverRegistry {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::unordered_map<std::string, NameObservers, NameHash, std::equal_to<>> byName;
    std::unordered_map<std::uint64_t, std::pair<std::string, std::shared_ptr<Observer>>> registered;
};

} // namespace detail

NotificationCenter::NotificationCenter() : registry_(std::make_shared<detail::ObserverRegistry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers held by static objects may still remove themselves at exit.
    static auto* center = new NotificationCenter;
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, ObjectIdentity object,
                                              NotificationBlock block) {
    auto observer = std::make_shared<detail::Observer>();
    observer->object = object;
    observer->block = std::move(block);

    std::lock_guard lock(registry_->mutex);
    observer->id = registry_->nextId++;
    auto& observers = registry_->byName[name];
    (object ? observers.bySender[object] : observers.anySender).observers.push_back(observer);
    registry_->registered.emplace(observer->id, std::pair{std::move(name), observer});

    ObserverToken token;
    token.registry_ = registry_;
    token.id_ = observer->id;
    return token;
}

void NotificationCenter::removeObserver(const ObserverToken& token) {
    auto registry = token.registry_.lock();
    if (!registry)
        return;
    std::shared_ptr<detail::Observer> observer; // released after the lock
    std::lock_guard lock(registry->mutex);
    auto found = registry->registered.find(token.id_);
    if (found == registry->registered.end())
        return;
    observer = std::move(found->second.second);
    auto name = registry->byName.find(found->second.first);
    registry->registered.erase(found);
    auto& observers = name->second;
    if (observer->object) {
        auto list = observers.bySender.find(observer->object);
        list->second.remove(*observer);
        if (list->second.empty())
            observers.bySender.erase(list);
    } else {
        observers.anySender.remove(*observer);
    }
    if (observers.anySender.empty() && observers.bySender.empty())
        registry->byName.erase(name);
}

void NotificationCenter::post(std::string_view name, ObjectIdentity object) const {
    // The observers of the moment, in registration order: one added while this is delivered first
    // hears the next post.
    std::vector<std::shared_ptr<detail::Observer>> observers;
    {
        std::lock_guard lock(registry_->mutex);
        auto found = registry_->byName.find(name);
        if (found == registry_->byName.end())
            return;
        const auto& any = found->second.anySender.observers;
        auto mine = object ? found->second.bySender.find(object) : found->second.bySender.end();
        if (mine == found->second.bySender.end()) {
            observers = any;
        } else {
            const auto& own = mine->second.observers;
            observers.reserve(any.size() + own.size());
            std::merge(any.begin(), any.end(), own.begin(), own.end(), std::back_inserter(observers),
                       [](const auto& a, const auto& b) { return a->id < b->id; });
        }
    }
    Notification notification{name, object};
    for (const auto& observer : observers)
        if (observer->active.load(std::memory_order_acquire))
            observer->block(notification);
}

} // namespace tandrel
