#pragma once

// Edits of the order lists of the composition model's records (items, overlay layers, base
// layers). An edit starts from the pending order when the pending change carries one, else from
// the current order, else from the empty one, and writes the edited order into the pending change.
// Positions outside the order are programming errors: callers take them from the lists.

#include "model/foundation/Precondition.h"
#include "model/foundation/coding/CodingDeclarations.h"
#include "model/records/IdentifierMap.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace tandrel::order {

template <class T>
const OrderedSet<T>& current(const std::optional<OrderedSet<T>>& pending,
                             const std::optional<OrderedSet<T>>& state) {
    static const OrderedSet<T> empty;
    return pending ? *pending : state ? *state : empty;
}

template <class T>
OrderedSet<T>& working(std::optional<OrderedSet<T>>& pending, const std::optional<OrderedSet<T>>& state) {
    if (!pending)
        pending = state.value_or(OrderedSet<T>{});
    return *pending;
}

// An element already listed stays where it is. Before the end the order is rebuilt rather than
// inserted into in place: the hash set's own insertion at a position can leave two of its buckets
// on one index while it renumbers the later elements, after which lookups miss elements and erasing
// one can take another. Either way costs time linear in the size of the order.
template <class T> void insertAt(OrderedSet<T>& order, std::size_t position, T element) {
    TANDREL_PRECONDITION(position <= order.size(), "insertion position outside the list");
    if (order.contains(element))
        return;
    if (position == order.size()) {
        order.insert(std::move(element));
        return;
    }
    OrderedSet<T> rebuilt;
    rebuilt.reserve(order.size() + 1);
    const auto split = order.nth(position);
    rebuilt.insert(order.begin(), split);
    rebuilt.insert(std::move(element));
    rebuilt.insert(split, order.end());
    order = std::move(rebuilt);
}

template <class T> T removeAt(OrderedSet<T>& order, std::size_t position) {
    TANDREL_PRECONDITION(position < order.size(), "removal position outside the list");
    auto element = order.nth(position);
    T removed = *element;
    order.erase(element);
    return removed;
}

// The target counts positions in the order without the moved element.
template <class T> void move(OrderedSet<T>& order, std::size_t from, std::size_t to) {
    insertAt(order, to, removeAt(order, from));
}

// The record under `identifier`, or the empty record.
template <class T>
T recordOrEmpty(const std::optional<IdentifierMap<T>>& map, const std::string& identifier) {
    if (map)
        if (auto found = map->find(identifier); found != map->end())
            return found->second;
    return T{};
}

// The record pending under `identifier`, if any.
template <class T>
const T* pendingRecord(const std::optional<IdentifierMap<T>>& map, const std::string& identifier) {
    if (!map)
        return nullptr;
    auto found = map->find(identifier);
    return found == map->end() ? nullptr : &found->second;
}

} // namespace tandrel::order
