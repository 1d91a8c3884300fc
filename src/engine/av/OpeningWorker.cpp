/*
 * Keeps a process-wide, id-keyed table of stop callbacks under one mutex. Each Entry adds its own
 * on construction and removes it on destruction, and stopAll runs whatever is registered at that
 * moment.
 */
#include "engine/av/OpeningWorker.h"

#include <map>
#include <utility>

namespace tandrel::av {

namespace {

struct Registry {
    std::mutex mutex;
    std::uint64_t nextID = 0;
    std::map<std::uint64_t, std::function<void()>> stops;
};

// Never destroyed: an exit() reads it whatever else is gone.
Registry& registry() {
    static Registry& shared = *new Registry;
    return shared;
}

} // namespace

LiveWorkers::Entry::Entry(std::function<void()> stop) {
    Registry& all = registry();
    std::lock_guard lock(all.mutex);
    id_ = all.nextID++;
    all.stops.emplace(id_, std::move(stop));
}

LiveWorkers::Entry::~Entry() {
    Registry& all = registry();
    std::lock_guard lock(all.mutex);
    all.stops.erase(id_);
}

void LiveWorkers::stopAll() {
    Registry& all = registry();
    std::map<std::uint64_t, std::function<void()>> stops;
    {
        std::lock_guard lock(all.mutex);
        // The stops run on a copy, outside the lock, so a stop that adds or removes an entry does
        // not block on it.
        stops = all.stops;
    }
    for (auto& [id, stop] : stops)
        stop();
}

} // namespace tandrel::av
