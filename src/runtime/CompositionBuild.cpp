/*
 * Builds a composition from a received record in slices, one slice per main-queue turn. start()
 * makes the build and posts the first slice; each buildSlice() takes a part of record_ through
 * slice(), makes the composition from the first part and reads later parts into it, and posts the
 * next turn until built_ reaches the end of order_, then hands the composition to finished_.
 * order_ keeps the item order because record_'s item list leaves with the first slice, and its
 * slide and cue records leave record_ one by one as their items come due.
 */
#include "runtime/CompositionBuild.h"

#include "model/Composition.h"
#include "model/foundation/MainQueue.h"

#include <algorithm>
#include <utility>

namespace tandrel {

namespace {

// Each record goes into one slice only: it is moved there.
template <class Record>
void moveEntry(std::optional<IdentifierMap<Record>>& from, std::optional<IdentifierMap<Record>>& to,
               const std::string& identifier) {
    // A missing source map or identifier moves nothing, and the target map is made only when there
    // is a record to put in it.
    if (!from)
        return;
    auto found = from->find(identifier);
    if (found == from->end())
        return;
    if (!to)
        to.emplace();
    (*to)[identifier] = std::move(found.value());
}

} // namespace

std::shared_ptr<CompositionBuild> CompositionBuild::start(std::shared_ptr<MediaResolver> mediaContainer,
                                                          CompositionState record, std::size_t itemsPerTurn,
                                                          Finished finished) {
    auto build = std::make_shared<CompositionBuild>(Private{}, std::move(mediaContainer), std::move(record),
                                                    itemsPerTurn, std::move(finished));
    // The first slice is posted, not run here, so start() returns before any composition is made
    // and finished never runs inside start().
    build->scheduleNextSlice();
    return build;
}

// itemsPerTurn is raised to at least 1, so every slice takes at least one item and the build
// always ends.
CompositionBuild::CompositionBuild(Private, std::shared_ptr<MediaResolver> mediaContainer,
                                   CompositionState record, std::size_t itemsPerTurn, Finished finished)
    : mediaContainer_(std::move(mediaContainer)), record_(std::move(record)),
      listsItems_(record_.items.has_value()), itemsPerTurn_(std::max<std::size_t>(itemsPerTurn, 1)),
      finished_(std::move(finished)) {
    if (record_.items)
        order_.assign(record_.items->begin(), record_.items->end());
}

void CompositionBuild::scheduleNextSlice() {
    // The task holds only a weak pointer, so a build dropped before its turn finds nothing to lock
    // and stops.
    mainQueue().post([weak = weak_from_this()] {
        if (auto build = weak.lock())
            build->buildSlice();
    });
}

void CompositionBuild::buildSlice() {
    // Each slice lists every item before it again: slices grow with the part already built, so
    // that the whole build stays in step with the show's size.
    const std::size_t count = std::max(itemsPerTurn_, built_ / 32);
    // Example: with itemsPerTurn 100 and 6400 items built, count is max(100, 200) = 200; end never
    // passes order_'s size.
    const std::size_t end = std::min(order_.size(), built_ + count);
    CompositionState part = slice(built_, end);
    if (!composition_)
        composition_ = Composition::make(mediaContainer_, {}, std::move(part));
    else
        composition_->readState(std::move(part));
    built_ = end;
    if (built_ < order_.size()) {
        scheduleNextSlice();
        return;
    }
    // The callee may drop this build.
    auto finished = std::move(finished_);
    finished(std::move(composition_));
}

CompositionState CompositionBuild::slice(std::size_t begin, std::size_t end) {
    // Without an item list order_ is empty, so this one slice takes the whole record and the first
    // turn finishes the build.
    if (!listsItems_)
        return std::exchange(record_, {});
    CompositionState part;
    if (begin == 0) {
        // Everything but the items comes with the first slice.
        part = std::exchange(record_, {});
        // The first part keeps everything but the slide and cue records, which go back into
        // record_ so that the loop below hands out only those of this slice's items.
        record_.slide = std::exchange(part.slide, std::nullopt);
        record_.cueMark = std::exchange(part.cueMark, std::nullopt);
    }
    part.items.emplace();
    part.items->reserve(end);
    part.items->insert(order_.begin(), order_.begin() + std::ptrdiff_t(end));
    for (std::size_t index = begin; index < end; ++index) {
        const ItemID& item = order_[index];
        if (item.slide)
            moveEntry(record_.slide, part.slide, *item.slide);
        else if (item.cue)
            moveEntry(record_.cueMark, part.cueMark, *item.cue);
    }
    return part;
}

} // namespace tandrel
