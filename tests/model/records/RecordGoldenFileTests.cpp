// Hand-written records in tests/data/records (JSON, and the binary property list made from it)
// decode, agree across the two forms, and re-encode byte for byte.
#include "model/foundation/coding/Coding.h"
#include "model/records/CompositionFileData.h"
#include "model/records/CompositionState.h"
#include "model/records/LayerState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tandrel {
namespace {

// Read in binary so the bytes reach the comparisons unchanged; a missing file only fails the
// EXPECT, and the test goes on with empty text.
std::string readGoldenFile(const std::string& name) {
    std::ifstream file(std::string(TANDREL_TEST_DATA "/records/") + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The JSON must re-encode to identical text, the property list must decode to the same record and
// re-encode to identical bytes; the JSON record is returned for field checks.
template <class T> T checkGoldenFiles(const std::string& stem) {
    auto text = readGoldenFile(stem + ".json");
    auto fromJSON = decodeJSON<T>(text);
    EXPECT_EQ(encodeJSON(fromJSON), text) << stem;

    auto file = readGoldenFile(stem + ".bplist");
    std::vector<std::uint8_t> bytes(file.begin(), file.end());
    auto fromPlist = decodePlist<T>(bytes);
    EXPECT_EQ(fromPlist, fromJSON) << stem;
    EXPECT_EQ(encodePlist(fromPlist, PlistFormat::binary), bytes) << stem;
    return fromJSON;
}

TEST(RecordGoldenFiles, LayerState) {
    auto layer = checkGoldenFiles<LayerState>("layer-state");
    // 33 keys show that every field of the sample is set.
    EXPECT_EQ(toTree(layer).size(), 33u) << "every field of the sample is set";
    EXPECT_EQ(layer.name, "Überblick");
    EXPECT_FALSE(layer.fillMode->value);
    // 17 holds a bit beyond the orientation flags, which decoding keeps.
    EXPECT_EQ(layer.orient, OrientationOptions(17));
    EXPECT_EQ(layer.gamma->blendingMode, GammaBlendingMode::absolute);
}

TEST(RecordGoldenFiles, CompositionState) {
    auto state = checkGoldenFiles<CompositionState>("composition-state");
    const auto& opening = state.slide->at("S1");
    // The selection maps the absent key to layer "L2" and "P1" to no layer.
    EXPECT_EQ(opening.baseSelection->values.at(std::nullopt), "L2");
    EXPECT_EQ(opening.baseSelection->values.at("P1"), std::nullopt);
    EXPECT_EQ(opening.base->at("L2").seek, 4.0);
    EXPECT_EQ(state.overlay->at("O1").skewBox->topRight, (LayerPlane::Point{1, 0}));
    // Cleaning keeps what the lists name: S2 is listed with a cue text too, so its record goes.
    state.clean();
    // After cleaning, one slide, one cue mark and four items remain.
    EXPECT_EQ(state.slide->size(), 1u);
    EXPECT_EQ(state.cueMark->size(), 1u);
    EXPECT_EQ(state.items->size(), 4u);
}

TEST(RecordGoldenFiles, CompositionFileData) {
    auto file = checkGoldenFiles<CompositionFileData>("composition-file");
    // The first track's second slide has a kind this code does not recognise.
    const auto& future = file.tracks->at(0).slides.at(1);
    EXPECT_FALSE(future._kind.isRecognised());
    // The upgraded state lists slides A and B; A's layer ends on showLastFrame, and B has no base
    // layers.
    auto state = file.makeContents();
    EXPECT_EQ(state.items, (OrderedSet<ItemID>{{.slide = "A"}, {.slide = "B"}}));
    EXPECT_EQ(state.slide->at("A").base->at("A~L").end, LayerEnding::showLastFrame);
    EXPECT_TRUE(state.slide->at("B").bases->empty());
}

} // namespace
} // namespace tandrel
