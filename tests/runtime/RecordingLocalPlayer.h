/*
 * A LocalPlayer double for the playback server's tests. It keeps every remote state applied to it,
 * counts playback resets, reports the display set in shownOn, and builds its playback report from
 * the last state applied.
 */
#pragma once
// A local player that records what the playback server does to it.
#include "runtime/LocalPlayer.h"

#include <vector>

namespace tandrel::testing {

class RecordingLocalPlayer final : public LocalPlayer {
public:
    explicit RecordingLocalPlayer(int tag, std::string name = "Stage") : tag_(tag), name_(std::move(name)) {}

    std::vector<GScreenState> applied;
    int resets = 0;
    std::optional<PlayerDisplayFacts> shownOn;

    int tag() const override { return tag_; }
    GScreenInfo playbackReport() const override {
        GScreenInfo info;
        info.name = name_;
        // The last applied slideNumber counts from 1 and the report counts from 0, so 3 becomes 2.
        // A missing slideNumber counts as 1 and gives 0, and with nothing applied the report is 0.
        info.slideNumber = applied.empty() ? 0 : applied.back().slideNumber.value_or(1) - 1;
        info.playing = true;
        info.seqrealm = 12345; // the server's own values replace these
        info.fillMode = FillMode{};
        return info;
    }
    std::optional<PlayerDisplayFacts> display() const override { return shownOn; }
    void applyRemoteState(GScreenState state) override { applied.push_back(std::move(state)); }
    void resetPlayback() override { ++resets; }

private:
    int tag_;
    std::string name_;
};

} // namespace tandrel::testing
