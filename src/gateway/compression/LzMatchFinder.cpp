#include "gateway/compression/LzMatchFinder.h"

#include <limits>

namespace tandrel {
namespace {

constexpr std::size_t kIndexedEnds = 8;

} // namespace

LzMatchFinder::LzMatchFinder(std::span<const std::uint8_t> input, Settings settings)
    : input_(input), settings_(settings) {
    Tables& tables = reusedTables();
    if (tables.heads.empty())
        tables.heads.assign(std::size_t(1) << kHashBits, 0);
    // Once the numbering would run out (every 4 GiB of input), start again from a cleared table:
    // entries numbered before the wrap would otherwise read as positions of this call. (Reckoned in
    // 64 bits, so an input of 4 GiB or more clears too; its own numbers then wrap, which costs only
    // candidates: every one is checked in reach and compared byte for byte.)
    if (std::uint64_t{tables.nextBase} + input.size() + 1 > std::numeric_limits<std::uint32_t>::max()) {
        std::fill(tables.heads.begin(), tables.heads.end(), 0);
        tables.nextBase = 1;
    }
    base_ = tables.nextBase;
    tables.nextBase += static_cast<std::uint32_t>(input.size()) + 1;
    // Every ring entry is written before it is read, so it needs no clearing.
    const std::size_t ringSize =
        std::bit_ceil(std::min(std::max(input.size(), std::size_t(1)), settings.maxDistance + 1));
    if (tables.previous.size() < ringSize)
        tables.previous.resize(ringSize);
    ringMask_ = ringSize - 1;
    // Entries of earlier calls are out of reach whatever their hash, so the table's used part can vary.
    hashShift_ = static_cast<std::size_t>(
        64 - std::clamp(static_cast<int>(std::bit_width(input.size())) - 2, 12, kHashBits));
    lastStart_ = input.size() - std::min(input.size(), settings.hashedBytes);
    heads_ = tables.heads.data();
    previous_ = tables.previous.data();
}

// Fresh tables would be new pages from the kernel, cleared and faulted in for every payload.
LzMatchFinder::Tables& LzMatchFinder::reusedTables() {
    thread_local Tables tables;
    return tables;
}

std::uint32_t lz_testing::nextPositionNumber() {
    return LzMatchFinder::reusedTables().nextBase;
}

void lz_testing::setNextPositionNumber(std::uint32_t number) {
    LzMatchFinder::reusedTables().nextBase = number;
}

void LzMatchFinder::indexUpTo(std::size_t pos) {
    // Inside a long stretch (the body of a match) only its ends are indexed: later matches mostly
    // start where earlier ones started or ended, and indexing every byte costs more than it finds.
    if (pos > indexed_ + 2 * kIndexedEnds) {
        insertRange(indexed_, indexed_ + kIndexedEnds);
        indexed_ = pos - kIndexedEnds;
    }
    insertRange(indexed_, pos);
    indexed_ = pos;
}

void LzMatchFinder::insertRange(std::size_t begin, std::size_t end) {
    // Locals, so the stores into the tables need not reload the members they might alias.
    std::uint32_t* const heads = heads_;
    std::uint32_t* const previous = previous_;
    const std::size_t ringMask = ringMask_;
    const std::uint8_t* const data = input_.data();
    auto numbered = static_cast<std::uint32_t>(base_ + begin);
    for (std::size_t pos = begin; pos < end; ++pos, ++numbered) {
        std::uint32_t& head = heads[hashAt(data + pos)];
        previous[numbered & ringMask] = head;
        head = numbered;
    }
}

inline LzMatchFinder::Probe LzMatchFinder::probe(std::size_t pos, std::size_t preferredDistance) {
    const std::uint8_t* const here = input_.data() + pos;
    const std::uint32_t prefix = byteorder::readLe32(here);
    std::uint32_t& head = heads_[hashAt(here)];
    const std::uint32_t newest = head;
    const auto numbered = static_cast<std::uint32_t>(base_ + pos);
    previous_[numbered & ringMask_] = newest;
    head = numbered;
    const std::uint32_t distance = numbered - newest;
    return {newest,
            distance - 1 < std::min(settings_.maxDistance, pos) &&
                byteorder::readLe32(here - distance) == prefix,
            preferredDistance != 0 && preferredDistance <= pos &&
                byteorder::readLe32(here - preferredDistance) == prefix};
}

LzMatchFinder::Match LzMatchFinder::next(std::size_t& pos, std::size_t runStart,
                                         std::size_t preferredDistance) {
    if (!canStartMatch(pos))
        return {};
    if (indexed_ < pos)
        indexUpTo(pos);
    const std::size_t last = lastStart_;
    const int candidates = settings_.maxCandidates;
    const int strideGrowth = settings_.strideGrowth;
    std::size_t at = pos;
    while (at <= last) {
        const Probe found = probe(at, preferredDistance);
        if (found.newestMatches || found.preferredMatches) {
            indexed_ = at + 1;
            const Match match = search(at, preferredDistance, kMinLength - 1, found.newest,
                                       found.newestMatches ? candidates : 0);
            if (worthTaking(match, preferredDistance)) {
                pos = at;
                return match;
            }
        }
        const std::size_t step = ((at - runStart) >> strideGrowth) + 1;
        indexed_ = at + 1;
        at += step;
        // Positions stepped over are indexed all the same, as far as they can start a match.
        if (step > 1)
            indexUpTo(std::min(at, last + 1));
    }
    pos = at;
    return {};
}

LzMatchFinder::Match LzMatchFinder::find(std::size_t pos, std::size_t preferredDistance,
                                         std::size_t longerThan, int candidates) {
    if (!canStartMatch(pos))
        return {};
    if (indexed_ < pos)
        indexUpTo(pos);
    const Probe found = probe(pos, preferredDistance);
    indexed_ = pos + 1;
    if (!found.newestMatches && !found.preferredMatches)
        return {};
    return search(pos, preferredDistance, longerThan, found.newest, found.newestMatches ? candidates : 0);
}

LzMatchFinder::Match LzMatchFinder::search(std::size_t pos, std::size_t preferredDistance,
                                           std::size_t longerThan, std::uint32_t candidate,
                                           int candidates) const {
    const std::uint8_t* const here = &input_[pos];
    const std::size_t limit = std::min(settings_.maxLength, input_.size() - pos);
    const std::uint32_t prefix = byteorder::readLe32(here);
    Match preferred;
    std::size_t bestLength = std::max(longerThan, kMinLength - 1);
    if (preferredDistance != 0 && preferredDistance <= pos &&
        byteorder::readLe32(here - preferredDistance) == prefix) {
        const std::size_t length = commonLength(here, here - preferredDistance, limit);
        if (length > bestLength) {
            preferred = {length, preferredDistance};
            bestLength = std::min(length + 1, limit); // others must beat it by two bytes
        }
    }
    if (bestLength >= limit)
        return preferred;

    const auto numbered = static_cast<std::uint32_t>(base_ + pos);
    const auto window = static_cast<std::uint32_t>(std::min(settings_.maxDistance, pos));
    Match best;
    // The four bytes a longer match must have at its end, before the walk and after each longer find.
    std::uint32_t tail = byteorder::readLe32(here + bestLength - 3);
    for (; candidates > 0; --candidates) {
        const std::uint32_t distance = numbered - candidate;
        // Also ends the walk at entries of earlier calls, which number below this call's positions.
        if (distance - 1 >= window)
            break;
        const std::uint8_t* const there = here - distance;
        // Only a candidate that matches the last four bytes a longer match needs is worth measuring.
        if (byteorder::readLe32(there + bestLength - 3) == tail && byteorder::readLe32(there) == prefix) {
            const std::size_t length = commonLength(here, there, limit);
            if (length > bestLength) {
                best = {length, distance};
                bestLength = length;
                if (length >= settings_.goodEnough || length >= limit)
                    break;
                tail = byteorder::readLe32(here + bestLength - 3);
            }
        }
        candidate = previous_[candidate & ringMask_];
    }
    return best.length != 0 ? best : preferred;
}

} // namespace tandrel
