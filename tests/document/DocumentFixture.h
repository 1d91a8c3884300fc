/*
 * Test base for scene documents built on real folders under the staging fixture's temporary root.
 * documentWith loads a coding record into a fresh document and then clears its undo history. open
 * reads a file through the one scripted user the fixture holds, so any answers a test sets on that
 * user beforehand decide the format question. contents and entries capture a folder as it stands,
 * so a test can compare it before and after a read or a save. writeText and writeBytes plant
 * files, creating any missing parent folders first.
 */
#pragma once

// Documents on real temporary folders: a staging area of their own, a manual main queue, a
// scripted user, and shows built from records.

#include "ScriptedFormatInteraction.h"
#include "ShowRecord.h"
#include "document/SceneCoding.h"
#include "document/SceneDocument.h"
#include "model/Scene.h"
#include "support/StagingAreaFixture.h"

#include <fstream>
#include <map>
#include <sstream>

namespace tandrel {

class DocumentFixture : public StagingAreaFixture {
protected:
    // For example, "Old" gives root/Old.tandrelscene.
    std::filesystem::path package(const std::string& name) const {
        return root.path() / (name + ".tandrelscene");
    }

    // Every slide shows `media` (none: blank slides).
    static SceneCodingData show(int groups, int players, int slides, const std::string& media = "") {
        // The per-slide callback ignores the slide index, so every slide gets the same media name,
        // or the empty name for blank slides.
        return showRecord(groups, players, slides, [&media](int) { return media; });
    }

    std::shared_ptr<SceneDocument> documentWith(const SceneCodingData& record) {
        auto document = SceneDocument::make();
        loadSceneCodingData(document->scene(), record);
        // Clearing undo after the load keeps the setup out of the history, so a test's first undo
        // can only reach the test's own edits.
        document->undoManager()->removeAllActions();
        return document;
    }

    std::shared_ptr<SceneDocument> open(const std::filesystem::path& url) {
        auto document = SceneDocument::make();
        // The read goes through the fixture's shared user, whose scripted answers and recorded
        // questions carry over across every open in one test.
        document->open(url, user);
        return document;
    }

    static SceneCodingData snapshot(const SceneDocument& document) {
        return sceneCodingData(*document.scene());
    }

    // Every file under `folder` with its bytes, by relative path.
    static std::map<std::string, std::string> contents(const std::filesystem::path& folder) {
        std::map<std::string, std::string> files;
        // The order of iteration doesn't matter, because the map keeps entries sorted by relative
        // path.
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
            std::string relative = std::filesystem::relative(item.path(), folder).string();
            // Folders are keyed with a trailing slash and empty bytes, so an empty folder still
            // appears and can't be mistaken for an empty file of the same name.
            if (item.is_directory()) {
                files[relative + "/"] = "";
            } else {
                // The file is read in binary so the bytes compare exactly.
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
        for (const auto& item : std::filesystem::directory_iterator(folder))
            names.push_back(item.path().filename());
        // Sorted because directory_iterator yields names in no fixed order.
        std::sort(names.begin(), names.end());
        return names;
    }

    static void writeText(const std::filesystem::path& file, const std::string& text) {
        writeBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    static void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
        // Parent folders are created first, so a file can be planted at a path whose folder
        // doesn't exist yet.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    std::shared_ptr<ScriptedFormatInteraction> user = std::make_shared<ScriptedFormatInteraction>();
};

} // namespace tandrel
