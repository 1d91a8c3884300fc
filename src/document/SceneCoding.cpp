/*
 * Converts between a live Scene and its SceneCodingData record. sceneCodingData takes a snapshot
 * of the scene, and loadSceneCodingData rebuilds the scene from a record: version and presets
 * first, then cues, then groups and players together. The gamma tool's export and import go
 * through these two functions, so they share the save's snapshot and the read's rebuild.
 */
#include "document/SceneCoding.h"
#include "model/foundation/coding/Coding.h"

#include "document/GammaToolPropertyList.h"
#include "model/Composition.h"
#include "model/Cue.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"

namespace tandrel {

SceneCodingData sceneCodingData(const Scene& scene) {
    SceneCodingData record;
    record.gammaPresets = scene.gammaPresets();
    // Groups and cues are always present, even for an empty scene, so the record never looks like
    // a legacy one with tracks.
    auto& groups = record.groups.emplace();
    groups.reserve(scene.groups().size());
    for (const auto& group : scene.groups()) {
        SceneGroupCodingData& entry = groups.emplace_back(SceneGroupCodingData{group->data(), {}});
        // The group takes its composition's changes into its record a main-queue turn later.
        entry.group.compstate = group->composition()->state();
        for (const auto& player : group->players())
            entry.screens.push_back(player->data());
    }
    auto& cues = record.cues.emplace();
    for (const auto& cue : scene.cues())
        cues.push_back({cue->data()});
    // The version written is always the current one, whatever version was loaded.
    record.formatVersion = currentSceneFormatVersion;
    return record;
}

void loadSceneCodingData(const std::shared_ptr<Scene>& scene, const SceneCodingData& record) {
    scene->setFormatVersionAtLoad(record.formatVersion);
    // A record without presets clears the scene's presets.
    scene->setGammaPresets(record.gammaPresets.value_or(std::vector<SavedGammaCurve>{}));
    scene->postDataChange();

    std::vector<std::shared_ptr<Cue>> cues;
    // cueRecords turns legacy tracks into cues when the record has no "cues".
    for (const CueData& cue : record.cueRecords())
        cues.push_back(std::make_shared<Cue>(cue.identifier, cue.name, scene));
    scene->setCues(std::move(cues));

    // Players from every group are gathered into one flat list, each made with its own group. Both
    // lists are then handed over in a single setGroups call, and a record without groups leaves
    // both empty.
    std::vector<std::shared_ptr<PlayerGroup>> groups;
    std::vector<std::shared_ptr<Player>> players;
    if (record.groups) {
        for (const auto& entry : *record.groups) {
            auto group = PlayerGroup::make(scene, entry.group);
            for (const auto& screen : entry.screens)
                players.push_back(Player::make(scene, screen, group));
            groups.push_back(std::move(group));
        }
    }
    scene->setGroups(players, std::move(groups));
}

std::unordered_set<MediaName> mediaNamesInUse(const Scene& scene) {
    std::unordered_set<MediaName> names;
    // The set collapses file names that more than one composition uses.
    for (const auto& name : scene.mediaFileNames())
        names.insert(MediaName{name});
    return names;
}

Json sceneGammaToolPropertyList(const Scene& scene) {
    return gammaToolPropertyList(sceneCodingData(scene));
}

void importGammaToolPropertyList(const std::shared_ptr<Scene>& scene, const Json& dictionary) {
    loadSceneCodingData(scene, sceneCodingDataFromGammaToolPropertyList(dictionary));
}

} // namespace tandrel
