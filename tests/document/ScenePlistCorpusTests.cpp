// The kept corpus of the scene-record fuzzer (property lists written by another encoder, Python's
// plistlib): every input passes the fuzzer's checks, and the well-formed seeds read as scenes.

#include "fuzz/ScenePlistFuzzInput.h"
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tandrel {
namespace {

const std::filesystem::path corpus = std::filesystem::path(TANDREL_TEST_DATA) / "corpus" / "fuzz_scene_plist";

std::vector<std::uint8_t> read(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(ScenePlistCorpus, EveryKeptInputPassesTheFuzzChecks) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        EXPECT_TRUE(fuzz::runScenePlistInput(read(entry.path()))) << entry.path();
        ++inputs;
    }
    EXPECT_GE(inputs, 4);
}

TEST(ScenePlistCorpus, SeedsFromAnotherEncoderReadAsScenes) {
    SceneCodingData current = decodeScenePropertyList(read(corpus / "scene-current.bplist"), "seed");
    EXPECT_EQ(current.groups->at(0).group.compstate->items->size(), 3u);
    EXPECT_EQ(current.cueRecords(), (std::vector<CueData>{{"C1", "Go"}}));

    SceneCodingData legacy = decodeScenePropertyList(read(corpus / "scene-legacy.xml"), "seed");
    EXPECT_EQ(legacy.cueRecords(), (std::vector<CueData>{{"T1", "<T1>"}, {"T2", "Finale"}}));
    CompositionState slides = legacy.groups->at(0).group.composition->makeContents();
    EXPECT_EQ(slides.items->size(), 2u);

    // Both groups of the one identifier are kept; the later one is renewed when loaded.
    SceneCodingData repeated = decodeScenePropertyList(read(corpus / "scene-repeated-group.bplist"), "seed");
    ASSERT_EQ(repeated.groups->size(), 2u);
    EXPECT_TRUE(repeated.groups->at(0).group.identifier);
    EXPECT_FALSE(repeated.groups->at(1).group.identifier);

    SceneCodingData tool =
        sceneCodingDataFromGammaToolPropertyList(parsePlist(read(corpus / "gamma-tool.xml")));
    ASSERT_EQ(tool.groups->size(), 1u);
    EXPECT_EQ(tool.groups->at(0).group.content, ContentMode::colorTargets);
    EXPECT_EQ(tool.groups->at(0).screens.size(), 2u);
    EXPECT_EQ(tool.gammaPresets->size(), 2u);
}

} // namespace
} // namespace tandrel
