// Playing a show is no edit of it: a cue (from the window, the cue list or the remote page, which all
// perform it through the scene), a slide chosen, play and pause, the identification and blank tracks
// and the players' own reports of where they are leave a saved document unedited, so closing it asks
// nothing; a setting changed beside them still marks it edited.
#include "DocumentFixture.h"

#include "model/Composition.h"
#include "model/Cue.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/records/CueMarkState.h"
#include "model/records/ModelEnumerations.h"

#include <functional>

namespace tandrel {
namespace {

class PerformanceTest : public DocumentFixture {};

TEST_F(PerformanceTest, PerformingTheShowLeavesTheDocumentUnedited) {
    auto document = documentWith(show(2, 2, 3));
    auto& scene = *document->scene();
    auto cue = scene.insertCue("C1", "Cue 1", 0, true, nullptr);
    for (const auto& group : scene.groups())
        group->composition()->insertCueMark("C1", CueMarkState{.name = "Cue 1"}, 1, nullptr);
    document->save(package("Show"), DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    ASSERT_FALSE(document->isDocumentEdited());

    auto group = scene.groups().front();
    auto player = group->players().front();
    const std::pair<const char*, std::function<void()>> performances[] = {
        {"a cue", [&] { scene.goToCue(*cue); }},
        {"a group's slide", [&] { group->setSlide(3, std::nullopt); }},
        {"a screen's slide and seek", [&] { player->setSlide(1, 2.5); }},
        {"a slide an edit chose", [&] { group->moveToSlide(2); }},
        {"pause", [&] { group->setIsPlaying(false); }},
        {"play", [&] { player->setIsPlaying(true); }},
        {"the identification track", [&] { group->setTrackID(std::string(rawValue(SpecialTrack::id))); }},
        {"the group's record taken from its screens", [&] { group->refreshData(); }},
    };
    for (const auto& [what, perform] : performances) {
        perform();
        mainThread.queue.drain();
        EXPECT_FALSE(document->isDocumentEdited()) << what;
    }
    EXPECT_EQ(player->slideNumber(), 2) << "the performances took effect";

    group->setSaturation(0.5);
    EXPECT_TRUE(document->isDocumentEdited()) << "a setting is an edit";
}

} // namespace
} // namespace tandrel
