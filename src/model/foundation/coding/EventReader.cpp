/*
 * Carries the parser's events to a stack of frames. read seats the root frame, each opening
 * container pushes the frame the innermost frame returns, and a close pops and destroys the frame
 * that reports it is done, then tells its parent. A skipped value is tracked by depth alone and
 * charged or not by the kind of skip set for it. Frames live in an arena that gives memory back in
 * reverse order, so only the newest frame may be destroyed.
 */
#include "model/foundation/coding/EventReader.h"

#include "model/foundation/coding/JsonEventParser.h"
#include "model/foundation/coding/NestingDepth.h"

namespace tandrel {

// Frames left open by a thrown error are destroyed newest first, as the arena needs; the root is
// not owned here, so it stays.
EventReader::~EventReader() {
    while (frames_.size() > 1) {
        destroy(frames_.back());
        frames_.pop_back();
    }
}

void EventReader::read(std::string_view text, EventFrame& root) {
    frames_.assign(1, &root);
    try {
        readJsonEvents<Json>(text, *this);
    } catch (const Json::parse_error& error) {
        throw MalformedText(std::string("The data is not valid JSON: ") + error.what());
    } catch (const Json::exception& error) {
        throw CodingError(std::string("The data is not valid JSON: ") + error.what());
    }
    charges_.settle();
}

void EventReader::destroy(EventFrame* frame) {
    frame->~EventFrame();
    frameMemory_.releaseLatest();
}

void* FrameArena::allocate(std::size_t bytes) {
    constexpr std::size_t alignment = alignof(std::max_align_t);
    // Rounds up to the alignment: where that is 16, a 40-byte frame takes 48 bytes.
    bytes = (bytes + alignment - 1) / alignment * alignment;
    Top at = top_;
    // A frame that does not fit the rest of its chunk starts the next chunk, reusing it if already
    // made.
    if (at.chunk < chunks_.size() && at.used + bytes > kChunkBytes)
        at = {at.chunk + 1, 0};
    if (at.chunk == chunks_.size())
        chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunkBytes));
    marks_.push_back(top_);
    top_ = {at.chunk, at.used + bytes};
    return chunks_[at.chunk].get() + at.used;
}

void FrameArena::releaseLatest() {
    top_ = marks_.back();
    marks_.pop_back();
}

bool EventReader::skipsValue() {
    if (skippedDepth_ > 0)
        return true;
    if (skipNext_ == Skip::none)
        return false;
    // A key's skip covers only the value after it; skipping_ keeps its kind for that value's inner
    // events.
    skipping_ = std::exchange(skipNext_, Skip::none);
    return true;
}

bool EventReader::takesValue(std::size_t cost) {
    const bool skipped = skipsValue();
    // A skipped unknown field is charged as the tree reader charges it; an entry refused by keep
    // is not.
    if (!skipped || skipping_ == Skip::charged)
        charge(cost);
    return !skipped;
}

bool EventReader::scalar(Json&& value) {
    if (takesValue(decodedScalarCharge(value)))
        frames_.back()->scalar(std::move(value));
    return true;
}

bool EventReader::string(Json::string_t& text) {
    if (takesValue(decodedStringCharge(text.size())))
        frames_.back()->string(text);
    return true;
}

bool EventReader::key(Json::string_t& key) {
    if (skippedDepth_ > 0) {
        if (skipping_ == Skip::charged)
            charge(decodedKeyCharge(key.size()));
        return true;
    }
    // Depth 1 means a key of the root object.
    if (depth_ == 1 && keep_ && !keep_(key)) {
        skipNext_ = Skip::uncharged;
        return true;
    }
    charge(decodedKeyCharge(key.size()));
    frames_.back()->key(key);
    return true;
}

bool EventReader::open(ContainerKind kind) {
    checkNestingDepth(depth_ + 1);
    ++depth_;
    // A skipped container gets no frame; only skippedDepth_ follows it to its close.
    if (!takesValue(decodedContainerCharge(kind))) {
        ++skippedDepth_;
        return true;
    }
    if (EventFrame* child = frames_.back()->open(kind))
        frames_.push_back(child);
    return true;
}

bool EventReader::close(ContainerKind kind) {
    --depth_;
    if (skippedDepth_ > 0) {
        --skippedDepth_;
        return true;
    }
    EventFrame* frame = frames_.back();
    // A frame reading nested containers itself, such as TreeFrame, returns false until its
    // outermost one closes.
    if (frame->close(kind)) {
        frames_.pop_back();
        destroy(frame);
        frames_.back()->childEnded();
    }
    return true;
}

} // namespace tandrel
