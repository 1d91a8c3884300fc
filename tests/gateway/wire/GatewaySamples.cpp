/*
 * Builds deterministic sample screen states, state updates, set-state groups and scan notices for
 * the gateway tests. Variety wraps a Mersenne Twister seeded from the sizes requested and draws
 * base58 identifiers and bounded doubles from it, so equal arguments always yield equal samples.
 * screenState puts slides of three media layers, plus two overlays, on a fresh state.
 * everyFieldShow starts from a JSON state with every setting present and adds slides, cue marks
 * and overlays whose layers copy one fully set layer. stateUpdate and setState wrap screenState
 * for two players and for two groups, while manyScreensStateUpdate and scanOfJsonSize write text
 * of a chosen shape or size.
 */
#include "GatewaySamples.h"

#include "model/foundation/Identifiers.h"
#include "model/foundation/coding/Coding.h"

#include <random>

namespace tandrel::samples {
namespace {

// Identifiers and media names vary as a real show's do, yet every run builds the same sample.
class Variety {
public:
    // The seed is cast to unsigned. std::mt19937 produces a sequence defined by the standard, so a
    // given seed yields the same sample on every platform.
    explicit Variety(std::size_t seed) : random_(unsigned(seed)) {}
    std::string identifier(std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += base58Alphabet[random_() % base58Alphabet.size()];
        return text;
    }
    double between(double low, double high) {
        // random_() % 10000 lies in 0..9999, so the result lies in [low, high) in steps of (high -
        // low) / 10000; for example, between(0.5, 1) yields 0.5 up to 0.99995.
        return low + (high - low) * double(random_() % 10000) / 10000.0;
    }

private:
    std::mt19937 random_;
};

LayerState mediaLayer(std::size_t slide, std::size_t index) {
    // Seeding from slide * 31 + index gives each layer its own repeatable values. For example,
    // slide 1, index 2 seeds 33, and the overlays' (0, 7) and (1, 8) seed 7 and 39.
    Variety variety(slide * 31 + index);
    LayerState layer;
    layer.name = "Layer " + std::to_string(index + 1) + " of slide " + std::to_string(slide + 1);
    // Even indexes are videos with a .mov name, and odd indexes are images with a .png name.
    layer.kind = index % 2 == 0 ? LayerKind::videoFile : LayerKind::imageFile;
    layer.media =
        "http://controller.local:48184/media/" + variety.identifier(7) + (index % 2 == 0 ? ".mov" : ".png");
    layer.layout = LayerLayout::rectBox;
    // The first two values fall in [-0.5, 0) and the last two in [0, 0.5).
    layer.rectBox = LayerRect{variety.between(-0.5, 0), variety.between(-0.5, 0), variety.between(0, 0.5),
                              variety.between(0, 0.5)};
    // A1 sees every layer, while A2 sees every layer except index 1.
    layer.visibleOn = IdentifierMap<bool>{{"A1", true}, {"A2", index != 1}};
    layer.alpha = variety.between(0.5, 1);
    layer.saturation = variety.between(0.8, 1.2);
    layer.play = LayerPlaybackDirection::forward;
    layer.end = LayerEnding::goNextSlide;
    layer.rate = 1.0f;
    layer.volume = 0.8f;
    // The in-trim grows by 0.5 per index: 0, 0.5, 1.0 for the three slide layers.
    layer.inTimeTrim = 0.5 * double(index);
    return layer;
}

// Every field of a layer set, as an operator who touched every control leaves it.
LayerState everyFieldLayer(Variety& variety, const std::string& name) {
    // Static, so the full layer is decoded once and copied for each layer built.
    static const LayerState full = decodeJSON<LayerState>(
        R"({"visibleOn":{"A1":true,"A2":false},"layout":1,"rectBox":[-0.25,-0.75,0.5,0.75],)"
        R"("skewBox":[0.0,0.125,1.0,0.0,0.0,1.0,0.875,1.0],"kind":"videoFile","fillMode":-1,"orient":17,)"
        R"("blend":2,"alpha":0.5,"transparent":1,"blurType":-2,"blurBorder":0,"blurRadius":3.5,"temp":-100.0,)"
        R"("tint":12.5,"saturation":1.25,"brightness":-0.125,"contrast":0.75,"vibrance":0.25,)"
        R"("gamma":[0,0.25,1.0,0.75,0.0,1.25,1.0,0.0,1.0,1.0,0.0,1.0,0.5],"videoDelay":-3,"play":-1,)"
        R"("seek":12.0,"rate":0.5,"volume":0.75,"end":3,"hide":2,"inTimeTrim":2.5,"outTimeTrim":-1.5,)"
        R"("keepStreamAlive":false,"proximityBlackout":true})");
    LayerState layer = full;
    layer.name = name;
    // The media name holds both the random identifier and the layer name, with a space between
    // them.
    layer.media = "http://controller.local:48184/media/" + variety.identifier(12) + " " + name + ".mov";
    layer.alpha = variety.between(0, 1);
    // Only name, media, alpha and seek vary between layers; every other field is the decoded one.
    layer.seek = variety.between(0, 600);
    return layer;
}

} // namespace

GScreenState everyFieldShow(std::size_t slideCount, std::size_t layersPerSlide) {
    // Seeded from both counts; for example, (3000, 16) seeds 3000016.
    Variety variety(slideCount * 1000 + layersPerSlide);
    CompositionState composition;
    composition.items.emplace();
    composition.slide.emplace();
    composition.cueMark.emplace();
    for (std::size_t slide = 0; slide < slideCount; ++slide) {
        // A cue comes before slides 0, 10, 20 and so on, so 3000 slides carry 300 cues.
        if (slide % 10 == 0) {
            std::string cueID = variety.identifier(8);
            // Cues enter the item order as ItemIDs with no first part, and slides with no second
            // part.
            composition.items->insert(ItemID{std::nullopt, cueID});
            (*composition.cueMark)[cueID] = CueMarkState{"Cue " + std::to_string(slide / 10 + 1)};
        }
        std::string slideID = variety.identifier(8);
        composition.items->insert(ItemID{slideID, std::nullopt});
        SlideState state;
        state.name = "Slide " + std::to_string(slide + 1);
        state.bases.emplace();
        state.base.emplace();
        for (std::size_t index = 0; index < layersPerSlide; ++index) {
            std::string layerID = variety.identifier(8);
            state.bases->insert(layerID);
            (*state.base)[layerID] =
                everyFieldLayer(variety, "Layer " + std::to_string(index + 1) + " of " + *state.name);
        }
        // A1 selects the first base in the bases' iteration order, and A2 selects none.
        state.baseSelection =
            SlideState::BaseSelection{{{"A1", *state.bases->begin()}, {"A2", std::nullopt}}};
        (*composition.slide)[slideID] = std::move(state);
    }
    composition.overlays.emplace();
    composition.overlay.emplace();
    for (std::size_t overlay = 0; overlay < 4; ++overlay) {
        std::string overlayID = variety.identifier(8);
        composition.overlays->insert(overlayID);
        (*composition.overlay)[overlayID] =
            everyFieldLayer(variety, "Overlay " + std::to_string(overlay + 1));
    }
    composition.mediaBase = "http://controller.local:48184/media/";

    // The screen's own settings come from fixed JSON text; the composition replaces whatever
    // compstate that text set.
    GScreenState state = decodeJSON<GScreenState>(
        R"({"gamma":[1,0.05,1.1,0.95,0.0,1.0,1.0,0.02,0.9,1.0,0.0,1.0,0.8],"content":"grayscaleTargets",)"
        R"("layout":2,"margins":[0.1,0.2,0.3],"skew":[0.1,0.0,0.9,0.0,0.0,1.0,1.0,1.0],"fillMode":2,)"
        R"("orient":10,"slice":1,"grid":{"rows":1.0,"cols":2.0,"hGap":0.0,"vGap":0.0},"gridPos":1,)"
        R"("temp":0.5,"tint":0.0,"saturation":1.0,"brightness":-0.05,"contrast":1.1,"vibrance":0.0,)"
        R"("videoDelay":40,"blurRadius":2.0,"blurType":0,"blurBorder":1,"mute":false,"refreshRate":"59.94",)"
        R"("displayMode":[1920,1080,60.0,0],"screenBrightness":0.7,"screenBrightnessApply":true,)"
        R"("autoDim":false,"playing":true,"trackID":"","slideNumber":1,"screenID":"A1","seek":12.5,)"
        R"("layers":{"O1":{"seek":3.25}},"seqclock":81234567.125,"seqrealm":4242,"run":["/continueLoading"]})");
    state.compstate = std::move(composition);
    return state;
}

GScreenState screenState(std::size_t slideCount) {
    CompositionState composition;
    composition.items.emplace();
    composition.slide.emplace();
    // Seeded by slideCount alone, so only the slide and layer identifiers depend on it; mediaLayer
    // draws from its own seeds.
    Variety variety(slideCount);
    for (std::size_t slide = 0; slide < slideCount; ++slide) {
        std::string slideID = variety.identifier(8);
        composition.items->insert(ItemID{slideID, std::nullopt});
        SlideState state;
        state.name = "Slide " + std::to_string(slide + 1);
        state.bases.emplace();
        state.base.emplace();
        for (std::size_t index = 0; index < 3; ++index) {
            std::string layerID = variety.identifier(8);
            state.bases->insert(layerID);
            (*state.base)[layerID] = mediaLayer(slide, index);
        }
        (*composition.slide)[slideID] = std::move(state);
    }
    // The overlays are always O1 and O2, whatever slideCount is.
    composition.overlays = OrderedSet<std::string>{"O1", "O2"};
    composition.overlay = IdentifierMap<LayerState>{{"O1", mediaLayer(0, 7)}, {"O2", mediaLayer(1, 8)}};
    composition.mediaBase = "http:///media/";

    // Starts from fresh() and overrides only the fields a playing show changes.
    GScreenState state = GScreenState::fresh();
    state.compstate = std::move(composition);
    state.gamma = GammaCurve::identity();
    state.fillMode = FillMode::aspectFill;
    state.temp = 6500;
    state.saturation = 1.1;
    state.brightness = 0.02;
    state.videoDelay = 2;
    state.playing = true;
    state.trackID = "playback";
    state.slideNumber = 3;
    state.screenID = "A1";
    state.layers = IdentifierMap<GLayerState>{{"L1", GLayerState{12.5}}, {"O1", GLayerState{3.25}}};
    state.seqclock = 123456789.125;
    state.run = std::set<std::string>{"/continueLoading"};
    return state;
}

ScreenStates stateUpdate(std::size_t slideCount) {
    // Because screenState is deterministic, both players share the same composition and differ
    // only in screenID and slideNumber.
    GScreenState second = screenState(slideCount);
    second.screenID = "A2";
    second.slideNumber = 4;
    return {{"A1", screenState(slideCount)}, {"A2", std::move(second)}};
}

std::vector<GMultiScreenState> setState(std::size_t slideCount) {
    GScreenState state = screenState(slideCount);
    GScreenState other = GScreenState::fresh();
    other.trackID = "blank";
    // The first group names NodeOne's A1 and A2 and NodeTwo's B1 with the full state. The second
    // names only NodeThree's C1, with a fresh state on track "blank".
    return {GMultiScreenState{{{"NodeOne", {"A1", "A2"}}, {"NodeTwo", {"B1"}}}, std::move(state)},
            GMultiScreenState{{{"NodeThree", {"C1"}}}, std::move(other)}};
}

// Each filler entry ends with a comma, so the local entry closes the object validly. With others
// == 0, the text is just {"local": state}.
std::string manyScreensStateUpdate(std::size_t others, const std::string& local, const GScreenState& state) {
    std::string text = "{";
    for (std::size_t screen = 0; screen < others; ++screen)
        text += "\"Screen " + std::to_string(screen) + R"(":{"slideNumber":1},)";
    return text + "\"" + local + "\":" + jsonText(Coding<GScreenState>::encode(state)) + "}";
}

GScanInfo scanOfJsonSize(std::size_t jsonBytes) {
    // {"lorvaneSource":"…"} is 20 bytes around the text.
    std::string text;
    for (std::size_t i = 0; text.size() < jsonBytes - 20; ++i)
        text += "http://host-" + std::to_string(i % 50) + "/ ";
    text.resize(jsonBytes - 20);
    return GScanInfo{std::move(text)};
}

} // namespace tandrel::samples
