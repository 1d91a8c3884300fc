#pragma once

// Documents on real temporary folders: a staging area of their own, a manual main queue, a
// scripted user, and shows built from records.

#include "ScriptedFormatInteraction.h"
#include "document/SceneCoding.h"
#include "document/SceneDocument.h"
#include "media/StagingAreaFixture.h"
#include "model/Scene.h"

#include <fstream>
#include <map>
#include <sstream>

namespace tandrel {

class DocumentFixture : public StagingAreaFixture {
protected:
    std::filesystem::path package(const std::string& name) const { return root.path() / (name + ".tandrelscene"); }

    // `groups` groups of `players` players, each group's composition with `slides` slides of one
    // image layer showing `media` (none: blank slides), and a cue per group.
    static SceneCodingData show(int groups, int players, int slides, const std::string& media = "") {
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
                std::string slide = "S" + std::to_string(g) + "-" + std::to_string(s);
                SlideState state;
                state.name = "Slide " + std::to_string(s);
                if (!media.empty()) {
                    LayerState layer;
                    layer.kind = LayerKind::imageFile;
                    layer.media = media;
                    state.bases = OrderedSet<std::string>{slide + "~L"};
                    state.base = IdentifierMap<LayerState>{{slide + "~L", layer}};
                }
                composition.items->insert(ItemID{slide, std::nullopt});
                composition.slide->emplace(slide, state);
            }
            group.group.compstate = composition;
            for (int p = 0; p < players; ++p) {
                PlayerData player;
                player.identifier = "P" + std::to_string(g) + "-" + std::to_string(p);
                player.name = "Screen " + std::to_string(p);
                player.gamma.master.middle = 0.8f;
                group.screens.push_back(player);
            }
            record.groups->push_back(group);
            record.cues->push_back({{"C" + std::to_string(g), "Cue " + std::to_string(g)}});
        }
        return record;
    }

    std::shared_ptr<SceneDocument> documentWith(const SceneCodingData& record) {
        auto document = SceneDocument::make();
        loadSceneCodingData(document->scene(), record);
        document->undoManager()->removeAllActions();
        return document;
    }

    std::shared_ptr<SceneDocument> open(const std::filesystem::path& url) {
        auto document = SceneDocument::make();
        document->open(url, user);
        return document;
    }

    static SceneCodingData snapshot(const SceneDocument& document) { return sceneCodingData(*document.scene()); }

    // Every file under `folder` with its bytes, by relative path.
    static std::map<std::string, std::string> contents(const std::filesystem::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
            std::string relative = std::filesystem::relative(item.path(), folder).string();
            if (item.is_directory()) {
                files[relative + "/"] = "";
            } else {
                std::ifstream stream(item.path(), std::ios::binary);
                std::stringstream text;
                text << stream.rdbuf();
                files[relative] = text.str();
            }
        }
        return files;
    }

    static std::vector<std::string> entries(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    static void writeText(const std::filesystem::path& file, const std::string& text) {
        writeBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    static void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    std::shared_ptr<ScriptedFormatInteraction> user = std::make_shared<ScriptedFormatInteraction>();
};

} // namespace tandrel
