#pragma once
// The conversions between a live scene and its records: the snapshot a save writes, the rebuild a
// read applies, and the gamma tool's export and import. Main thread only.
#include "document/SceneCodingData.h"
#include "media/MediaName.h"
#include "model/foundation/coding/Json.h"

#include <memory>
#include <unordered_set>

namespace tandrel {

class Scene;

// The scene as stored: presets, groups with their players' records, cues, the current version.
// Each group's record carries the composition as it is now, also when the change has not reached
// the record yet.
SceneCodingData sceneCodingData(const Scene& scene);

// Swaps in the record's presets, cues, groups and players (old tracks turn into cues, old
// compositions into slides) and remembers the record's version as the one loaded.
void loadSceneCodingData(const std::shared_ptr<Scene>& scene, const SceneCodingData& record);

// The media files the compositions use, to be written with the scene.
std::unordered_set<MediaName> mediaNamesInUse(const Scene& scene);

// The gamma tool's file of the scene, and its import, which replaces presets, groups and players
// and removes every cue.
Json sceneGammaToolPropertyList(const Scene& scene);
void importGammaToolPropertyList(const std::shared_ptr<Scene>& scene, const Json& dictionary);

} // namespace tandrel
