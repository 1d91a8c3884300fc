#pragma once
// A strong cache with a total cost limit: adding past the limit drops the entries used least
// recently (the newest entry always stays). Stands in for the platform's memory-pressure cache.
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace tandrel {

template <class Value> class MemoryCache {
public:
    explicit MemoryCache(std::size_t costLimit) : costLimit_(costLimit) {}

    std::shared_ptr<Value> object(const std::string& key) {
        auto found = entries_.find(key);
        if (found == entries_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, found->second.position);
        return found->second.value;
    }

    void setObject(std::shared_ptr<Value> value, const std::string& key, std::size_t cost) {
        removeObject(key);
        order_.push_front(key);
        entries_.emplace(key, Entry{std::move(value), cost, order_.begin()});
        totalCost_ += cost;
        while (totalCost_ > costLimit_ && order_.size() > 1)
            removeObject(order_.back());
    }

    void removeObject(const std::string& key) {
        auto found = entries_.find(key);
        if (found == entries_.end())
            return;
        totalCost_ -= found->second.cost;
        order_.erase(found->second.position);
        entries_.erase(found);
    }

    void removeAll() {
        entries_.clear();
        order_.clear();
        totalCost_ = 0;
    }

    std::size_t totalCost() const { return totalCost_; }

private:
    struct Entry {
        std::shared_ptr<Value> value;
        std::size_t cost;
        std::list<std::string>::iterator position;
    };
    std::size_t costLimit_;
    std::size_t totalCost_ = 0;
    std::list<std::string> order_; // most recently used first
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace tandrel
