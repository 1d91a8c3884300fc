/*
 * For each state stamped with both realm and clock, builds a bare state holding those stamps, its
 * clock moved back by heraldLead; unstamped states are skipped.
 */
#include "gateway/PostHerald.h"

namespace tandrel {

namespace {

std::optional<GScreenState> stampsAhead(const GScreenState& state) {
    if (!state.seqrealm || !state.seqclock)
        return std::nullopt;
    GScreenState herald;
    herald.seqrealm = state.seqrealm;
    herald.seqclock = *state.seqclock - heraldLead;
    return herald;
}

} // namespace

std::optional<ScreenStates> heraldOf(const ScreenStates& states) {
    ScreenStates herald;
    for (const auto& [screen, state] : states)
        if (auto stamps = stampsAhead(state))
            herald.emplace(screen, *stamps);
    // An all-unstamped batch gives none rather than an empty map.
    return herald.empty() ? std::nullopt : std::optional(std::move(herald));
}

std::optional<std::vector<GMultiScreenState>> heraldOf(const std::vector<GMultiScreenState>& states) {
    std::vector<GMultiScreenState> herald;
    for (const auto& group : states)
        if (auto stamps = stampsAhead(group.state))
            herald.push_back({group.ids, *stamps});
    return herald.empty() ? std::nullopt : std::optional(std::move(herald));
}

} // namespace tandrel
