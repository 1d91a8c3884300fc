#include "GatewaySamples.h"

#include "model/foundation/Identifiers.h"
#include "model/foundation/coding/Coding.h"

#include <random>

namespace tandrel::samples {
namespace {

// Identifiers and media names vary as a real show's do, yet every run builds the same sample.
class Variety {
public:
    explicit Variety(std::size_t seed) : random_(unsigned(seed)) {}
    std::string identifier(std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += base58Alphabet[random_() % base58Alphabet.size()];
        return text;
    }
    double between(double low, double high) {
        return low + (high - low) * double(random_() % 10000) / 10000.0;
    }

private:
    std::mt19937 random_;
};

LayerState mediaLayer(std::size_t slide, std::size_t index) {
    Variety variety(slide * 31 + index);
    LayerState layer;
    layer.name = "Layer " + std::to_string(index + 1) + " of slide " + std::to_string(slide + 1);
    layer.kind = index % 2 == 0 ? LayerKind::videoFile : LayerKind::imageFile;
    layer.media =
        "http://controller.local:48184/media/" + variety.identifier(7) + (index % 2 == 0 ? ".mov" : ".png");
    layer.layout = LayerLayout::rectBox;
    layer.rectBox = LayerRect{variety.between(-0.5, 0), variety.between(-0.5, 0), variety.between(0, 0.5),
                              variety.between(0, 0.5)};
    layer.visibleOn = IdentifierMap<bool>{{"A1", true}, {"A2", index != 1}};
    layer.alpha = variety.between(0.5, 1);
    layer.saturation = variety.between(0.8, 1.2);
    layer.play = LayerPlaybackDirection::forward;
    layer.end = LayerEnding::goNextSlide;
    layer.rate = 1.0f;
    layer.volume = 0.8f;
    layer.inTimeTrim = 0.5 * double(index);
    return layer;
}

} // namespace

GScreenState screenState(std::size_t slideCount) {
    CompositionState composition;
    composition.items.emplace();
    composition.slide.emplace();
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
    composition.overlays = OrderedSet<std::string>{"O1", "O2"};
    composition.overlay = IdentifierMap<LayerState>{{"O1", mediaLayer(0, 7)}, {"O2", mediaLayer(1, 8)}};
    composition.mediaBase = "http:///media/";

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
    GScreenState second = screenState(slideCount);
    second.screenID = "A2";
    second.slideNumber = 4;
    return {{"A1", screenState(slideCount)}, {"A2", std::move(second)}};
}

std::vector<GMultiScreenState> setState(std::size_t slideCount) {
    GScreenState state = screenState(slideCount);
    GScreenState other = GScreenState::fresh();
    other.trackID = "blank";
    return {GMultiScreenState{{{"NodeOne", {"A1", "A2"}}, {"NodeTwo", {"B1"}}}, std::move(state)},
            GMultiScreenState{{{"NodeThree", {"C1"}}}, std::move(other)}};
}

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
