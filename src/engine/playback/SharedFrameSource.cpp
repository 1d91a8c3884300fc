/*
 * Shares each live input of a composition among the layers that show it, through a registry keyed
 * by composition address. `user` returns a fresh wrapper around an existing shared source, or
 * opens one through the live source factory. Each wrapper reports its volume to the shared source,
 * which applies the largest. Host-time bookkeeping on the shared source lets the first wrapper
 * asking at a refresh acquire, and the others pick up the same frame.
 */
#include "engine/playback/SharedFrameSource.h"

#include "engine/playback/LayerMedia.h"
#include "model/Composition.h"

#include <algorithm>
#include <unordered_map>

namespace tandrel {

namespace {

// Each composition's shared inputs by key. The registry holds neither the compositions nor the
// inputs: an input lives as long as one of its users, and the entries of a composition that is
// gone are dropped at the next lookup.
struct CompositionInputs {
    std::weak_ptr<const Composition> composition;
    std::unordered_map<MediaKey, std::weak_ptr<SharedFrameSource>> inputs;
};

std::map<const Composition*, CompositionInputs>& registry() {
    static std::map<const Composition*, CompositionInputs> inputs;
    return inputs;
}

bool isLiveInput(const MediaKey& key) {
    return std::holds_alternative<MediaKey::VideoNDI>(key.value()) ||
           std::holds_alternative<MediaKey::VideoCapture>(key.value());
}

} // namespace

std::shared_ptr<FrameSourceSharedWrapper> SharedFrameSource::user(const Composition& composition,
                                                                  const MediaKey& key) {
    if (!isLiveInput(key))
        return nullptr;
    auto& all = registry();
    // Dead compositions are swept before the lookup. A new composition created at a freed address
    // therefore never inherits another composition's inputs.
    std::erase_if(all, [](const auto& entry) { return entry.second.composition.expired(); });
    CompositionInputs& entry = all[&composition];
    // The weak reference is refreshed on every call. A composition not owned by a shared_ptr
    // yields an empty, expired weak_ptr, so its entry is dropped at the next call.
    entry.composition = composition.weak_from_this();
    if (auto found = entry.inputs.find(key); found != entry.inputs.end())
        if (auto shared = found->second.lock())
            return std::make_shared<FrameSourceSharedWrapper>(std::move(shared));
    const LiveSourceFactory& factory = LayerMedia::liveSourceFactory();
    std::shared_ptr<FrameSource> base = factory ? factory(key) : nullptr;
    if (!base)
        return nullptr;
    // Expired inputs of this composition are pruned only when a new input is opened.
    std::erase_if(entry.inputs, [](const auto& input) { return input.second.expired(); });
    auto shared = std::make_shared<SharedFrameSource>(std::move(base));
    // Assigning also replaces an expired entry still stored under the same key.
    entry.inputs.insert_or_assign(key, shared);
    return std::make_shared<FrameSourceSharedWrapper>(std::move(shared));
}

void SharedFrameSource::setUserVolume(const FrameSourceSharedWrapper* user, float volume) {
    // Negative volumes count as silence.
    audioUsers_.insert_or_assign(user, std::max(volume, 0.0f));
    applyLoudest();
}

void SharedFrameSource::removeUser(const FrameSourceSharedWrapper* user) {
    // Users that never set a volume were never recorded, so removing them changes nothing.
    if (audioUsers_.erase(user))
        applyLoudest();
}

void SharedFrameSource::applyLoudest() {
    // With no recorded users the input's volume is set to 0.
    float loudest = 0;
    for (const auto& [user, volume] : audioUsers_)
        loudest = std::max(loudest, volume);
    base_->setVolume(loudest);
}

FrameSourceSharedWrapper::~FrameSourceSharedWrapper() {
    shared_->removeUser(this);
}

void FrameSourceSharedWrapper::setVolume(float volume) {
    // An unchanged volume is not reported, so the loudest user is not recomputed needlessly.
    if (volume == this->volume())
        return;
    FrameSource::setVolume(volume);
    shared_->setUserVolume(this, volume);
}

std::optional<Frame> FrameSourceSharedWrapper::aquireNextFrame(double hostTime) {
    FrameSource& base = shared_->base();
    // Trace for wrappers A and B at refresh 1.0: A asks first and the base yields a frame, so both
    // lastHostTimes become 1.0. B is not first; its 0.98 differs from 1.0, so it takes the same
    // frame. At 1.016 with no new frame, A's 1.0 equals the shared 1.0, so A returns nothing.
    const bool firstAsking = shared_->lastAskedHostTime != hostTime;
    shared_->lastAskedHostTime = hostTime;
    if (firstAsking && base.aquireFrame(hostTime)) {
        shared_->lastHostTime = hostTime;
        lastHostTime_ = hostTime;
    } else {
        if (lastHostTime_ == shared_->lastHostTime)
            return std::nullopt;
        lastHostTime_ = shared_->lastHostTime;
    }
    currentTime_ = base.currentTime();
    return base.currentFrame();
}

} // namespace tandrel
