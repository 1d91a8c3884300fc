#pragma once
// The object type of the neutral tree: keys stay in insertion order (records and property lists
// keep the order they were written in), and an object that grows past a few keys also keeps a
// sorted index of them. Decoding an object of n keys, repeated keys included, then costs n log n
// rather than n², so one message or file with very many keys cannot stall its reader. Growing moves
// the values rather than copying them, so building a deep tree costs no more than its size.
#include <nlohmann/ordered_map.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace tandrel {

// One bit of 64 chosen by a key's length and ends: keys whose bits differ differ, so a set of keys
// sketched as the union of their bits shows most keys absent from it without comparing any.
inline std::uint64_t keySketchBit(std::string_view key) {
    const unsigned ends =
        key.empty() ? 0u : unsigned(std::uint8_t(key.front())) + 3u * std::uint8_t(key.back());
    return std::uint64_t(1) << ((unsigned(key.size()) * 7u + ends) & 63u);
}

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class IndexedObject : public nlohmann::ordered_map<Key, T, IgnoredLess, Allocator> {
    using Base = nlohmann::ordered_map<Key, T, IgnoredLess, Allocator>;
    using Container = typename Base::Container;

public:
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::key_type;
    using typename Base::size_type;
    using typename Base::value_type;

    IndexedObject() = default;
    explicit IndexedObject(const Allocator& allocator) : Base(allocator) {}
    template <class It>
    IndexedObject(It first, It last, const Allocator& allocator = Allocator())
        : Base(first, last, allocator) {
        reindex();
    }
    IndexedObject(std::initializer_list<value_type> init, const Allocator& allocator = Allocator())
        : Base(init, allocator) {
        reindex();
    }

    template <class K> iterator find(const K& key) {
        auto position = positionOf(key);
        return position ? this->begin() + std::ptrdiff_t(*position) : this->end();
    }
    template <class K> const_iterator find(const K& key) const {
        auto position = positionOf(key);
        return position ? this->begin() + std::ptrdiff_t(*position) : this->end();
    }
    template <class K> size_type count(const K& key) const { return positionOf(key) ? 1 : 0; }

    template <class K> T& at(const K& key) {
        auto position = positionOf(key);
        if (!position)
            throw std::out_of_range("key not found");
        return Container::operator[](*position).second;
    }
    template <class K> const T& at(const K& key) const {
        auto position = positionOf(key);
        if (!position)
            throw std::out_of_range("key not found");
        return Container::operator[](*position).second;
    }

    template <class K, class... Args> std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
        if (auto position = positionOf(key))
            return {this->begin() + std::ptrdiff_t(*position), false};
        appendAbsent(std::forward<K>(key), std::forward<Args>(args)...);
        return {std::prev(this->end()), true};
    }
    // Appends an entry whose key the caller has made sure is not present yet, without looking.
    template <class K, class... Args> void appendAbsent(K&& key, Args&&... args) {
        if (this->size() == this->capacity())
            reserve(std::max<size_type>(kFirstCapacity, 2 * this->capacity()));
        Container::emplace_back(std::forward<K>(key), std::forward<Args>(args)...);
        noteAppended();
    }
    std::pair<iterator, bool> insert(value_type&& value) {
        return emplace(value.first, std::move(value.second));
    }
    std::pair<iterator, bool> insert(const value_type& value) { return emplace(value.first, value.second); }
    template <class InputIt>
    requires std::input_iterator<InputIt>
    void insert(InputIt first, InputIt last) {
        for (; first != last; ++first)
            insert(*first);
    }

    template <class K>
    requires(!std::is_convertible_v<K, const_iterator>) T& operator[](K&& key) {
        return emplace(std::forward<K>(key), T{}).first->second;
    }
    template <class K>
    requires(!std::is_convertible_v<K, const_iterator>) const T& operator[](K&& key) const { return at(key); }

    template <class K>
    requires(!std::is_convertible_v<K, const_iterator>) size_type erase(const K& key) {
        auto position = positionOf(key);
        if (!position)
            return 0;
        erase(this->begin() + std::ptrdiff_t(*position));
        return 1;
    }
    iterator erase(iterator position) { return erase(position, std::next(position)); }
    iterator erase(iterator first, iterator last) {
        auto next = Base::erase(first, last);
        reindex();
        return next;
    }
    // The vector itself would copy every entry into new storage, whole subtrees included, as an
    // entry's move may throw (its key is const and so is copied); here only the keys are copied.
    void reserve(size_type capacity) {
        if (capacity <= this->capacity())
            return;
        Container larger(this->get_allocator());
        larger.reserve(capacity);
        try {
            for (auto& entry : static_cast<Container&>(*this))
                larger.emplace_back(entry.first, std::move(entry.second));
        } catch (...) {
            for (size_type i = 0; i < larger.size(); ++i)
                Container::operator[](i).second = std::move(larger[i].second);
            throw;
        }
        Container::swap(larger);
    }
    void clear() noexcept {
        Container::clear();
        index_.clear();
    }

private:
    // Below this size a scan is as quick as the index and costs no memory.
    static constexpr size_type kIndexedFrom = 32;
    static constexpr size_type kFirstCapacity = 4;

    template <class K> std::optional<size_type> positionOf(const K& key) const {
        if (this->size() < kIndexedFrom) {
            for (size_type i = 0; i < this->size(); ++i)
                if (Container::operator[](i).first == key)
                    return i;
            return std::nullopt;
        }
        auto found = index_.find(key);
        if (found == index_.end())
            return std::nullopt;
        return found->second;
    }
    void noteAppended() {
        if (this->size() == kIndexedFrom)
            reindex();
        else if (this->size() > kIndexedFrom)
            index_.emplace(this->back().first, this->size() - 1);
    }
    void reindex() {
        index_.clear();
        if (this->size() < kIndexedFrom)
            return;
        for (size_type i = 0; i < this->size(); ++i)
            index_.emplace(Container::operator[](i).first, i);
    }

    std::map<Key, size_type, std::less<>> index_;
};

} // namespace tandrel
