#include "model/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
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

// Posting takes the current list of a name without copying it; adding and removing replace the
// list, so a delivery in progress keeps iterating the list it started with.
using ObserverList = std::vector<std::shared_ptr<Observer>>;

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};

struct ObserverRegistry {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::unordered_map<std::string, std::shared_ptr<const ObserverList>, NameHash, std::equal_to<>> byName;
    std::unordered_map<std::uint64_t, std::string> nameOf;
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
    auto& list = registry_->byName[name];
    auto extended =
        list ? std::make_shared<detail::ObserverList>(*list) : std::make_shared<detail::ObserverList>();
    extended->push_back(observer);
    list = std::move(extended);
    registry_->nameOf.emplace(observer->id, std::move(name));

    ObserverToken token;
    token.registry_ = registry_;
    token.id_ = observer->id;
    return token;
}

void NotificationCenter::removeObserver(const ObserverToken& token) {
    auto registry = token.registry_.lock();
    if (!registry)
        return;
    std::shared_ptr<const detail::ObserverList> previous; // released after the lock
    std::lock_guard lock(registry->mutex);
    auto name = registry->nameOf.find(token.id_);
    if (name == registry->nameOf.end())
        return;
    auto list = registry->byName.find(name->second);
    registry->nameOf.erase(name);
    auto reduced = std::make_shared<detail::ObserverList>();
    reduced->reserve(list->second->size());
    for (const auto& observer : *list->second) {
        if (observer->id == token.id_)
            observer->active.store(false, std::memory_order_release);
        else
            reduced->push_back(observer);
    }
    previous = std::move(list->second);
    if (reduced->empty())
        registry->byName.erase(list);
    else
        list->second = std::move(reduced);
}

void NotificationCenter::post(std::string_view name, ObjectIdentity object) const {
    std::shared_ptr<const detail::ObserverList> observers;
    {
        std::lock_guard lock(registry_->mutex);
        auto found = registry_->byName.find(name);
        if (found == registry_->byName.end())
            return;
        observers = found->second;
    }
    Notification notification{name, object};
    for (const auto& observer : *observers) {
        if (observer->object && observer->object != object)
            continue;
        if (observer->active.load(std::memory_order_acquire))
            observer->block(notification);
    }
}

} // namespace tandrel
