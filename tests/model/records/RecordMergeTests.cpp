// The merges of the change records follow their descriptions: for every described field, a change
// that sets only that field gives the merged record that field's value and leaves the others as
// they were, save for the fields listed as merging in a way of their own. A field added to a
// record needs a value in its sample here, and then merges, or the test says which field does not.
#include "model/records/CompositionState.h"
#include "model/records/DescribedFields.h"
#include "model/records/GScreenState.h"
#include "model/records/LayerState.h"
#include "model/records/SlideState.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tandrel {
namespace {

using FieldNames = std::set<std::string>;
// Per changed field, the fields of the merged record that do not hold what "the change's value
// wins, nothing else moves" predicts.
using MergeDeviations = std::map<std::string, FieldNames>;

template <class Record> FieldNames differingFields(const Record& a, const Record& b) {
    FieldNames names;
    forEachDescribedFieldPair(a, b, [&](std::string_view key, const auto& x, const auto& y) {
        if (!(x == y))
            names.emplace(key);
    });
    return names;
}

// `target` with the one field `name` taken from `source`.
template <class Record> Record withField(Record target, const Record& source, std::string_view name) {
    forEachDescribedFieldPair(target, source, [&](std::string_view key, auto& field, const auto& value) {
        if (key == name)
            field = value;
    });
    return target;
}

// Every described field present, holding its type's default value.
template <class Record> Record withEveryFieldDefault() {
    Record record;
    forEachDescribedField(record, [](std::string_view, auto& field) { field.emplace(); });
    return record;
}

// Merges into `earlier` a change that sets one field of `sample`, for each described field.
template <class Record> MergeDeviations mergeDeviations(const Record& sample, const Record& earlier) {
    MergeDeviations deviations;
    forEachDescribedField(sample, [&](std::string_view key, const auto&) {
        const Record change = withField(Record{}, sample, key);
        Record merged = earlier;
        merged.coalesce(change);
        if (auto names = differingFields(merged, withField(earlier, sample, key)); !names.empty())
            deviations.emplace(key, std::move(names));
    });
    return deviations;
}

// A sample must set every field to something other than its default, or merging it shows nothing.
template <class Record> void expectSampleSetsEveryField(const Record& sample) {
    forEachDescribedField(sample, [&](std::string_view key, const auto& field) {
        EXPECT_TRUE(field && !(*field == std::remove_cvref_t<decltype(*field)>{})) << key;
    });
}

GScreenState screenSample() {
    return {.gamma = GammaCurve{.blendingMode = GammaBlendingMode::absolute},
            .content = ContentMode::colorTargets,
            .compstate = CompositionState{.mediaBase = "http://a/"},
            .composition = CompositionFileData{.formatVersion = 2},
            .layout = CanvasLayout::marginBox,
            .margins = PlayerMargin{.top = 0.1},
            .skew = LayerPlane{.topLeft = {0.1, 0.1}},
            .fillMode = FillMode::stretchFill,
            .orient = OrientationOptions{OrientationOptions::horizontalMirror},
            .slice = ScreenSlicing::grid,
            .grid = SliceGrid{.rows = 2},
            .gridPos = 3,
            .temp = 1,
            .tint = 2,
            .saturation = 3,
            .brightness = 4,
            .contrast = 5,
            .vibrance = 6,
            .videoDelay = 7,
            .blurRadius = 8,
            .blurType = BlurType_v1::fog,
            .blurBorder = BlurBorder::stretch,
            .mute = true,
            .refreshRate = RefreshRate::fps50,
            .displayMode = DisplayMode{.pixelWidth = 1920},
            .screenBrightness = 0.5,
            .screenBrightnessApply = true,
            .autoDim = true,
            .playing = true,
            .trackID = "/id",
            .slideNumber = 4,
            .screenID = "S",
            .seek = 9,
            .layers = IdentifierMap<GLayerState>{{"A", {.seek = 1}}},
            .seqclock = 10,
            .seqrealm = 11,
            .run = std::set<std::string>{"/continueLoading"}};
}

LayerState layerSample() {
    return {.name = "L",
            .visibleOn = IdentifierMap<bool>{{"P", true}},
            .layout = LayerLayout::rectBox,
            .rectBox = LayerRect{.top = -1},
            .skewBox = LayerPlane{.topLeft = {0.2, 0}},
            .kind = LayerKind::imageFile,
            .media = "m.png",
            .fillMode = Inheritable<FillMode>{FillMode::aspectFill},
            .orient = OrientationOptions{OrientationOptions::verticalMirror},
            .blend = LayerBlending::multiply,
            .alpha = 0.5,
            .transparent = LayerTransparency::chromaKeyGreen,
            .blurType = BlurType::lens,
            .blurBorder = BlurBorder::stretch,
            .blurRadius = 2,
            .temp = 1,
            .tint = 2,
            .saturation = 3,
            .brightness = 4,
            .contrast = 5,
            .vibrance = 6,
            .gamma = GammaCurve{.blendingMode = GammaBlendingMode::absolute},
            .videoDelay = 3,
            .play = LayerPlaybackDirection::forward,
            .seek = 4,
            .rate = 2.0f,
            .volume = 0.5f,
            .end = LayerEnding::showBlank,
            .hide = LayerHiding::pause,
            .inTimeTrim = 1,
            .outTimeTrim = 2,
            .keepStreamAlive = true,
            .proximityBlackout = true};
}

SlideState slideSample() {
    return {.name = "S",
            .bases = OrderedSet<std::string>{"L"},
            .base = IdentifierMap<LayerState>{{"L", layerSample()}},
            .baseSelection = SlideState::BaseSelection{.values = {{std::nullopt, "L"}}}};
}

CompositionState compositionSample() {
    return {.overlays = OrderedSet<std::string>{"O"},
            .items = OrderedSet<ItemID>{ItemID{.slide = "S"}},
            .overlay = IdentifierMap<LayerState>{{"O", layerSample()}},
            .slide = IdentifierMap<SlideState>{{"S", slideSample()}},
            .cueMark = IdentifierMap<CueMarkState>{{"C", CueMarkState{.name = "Cue"}}},
            .mediaBase = "http://a/"};
}

TEST(RecordMerge, SamplesSetEveryDescribedField) {
    expectSampleSetsEveryField(screenSample());
    expectSampleSetsEveryField(layerSample());
    expectSampleSetsEveryField(slideSample());
    expectSampleSetsEveryField(compositionSample());
}

TEST(RecordMerge, EveryFieldOfAScreenStateMerges) {
    EXPECT_EQ(mergeDeviations(screenSample(), GScreenState{}), MergeDeviations{});
    // Over a present compstate a legacy composition is not taken, and a new composition or
    // slide drops the position (a new composition also the slide).
    EXPECT_EQ(mergeDeviations(screenSample(), withEveryFieldDefault<GScreenState>()),
              (MergeDeviations{{"composition", {"composition", "slideNumber", "seek"}},
                               {"slideNumber", {"seek"}}}));
}

TEST(RecordMerge, EveryFieldOfALayerStateMergesButTheOneOffSeek) {
    const MergeDeviations seekNeverTaken{{"seek", {"seek"}}};
    EXPECT_EQ(mergeDeviations(layerSample(), LayerState{}), seekNeverTaken);
    EXPECT_EQ(mergeDeviations(layerSample(), withEveryFieldDefault<LayerState>()), seekNeverTaken);
}

TEST(RecordMerge, EveryFieldOfSlideAndCompositionStatesMerges) {
    EXPECT_EQ(mergeDeviations(slideSample(), SlideState{}), MergeDeviations{});
    EXPECT_EQ(mergeDeviations(slideSample(), withEveryFieldDefault<SlideState>()), MergeDeviations{});
    EXPECT_EQ(mergeDeviations(compositionSample(), CompositionState{}), MergeDeviations{});
    EXPECT_EQ(mergeDeviations(compositionSample(), withEveryFieldDefault<CompositionState>()),
              MergeDeviations{});
}

} // namespace
} // namespace tandrel
