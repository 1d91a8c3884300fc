#pragma once
// A thread-safe table of weakly held values: a value stays findable while something else keeps it
// alive. Entries whose values are gone are swept out when the table would otherwise grow.
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tandrel {

template <class Key, class Value, class Hash = std::hash<Key>> class WeakCache {
public:
    // The live value under the key, or none. A lookup leaves dead entries in place.
    std::shared_ptr<Value> object(const Key& key) const {
        std::lock_guard lock(mutex_);
        auto found = content_.find(key);
        return found == content_.end() ? nullptr : found->second.lock();
    }

    void setObject(const std::shared_ptr<Value>& value, const Key& key) {
        std::lock_guard lock(mutex_);
        if (content_.size() >= capacity_ && !content_.contains(key)) {
            std::erase_if(content_, [](const auto& entry) { return entry.second.expired(); });
            while (content_.size() >= capacity_)
                capacity_ *= 2;
        }
        content_[key] = value;
    }

    void removeAll() {
        std::lock_guard lock(mutex_);
        content_ = {};
        capacity_ = initialCapacity;
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return content_.size();
    }
    // How many entries fit before dead ones are swept.
    std::size_t capacity() const {
        std::lock_guard lock(mutex_);
        return capacity_;
    }

private:
    static constexpr std::size_t initialCapacity = 16;
    mutable std::mutex mutex_;
    std::unordered_map<Key, std::weak_ptr<Value>, Hash> content_;
    std::size_t capacity_ = initialCapacity;
};

} // namespace tandrel
