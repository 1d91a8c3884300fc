#pragma once

// A show built as its record, for the document tests and the document benchmark.

#include "document/SceneCodingData.h"

#include <functional>
#include <string>

namespace tandrel {

// `groups` groups "G<g>" of `players` players "P<g>-<p>", each group's composition with `slides`
// slides "S<g>-<s>" holding one still-image layer that shows `media(s)` (no layer where that is
// empty or no media is given), a gamma preset, and a cue "C<g>" per group.
inline SceneCodingData showRecord(int groups, int players, int slides,
                                  const std::function<std::string(int slide)>& media = {}) {
    SceneCodingData record;
    record.gammaPresets = std::vector<SavedGammaCurve>{{"warm", GammaCurve::identity()}};
    record.groups.emplace();
    record.cues.emplace();
    for (int g = 0; g < groups; ++g) {
        SceneGroupCodingData group;
        group.group.identifier = "G" + std::to_string(g);
        group.group.name = "Group " + std::to_string(g);
        CompositionState composition;
        composition.items.emplace();
        composition.slide.emplace();
        for (int s = 0; s < slides; ++s) {
            const std::string slide = "S" + std::to_string(g) + "-" + std::to_string(s);
            SlideState state;
            state.name = "Slide " + std::to_string(s);
            if (std::string name = media ? media(s) : ""; !name.empty()) {
                LayerState layer;
                layer.kind = LayerKind::imageFile;
                layer.media = name;
                layer.alpha = 0.9;
                layer.layout = LayerLayout::rectBox;
                layer.rectBox = LayerRect{-0.4, -0.4, 0.4, 0.4};
                state.bases = OrderedSet<std::string>{slide + "~L"};
                state.base = IdentifierMap<LayerState>{{slide + "~L", layer}};
            }
            composition.items->insert(ItemID{slide, std::nullopt});
            composition.slide->emplace(slide, std::move(state));
        }
        group.group.compstate = std::move(composition);
        for (int p = 0; p < players; ++p) {
            PlayerData player;
            player.identifier = "P" + std::to_string(g) + "-" + std::to_string(p);
            player.name = "Screen " + std::to_string(p);
            player.gamma.master.middle = 0.8f;
            group.screens.push_back(std::move(player));
        }
        record.groups->push_back(std::move(group));
        record.cues->push_back({{"C" + std::to_string(g), "Cue " + std::to_string(g)}});
    }
    return record;
}

} // namespace tandrel
