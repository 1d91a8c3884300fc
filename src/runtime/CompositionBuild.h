#pragma once
// A composition made from a received record over several main-queue turns, a slice of its items
// per turn, so that the main queue keeps answering (the gateway's scans among others) while a show
// of thousands of slides is taken in. The composition is handed over only once it is whole; until
// then nobody else sees it. Dropping the build stops it. Main thread only.
#include "model/MediaResolver.h"
#include "model/records/CompositionState.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace tandrel {

class Composition;

class CompositionBuild : public std::enable_shared_from_this<CompositionBuild> {
    struct Private {};

public:
    using Finished = std::function<void(std::shared_ptr<Composition>)>;

    // Starts on the next turn; `finished` runs in the turn that completes it. A slice is
    // `itemsPerTurn` items, or a thirty-second of those already built when that is more.
    static std::shared_ptr<CompositionBuild> start(std::shared_ptr<MediaResolver> mediaContainer,
                                                   CompositionState record, std::size_t itemsPerTurn,
                                                   Finished finished);
    CompositionBuild(Private, std::shared_ptr<MediaResolver> mediaContainer, CompositionState record,
                     std::size_t itemsPerTurn, Finished finished);

private:
    void scheduleNextSlice();
    void buildSlice();
    // The record that lists the items up to `end` and brings those from `begin` on (moved out).
    CompositionState slice(std::size_t begin, std::size_t end);

    std::shared_ptr<MediaResolver> mediaContainer_;
    CompositionState record_;
    // Without an item list the record is taken in whole.
    const bool listsItems_;
    std::vector<ItemID> order_;
    const std::size_t itemsPerTurn_;
    Finished finished_;
    std::shared_ptr<Composition> composition_;
    std::size_t built_ = 0;
};

} // namespace tandrel
