#pragma once
// What "Scene.plist" holds: all of a show except its media files. Old documents are told apart by
// their fields, not their version number: one older than cues carries "tracks" instead of "cues",
// and an old group keeps its composition in its record's legacy `composition` field.
#include "model/records/CueData.h"
#include "model/records/GammaCurve.h"
#include "model/records/PlayerData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

// The only version a save writes; a read version that differs is confirmed with the user.
inline constexpr std::int64_t currentSceneFormatVersion = 4;

// A track of a document from before cues existed; read only.
struct TrackData {
    std::string identifier;
    std::optional<std::string> name;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("identifier", self.identifier);
        v("name", self.name);
    }
    friend bool operator==(const TrackData&, const TrackData&) = default;
};

struct SceneTrackCodingData {
    TrackData track;

    template <class Self, class V> static void describe(Self& self, V& v) { v("track", self.track); }
    friend bool operator==(const SceneTrackCodingData&, const SceneTrackCodingData&) = default;
};

struct SceneCueCodingData {
    CueData cue;

    template <class Self, class V> static void describe(Self& self, V& v) { v("cue", self.cue); }
    friend bool operator==(const SceneCueCodingData&, const SceneCueCodingData&) = default;
};

// One group: its own record (which carries its composition) and one record per player, in order.
struct SceneGroupCodingData {
    PlayerData group;
    std::vector<PlayerData> screens;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("group", self.group);
        v("screens", self.screens);
    }
    friend bool operator==(const SceneGroupCodingData&, const SceneGroupCodingData&) = default;
};

struct SceneCodingData {
    std::optional<std::vector<SavedGammaCurve>> gammaPresets;
    std::optional<std::vector<SceneGroupCodingData>> groups;
    std::optional<std::vector<SceneTrackCodingData>> tracks; // never written
    std::optional<std::vector<SceneCueCodingData>> cues;
    std::int64_t formatVersion = currentSceneFormatVersion;

    // The cues the record stands for: "cues" when present (even empty); otherwise one cue per
    // legacy track, named by the track or, without a name, "<identifier>".
    std::vector<CueData> cueRecords() const;

    // The model finds groups, players and cues by identifier. A group or player whose identifier
    // an earlier one has is given a new one when the scene is loaded (logged), so the show opens
    // whole; cues are named by the compositions' cue marks, so two that share one damage the record.
    void mend();

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("gammaPresets", self.gammaPresets);
        v("groups", self.groups);
        v("tracks", self.tracks);
        v("cues", self.cues);
        v("formatVersion", self.formatVersion);
    }
    friend bool operator==(const SceneCodingData&, const SceneCodingData&) = default;
};

// Coded once, in SceneCodingData.cpp.
extern template struct Coding<TrackData>;
extern template struct Coding<SceneTrackCodingData>;
extern template struct Coding<SceneCueCodingData>;
extern template struct Coding<SceneGroupCodingData>;
extern template struct Coding<SceneCodingData>;

} // namespace tandrel
