// A player's next screen state: preparing it from the effective settings, refreshing its
// composition part, stamping it and handing the player to the scene.

#include "model/Composition.h"
#include "model/MediaServerInfo.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/SlideTrack.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/MainQueue.h"

namespace tandrel {

double Player::sequenceClockNow() {
    return double(hostClock().now().count()) / 1'000'000.0;
}

void Player::prepareNextState() {
    StateWriters::gamma(*this);
    StateWriters::layout(*this);
    StateWriters::margins(*this);
    StateWriters::skew(*this);
    StateWriters::fillMode(*this);
    StateWriters::orientation(*this);
    StateWriters::slicing(*this);
    StateWriters::grid(*this);
    StateWriters::saturation(*this);
    StateWriters::brightness(*this);
    StateWriters::contrast(*this);
    StateWriters::vibrance(*this);
    StateWriters::videoDelay(*this);
    StateWriters::blurRadius(*this);
    StateWriters::blurType(*this);
    StateWriters::blurBorder(*this);
    StateWriters::mute(*this);
    StateWriters::refreshRate(*this);
    StateWriters::displayMode(*this);
    StateWriters::screenBrightness(*this);
    StateWriters::screenBrightnessApply(*this);
    StateWriters::autoDim(*this);
    GScreenState& state = nextPlayerState();
    state.content = data().content.value_or(ContentMode::transparent);
    auto owner = group();
    auto position = owner ? owner->indexOfPlayer(*this) : std::nullopt;
    state.gridPos = position ? std::optional<std::int64_t>(*position) : std::nullopt;
    state.playing = isPlaying();
    state.screenID = identifier();
}

void Player::updateComposition(bool merging, const std::string& reason) {
    refreshCompositionState(merging);
    requestPush(false, true, reason);
}

void Player::refreshCompositionState(bool merging) {
    auto owner = group();
    if (!owner)
        return;
    const Composition& composition = *owner->composition();
    GScreenState& state = nextPlayerState();
    const auto& change = owner->nextPlayerState().compstate;
    // The place goes with the content it counts in: a screen that starts over (restarted, newly
    // linked, moved to another group, turned online) shows the slide its group is on, not the one it
    // showed; one whose slide list changed stays on the slide it showed, or goes where the edit sent
    // it. A group on no slide number is on its first slide, whichever that is now.
    if (!merging || (change && change->items))
        state.slideNumber = slideNumber().value_or(1);
    if (!merging && data().trackID)
        state.trackID = data().trackID;
    if ((data().capabilities.value_or(0) & takesCompositionStateCapability) == 0) {
        // The version-1 form: one track of flat slides as this screen sees them.
        state.composition = CompositionFileData{0, CompositionData{GammaCurve::identity()},
                                                std::vector{makeSlideTrack(composition, identifier())}};
        return;
    }
    if (!merging)
        state.compstate = composition.state();
    else if (change)
        coalesce(state.compstate, change);
    if (!state.compstate)
        return;
    auto owningScene = scene();
    auto server = owningScene ? owningScene->mediaServer() : nullptr;
    auto peer = server_ ? std::optional(server_->identifier) : std::nullopt;
    state.compstate->mediaBase = server ? std::optional(mediaBaseAddressFacing(*server, peer)) : std::nullopt;
}

void Player::requestPush(bool skipPrepare, bool needsAck, const std::string& reason) {
    if (needsAck)
        needsAck_ = true;
    if (!skipPrepare)
        prepareNextState();
    // One place for every request, so that a player is pushed once per coalescing level, with the
    // reason of its first request.
    coalesce(self(), [this, reason] { schedulePush(reason); });
}

void Player::schedulePush(const std::string& reason) {
    GScreenState& state = nextPlayerState();
    const bool newPush = needsAck_ || !state.seqclock;
    // Every send is stamped as it goes, repeats too: the screen runs stamps against its own clock, so
    // a repeat that kept the first send's stamp and was taken late would make the next state look
    // forged to it.
    state.seqclock = sequenceClockNow();
    if (newPush) {
        firstStamp_ = *state.seqclock;
        std::weak_ptr<Player> weak = self();
        pushTimer_ = mainQueue().scheduleTimer(acknowledgementTimeout, [weak, reason] {
            if (auto player = weak.lock())
                player->retryUnacknowledgedPush(reason);
        });
    }
    lastPushReason_ = reason;
    if (auto owner = scene()) {
        auto me = self();
        owner->pushPlayerUpdates({&me, 1});
    }
    needsAck_ = false;
}

void Player::retryUnacknowledgedPush(const std::string& reason) {
    requestPush(false, false, "(noack) " + reason);
}

} // namespace tandrel
