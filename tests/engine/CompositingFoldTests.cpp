// Processed layers fold into the compositing pass: a stack of layers with per-pixel settings and new
// pictures (or video pictures, read from their planes) costs one pass, and draws what the same
// layers rendered apart (each a picture of its own) draw, within half-float precision.
#include "BlendReference.h"
#include "GpuFixture.h"
#include "SyntheticVideo.h"
#include "support/Seeds.h"

#include "engine/FrameProcessor.h"
#include "engine/LayerProcessing.h"
#include "engine/gl/GlImageExecutor.h"

#include <GLES3/gl3.h>

#include <random>

namespace tandrel::test {
namespace {

struct Layer : FrameProcessorConfiguration {
    FrameProcessorSettings settings;
    FrameProcessor processor{*this};
    FrameProcessorSettings processorSettings() const override { return settings; }
};

constexpr Rect parent{0, 0, 48, 32};

struct ColourStack;

// The layers over black, each processed; `apart` renders each in a pass of its own first.
ImageRecipe composite(std::vector<Layer>& layers, const std::vector<ImageRecipe>& sources,
                      bool apart = false) {
    ImageRecipe stack = ImageRecipe::constantColor({0, 0, 0, 1});
    for (std::size_t i = 0; i < layers.size(); ++i) {
        layers[i].processor.parentRect = parent;
        Frame processed = layers[i].processor.process(Frame{sources[i]});
        ImageRecipe image = apart ? processed.image->intermediate() : *processed.image;
        stack = image.blended(processed.blending, stack);
    }
    return stack.cropped(parent);
}

class CompositingFoldTest : public GpuTest {
protected:
    // Folded and apart, `stack` draws what the formulas give in double precision.
    void expectFormula(const ColourStack& stack, const std::string& name);
};

FrameProcessorSettings perPixelSettings(int i) {
    FrameProcessorSettings s;
    s.orientation = ImageOrientation(1 + i % 8);
    s.layout = FrameProcessorLayout::rectBox({-0.4, -0.3 + 0.05 * i, 0.35, 0.45});
    s.saturation = 1.2;
    s.contrast = 0.9;
    s.gamma.master = {0.02f, 1.1f, 0.95f};
    s.opacity = 0.7;
    s.outputBlending = LayerBlending(i % layerBlendModeCount);
    return s;
}

ImageRecipe gradient(int width, int height, double phase) {
    return picture(width, height, [=](int x, int y) {
        double a = 0.5 + 0.5 * std::sin(phase + x * 0.7);
        return Rgba{a * x / width, a * y / height, a * phase / 7, a};
    });
}

// Each pixel of `folded` within a part of its size of `apart` (half-float precision, a few times
// over), but for at most `tipped` pixels.
void expectSamePixels(const Pixels& folded, const Pixels& apart, const std::string& what, int tipped = 0) {
    constexpr double tolerance = 4e-3;
    int different = 0;
    std::string first;
    for (double y = 0; y < parent.height; ++y)
        for (double x = 0; x < parent.width; ++x) {
            const Rgba a = apart.at(x, y);
            const double size = std::max({1.0, std::abs(a[0]), std::abs(a[1]), std::abs(a[2])});
            const auto near = rgbaNear(folded.at(x, y), a, tolerance * size);
            if (!near && different++ < 3)
                first += "\n  at (" + std::to_string(int(x)) + ", " + std::to_string(int(y)) +
                         "): " + near.message();
        }
    EXPECT_LE(different, tipped) << what << first;
}

TEST_F(CompositingFoldTest, PlainLayersWithNewPicturesCostOnePass) {
    std::vector<Layer> layers(6);
    std::vector<ImageRecipe> sources;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        layers[i].settings = perPixelSettings(int(i));
        sources.push_back(gradient(20 + int(i), 14, double(i)));
    }
    read(composite(layers, sources, false), parent);
    EXPECT_EQ(executor().lastStatistics().passes, 1);
    EXPECT_EQ(executor().lastStatistics().uploads, 6);
    EXPECT_EQ(executor().lastStatistics().blends, 6);

    // A keyed picture moved by a scaling too, the key evaluated at its pixel centres; a blur keeps
    // passes of its own.
    layers[2].settings.key = LayerTransparency::chromaKeyGreen;
    sources[2] = gradient(22, 14, 9);
    read(composite(layers, sources, false), parent);
    EXPECT_EQ(executor().lastStatistics().passes, 1);
    layers[3].settings.blurType = BlurType::fog;
    layers[3].settings.blurRadius = 0.05;
    read(composite(layers, sources, false), parent);
    EXPECT_GT(executor().lastStatistics().passes, 1);
    EXPECT_GT(executor().lastStatistics().blurPasses, 0);
}

TEST_F(CompositingFoldTest, KeyedPicturesResampleAsTheirRenderedPicturesDo) {
    // Keyed green squares on a gradient: hard edges that any difference in resampling shows.
    auto source = picture(24, 16, [](int x, int y) {
        return (x / 3 + y / 3) % 2 ? Rgba{0.1, 0.9, 0.1, 1} : Rgba{0.8 * x / 24, 0.5, 0.3 * y / 16, 0.9};
    });
    auto keyed = source.applying(ColorOp::chromaKey(KeyColor::green)).cropped(source.extent());
    const Transform2D transforms[] = {
        Transform2D::scale(1.7, 1.3).followedBy(Transform2D::translation(0.3, 0.6)),
        Transform2D::rotation(0.4).followedBy(Transform2D::translation(9.5, -2.25)),
        *Transform2D::quadMap(source.extent(), {2, 30}, {45, 28}, {40, 3}, {5, 1}),
    };
    for (const Transform2D& t : transforms) {
        Pixels folded = read(keyed.transformed(t), parent);
        EXPECT_EQ(executor().lastStatistics().passes, 1);
        Pixels apart = read(keyed.intermediate().transformed(t), parent);
        for (double y = 0; y < parent.height; ++y)
            for (double x = 0; x < parent.width; ++x)
                ASSERT_TRUE(rgbaNear(folded.at(x, y), apart.at(x, y), 4e-3))
                    << "at (" << x << ", " << y << ")";
    }
}

// A random picture of any kind a layer shows: a video picture of any plane format, a float picture
// (its colours now and then beyond black and white), an 8-bit one with straight or premultiplied
// alpha, or one colour.
ImageRecipe randomSource(std::mt19937& random) {
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const int width = 8 + pick(40), height = 8 + pick(30);
    const double phase = uniform(0, 6);
    switch (pick(5)) {
    case 0: {
        const std::vector<VideoFormatCase>& formats = videoFormatCases();
        return ImageRecipe::video(syntheticVideo(formats[std::size_t(pick(int(formats.size())))], width & ~1,
                                                 height & ~1, pick(20)));
    }
    case 1: {
        const double low = pick(3) ? 0 : -0.3, high = pick(3) ? 1 : 1.4;
        return picture(width, height, [=](int x, int y) {
            const double a = 0.5 + 0.5 * std::sin(phase + x * 0.7);
            auto ramp = [&](double t) { return a * (low + (high - low) * t); };
            return Rgba{ramp(double(x) / width), ramp(double(y) / height), ramp(phase / 7), a};
        });
    }
    case 2: {
        const bool premultiplied = pick(2);
        std::vector<std::uint8_t> bytes;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double a = 0.5 + 0.5 * std::sin(phase + y * 0.5);
                const double scale = premultiplied ? a : 1;
                for (double c :
                     {scale * x / width, scale * (0.5 + 0.5 * std::cos(phase + x)), scale * 0.3, a})
                    bytes.push_back(std::uint8_t(std::lround(255 * c)));
            }
        return ImageRecipe::pixels(PixelBuffer::rgba8(width, height, std::move(bytes), premultiplied));
    }
    case 3:
        return ImageRecipe::constantColor({uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0.3, 1)});
    default:
        return gradient(width, height, phase);
    }
}

// Random settings of every kind a layer or a player has: placements, orientations, keys, colour
// settings, gamma, opacities and blend modes.
FrameProcessorSettings randomSettings(std::mt19937& random) {
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    FrameProcessorSettings s;
    s.orientation = ImageOrientation(1 + pick(8));
    s.fillMode = FillMode(pick(3));
    switch (pick(4)) {
    case 0:
        s.layout = FrameProcessorLayout::fillSpace();
        break;
    case 1:
        s.layout = FrameProcessorLayout::rectBox(
            {uniform(-0.6, -0.1), uniform(-0.6, -0.1), uniform(0.1, 0.6), uniform(0.1, 0.6)});
        break;
    case 2:
        s.layout = FrameProcessorLayout::perspective({{uniform(-0.1, 0.2), uniform(-0.1, 0.2)},
                                                      {uniform(0.8, 1.1), uniform(-0.1, 0.2)},
                                                      {uniform(-0.1, 0.2), uniform(0.8, 1.1)},
                                                      {uniform(0.8, 1.1), uniform(0.8, 1.1)}});
        break;
    default:
        s.layout = FrameProcessorLayout::fillScreen();
        break;
    }
    if (pick(4) == 0)
        s.key = LayerTransparency(1 + pick(2));
    if (pick(2))
        s.opacity = uniform(0.2, 1);
    if (pick(2)) {
        s.saturation = uniform(0.5, 1.5);
        s.brightness = uniform(-0.1, 0.1);
        s.contrast = uniform(0.8, 1.2);
    }
    if (pick(3) == 0)
        s.temperatureShift = uniform(-0.3, 0.3);
    if (pick(3) == 0)
        s.vibrance = uniform(-0.5, 0.5);
    s.gamma.master = {float(uniform(0, 0.1)), float(uniform(0.8, 1.2)), float(uniform(0.9, 1))};
    if (pick(3) == 0)
        s.gamma.red = {float(uniform(0, 0.05)), float(uniform(0.9, 1.1)), float(uniform(0.9, 1))};
    s.outputBlending = LayerBlending(pick(layerBlendModeCount));
    return s;
}

// A random layer stack over black, under a player with colour settings of its own.
struct RandomStack {
    std::vector<Layer> layers;
    std::vector<ImageRecipe> sources;
    Layer player;

    // Of 1 to 8 layers, or of as many as `modes` names, blended so.
    explicit RandomStack(unsigned seed, const std::vector<LayerBlending>& modes = {}) {
        std::mt19937 random(seed);
        layers = std::vector<Layer>(modes.empty() ? 1 + random() % 8 : modes.size());
        for (std::size_t i = 0; i < layers.size(); ++i) {
            layers[i].settings = randomSettings(random);
            if (!modes.empty())
                layers[i].settings.outputBlending = modes[i];
            sources.push_back(randomSource(random));
        }
        // The modes that mix one layer's hue, saturation or luminosity with another's, on top half
        // the time: a grey beneath takes its hue from them.
        const LayerBlending mixing[] = {LayerBlending::hue, LayerBlending::saturation, LayerBlending::color,
                                        LayerBlending::luminosity};
        if (modes.empty() && random() % 2)
            layers.back().settings.outputBlending = mixing[random() % 4];
        FrameProcessorSettings& s = player.settings;
        s.role = FrameProcessorRole::player;
        s.saturation = std::uniform_real_distribution<double>(0.6, 1.5)(random);
        s.contrast = std::uniform_real_distribution<double>(0.9, 1.1)(random);
        s.gamma.master = {0.01f, 1.05f, 0.97f};
    }

    // The stack as the player shows it; `apart` renders each layer, and the stack, first.
    ImageRecipe shown(bool apart) {
        ImageRecipe stack = composite(layers, sources, apart);
        player.processor.parentRect = parent;
        return player.processor.process(Frame{apart ? stack.intermediate() : stack}).image->cropped(parent);
    }
};

// Whole stacks drawn folded and apart agree: folded, each blend rounds its colours as their
// pictures hold them, so the modes that decide between two results by their inputs (hard mix, the
// lighter or darker colour), divide by them or take a near grey's hue find the same inputs. What
// is left is a GL evaluating the same steps a little differently in two passes, a half float's
// step a few times over. Each stack compiles shaders of its own, a second and a half of software
// GL each on a cold cache: the run takes a few, among them three whose folded blends drew apart
// from their pictures before each blend was rounded as they are, and scripts/sweep-seeds.sh many.
// A layer hidden in its place (its picture gone) draws exactly what lies beneath it, in every mode,
// with the shader it is drawn with when shown: its outage builds no shader.
TEST_F(CompositingFoldTest, AHiddenLayerDrawsWhatLiesBeneathWithItsShownShader) {
    const ImageRecipe beneath =
        gradient(40, 30, 2).blended(LayerBlending::normal, ImageRecipe::constantColor({0, 0, 0, 1}));
    for (int mode = 0; mode < layerBlendModeCount; ++mode) {
        SCOPED_TRACE(mode);
        const ImageRecipe layer =
            gradient(30, 20, double(mode)).transformed(Transform2D::translation(6.5, 4));
        read(layer.blended(LayerBlending(mode), beneath), parent);
        const Pixels hidden = read(layer.hiddenOver(LayerBlending(mode), beneath), parent);
        EXPECT_EQ(executor().lastStatistics().programsBuilt, 0);
        EXPECT_EQ(hidden.values, read(beneath, parent).values);
    }
}

// A layer whose media is not at hand draws black in its picture's shape, with the shader its
// picture is drawn with, shown or hidden: a still's black covers its whole box, as an unbounded
// black through the same processing does; a video's lies where its picture lies. Random pictures
// of every kind (video of every plane format) under random settings, and stills whose placement
// moves or cuts nothing where their stand-ins' does: one filling its box over its edges, one
// letterboxed in it, one the size of the screen filling it, keyed (read where it lies, not between
// its pixel centres).
TEST_F(CompositingFoldTest, AStandInDrawsItsBlackWithItsPicturesShader) {
    const ImageRecipe beneath =
        gradient(40, 30, 2).blended(LayerBlending::normal, ImageRecipe::constantColor({0, 0, 0, 1}));
    struct Case {
        std::string name;
        FrameProcessorSettings settings;
        ImageRecipe source;
    };
    // The executor keeps the programs of every case: those whose shapes no other case takes come first.
    FrameProcessorSettings boxed;
    boxed.layout = FrameProcessorLayout::rectBox({-0.31, -0.43, 0.37, 0.29});
    boxed.fillMode = FillMode::aspectFill;
    boxed.key = LayerTransparency::chromaKeyGreen;
    std::vector<Case> cases{{"overflowing its box", boxed, gradient(30, 8, 2)}};
    boxed.fillMode = FillMode::aspectFit;
    cases.push_back({"letterboxed", boxed, gradient(30, 8, 2)});
    FrameProcessorSettings filling;
    filling.layout = FrameProcessorLayout::fillSpace();
    filling.key = LayerTransparency::chromaKeyBlue;
    cases.push_back(
        {"keyed at the screen's size", filling, gradient(int(parent.width), int(parent.height), 1)});
    for (const std::uint32_t seed : testSeeds({1, 2, 3, 4, 5, 6, 21})) {
        std::mt19937 random(seed);
        FrameProcessorSettings settings = randomSettings(random);
        if (settings.layout.kind == FrameProcessorLayout::Kind::fillScreen)
            settings.layout = FrameProcessorLayout::fillSpace();
        ImageRecipe source = randomSource(random);
        while (source.node().kind == ImageNodeKind::constant)
            source = randomSource(random);
        cases.push_back({"seed " + std::to_string(seed), settings, source});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer;
        layer.settings = c.settings;
        const std::optional<ImageRecipe> standIn = blackStandIn(c.source, layer.settings, parent);
        ASSERT_TRUE(standIn);
        layer.processor.parentRect = parent;
        const auto drawn = [&](const ImageRecipe& image, bool hidden = false) {
            const Frame processed = layer.processor.process(Frame{image});
            return read((hidden ? processed.image->hiddenOver(processed.blending, beneath)
                                : processed.image->blended(processed.blending, beneath))
                            .cropped(parent),
                        parent);
        };
        // What the stand-in is to draw: an unbounded black, or a video's black in its picture's place.
        const ImageRecipe black = c.source.node().kind == ImageNodeKind::video
                                      ? ImageRecipe::constantColor({0, 0, 0, 1}).cropped(c.source.extent())
                                      : ImageRecipe::constantColor({0, 0, 0, 1});
        const Pixels expected = drawn(black);
        // A pass in parts builds one new program every other render: the picture's are all built
        // by its fifth.
        for (int render = 0; render < 5; ++render)
            drawn(c.source);
        const Pixels shown = drawn(*standIn);
        EXPECT_EQ(executor().lastStatistics().programsBuilt, 0) << "the stand-in's shader is new";
        expectSamePixels(shown, expected, "the stand-in's black");
        drawn(*standIn, true);
        EXPECT_EQ(executor().lastStatistics().programsBuilt, 0) << "the hidden stand-in's shader is new";
    }
}

TEST_F(CompositingFoldTest, FoldedLayersDrawWhatLayersRenderedApartDraw) {
    for (const std::uint32_t seed : testSeeds({1, 2, 3, 16, 19, 30})) {
        RandomStack stack(seed);
        expectSamePixels(read(stack.shown(false), parent), read(stack.shown(true), parent),
                         "seed " + std::to_string(seed));
    }
}

// Colours mixed by their luminosity and hue leave greys and all but greys beneath a layer that
// gives them its saturation, or its hue the saturation of theirs: a grey's hue is the rounding of
// the steps that made it, which the pass rounds as the pictures do, so that it turns into the same
// colour in both.
TEST_F(CompositingFoldTest, ALayerGivingItsSaturationOrHueDrawsGreysBeneathAsTheirPicturesDo) {
    using enum LayerBlending;
    for (const std::uint32_t seed : testSeeds(1, 6)) {
        RandomStack stack(
            seed, {color, screen, luminosity, lighterColor, softLight, hue, seed % 2 ? saturation : hue});
        FrameProcessorSettings& top = stack.layers.back().settings;
        top.key = LayerTransparency::normal;
        top.layout = FrameProcessorLayout::fillSpace();
        top.opacity = 0.618;
        top.saturation = 1.294;
        stack.sources.back() = gradient(30, 20, seed);
        stack.player.settings.saturation = 1.34;
        stack.player.settings.contrast = 1.07;
        expectSamePixels(read(stack.shown(false), parent), read(stack.shown(true), parent),
                         "seed " + std::to_string(seed));
    }
}

TEST_F(CompositingFoldTest, SmallLayersAreLeftOutWhereTheyDoNotReach) {
    // One layer filling the output and small ones in boxes of their own (some overlapping), drawn
    // normally: each layer read alone and laid over the ones beneath on the CPU is the reference.
    std::vector<Layer> layers(7);
    std::vector<ImageRecipe> sources;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        FrameProcessorSettings& s = layers[i].settings;
        s = perPixelSettings(int(i));
        s.outputBlending = LayerBlending::normal;
        const double top = -0.9 + 0.3 * double(i % 3), left = -1.4 + 0.45 * double(i);
        if (i > 0)
            s.layout = FrameProcessorLayout::rectBox({top, left, top + 0.55, left + 0.6});
        sources.push_back(gradient(16 + int(i), 12, double(i)));
    }
    // Each render compiles at most one new part's shader, none after one that did: after enough,
    // every part has its own.
    Pixels folded;
    for (std::size_t render = 0; render < 8 * layers.size(); ++render)
        folded = read(composite(layers, sources), parent);
    EXPECT_EQ(executor().lastStatistics().passes, 1);
    EXPECT_GT(executor().lastStatistics().partDraws, 1);
    Pixels expected = read(ImageRecipe::constantColor({0, 0, 0, 1}).cropped(parent), parent);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        Pixels layer = read(*layers[i].processor.process(Frame{sources[i]}).image, parent);
        for (std::size_t k = 0; k < expected.values.size(); k += 4)
            for (std::size_t c = 0; c < 4; ++c)
                expected.values[k + c] =
                    layer.values[k + c] + (1 - layer.values[k + 3]) * expected.values[k + c];
    }
    expectSamePixels(folded, expected, "small layers");
    // Any of them standing in for its picture (black over its whole box, where its picture is
    // letterboxed) takes the parts and shaders its picture took.
    for (const unsigned standing : {0x7eu, 0x2au, 0x54u, 0x0fu}) {
        std::vector<ImageRecipe> shown = sources;
        for (std::size_t i = 0; i < layers.size(); ++i)
            if (standing & (1u << i))
                shown[i] = *blackStandIn(sources[i], layers[i].settings, parent);
        read(composite(layers, shown), parent);
        EXPECT_EQ(executor().lastStatistics().programsBuilt, 0) << "stand-ins " << standing;
    }
}

// A new set of layers costs at most one program a render, and none in the render after one that
// built: between two builds the screen shows the pictures due, its moving layer's new picture at
// each render, drawn as the layers drawn apart draw them. Seeded: how many small layers in boxes of
// their own lie over the moving one filling the output (a pass in parts), their places and modes.
TEST_F(CompositingFoldTest, ANewSetOfLayersBuildsOneProgramARenderAndNoneInTheRenderAfter) {
    GlImageExecutor reference;
    for (const std::uint32_t seed : testSeeds(1, 2)) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<Layer> layers(3 + random() % 2);
        std::vector<ImageRecipe> sources;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            FrameProcessorSettings& s = layers[i].settings;
            s = perPixelSettings(int(random() % 64));
            if (i == 0) {
                s.layout = FrameProcessorLayout::fillSpace();
                s.outputBlending = LayerBlending::normal;
            } else {
                const double top = -0.9 + 0.1 * double(random() % 12),
                             left = -1.4 + 0.1 * double(random() % 20);
                s.layout = FrameProcessorLayout::rectBox({top, left, top + 0.5, left + 0.6});
            }
            sources.push_back(gradient(16 + int(i), 12, double(seed + i)));
        }
        int builtBefore = 0, partDraws = 0;
        for (int render = 0; render < 6 * int(layers.size()); ++render) {
            sources[0] = gradient(20, 14, seed * 100.0 + render);
            const ImageRecipe stack = composite(layers, sources);
            const Pixels shown = read(stack, parent);
            const int built = executor().lastStatistics().programsBuilt;
            partDraws = executor().lastStatistics().partDraws;
            if (render == 0)
                EXPECT_EQ(built, 1) << "the first render of a new set of layers";
            EXPECT_LE(built, 1) << "at render " << render;
            if (builtBefore > 0)
                EXPECT_EQ(built, 0) << "at render " << render << ", after one that built";
            builtBefore = built;
            expectSamePixels(shown,
                             Pixels{parent, reference.readPixels(composite(layers, sources, true), parent)},
                             "render " + std::to_string(render));
        }
        EXPECT_EQ(builtBefore, 0) << "still building";
        EXPECT_GT(partDraws, 1) << "the pass was never drawn in parts";
    }
}

// A colour between two half floats, as a layer over a stack and as the stack beneath a layer:
// folded, the pass rounds each to the half float its picture holds (the way this GL writes one),
// so that a mode that magnifies the least difference finds none between the two.
TEST_F(CompositingFoldTest, ColoursBetweenHalfFloatsDrawFoldedAsTheirPicturesHoldThem) {
    const double step = std::ldexp(1.0, -10); // between 1 and 2
    const ImageRecipe grey = ImageRecipe::constantColor({0.5, 0.5, 0.5, 1}).cropped(parent);
    for (const double v : {1 + step / 2, 1 + 1.5 * step, 1 + 0.75 * step, 1 + 0.25 * step, 0.30001, -0.30001,
                           0.7 + 1e-5, 1.03e-6, -2.9e-7}) {
        const ImageRecipe colour = ImageRecipe::constantColor({v, v / 3, -v / 7, 1}).cropped(parent);
        for (const bool beneath : {false, true}) {
            auto stack = [&](const ImageRecipe& layer) {
                return beneath ? grey.blended(LayerBlending::difference, layer)
                               : layer.blended(LayerBlending::difference, grey);
            };
            EXPECT_EQ(read(stack(colour), parent).at(3, 3),
                      read(stack(colour.intermediate()), parent).at(3, 3))
                << v << (beneath ? " beneath" : " over");
        }
    }
}

// New pictures of every video format; `converted` makes each a picture of its own first, as videos
// were drawn before they were read from their planes in the compositing pass.
std::vector<ImageRecipe> videoFrames(const std::vector<VideoFormatCase>& formats, int seed, bool converted) {
    std::vector<ImageRecipe> frames;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        auto video = ImageRecipe::video(
            syntheticVideo(formats[i], 18 + 2 * int(i % 3), 12 + 2 * int(i % 2), seed + int(i)));
        frames.push_back(converted ? video.intermediate() : video);
    }
    return frames;
}

TEST_F(CompositingFoldTest, VideoLayersWithNewFramesCostOnePassAndDrawWhatTheirPicturesDraw) {
    const std::vector<VideoFormatCase>& formats = videoFormatCases();
    std::vector<Layer> layers(formats.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        FrameProcessorSettings& s = layers[i].settings;
        s = perPixelSettings(int(i));
        switch (i % 4) {
        case 0: // scaled into a box, turned
            break;
        case 1:
            s.layout = FrameProcessorLayout::perspective({{0.1, 0.05}, {0.95, 0.2}, {0.05, 0.9}, {0.8, 1.0}});
            break;
        case 2:
            s.layout = FrameProcessorLayout::fillSpace();
            s.fillMode = FillMode::aspectFit;
            break;
        default:
            s.layout = FrameProcessorLayout::fillScreen();
            break;
        }
        s.temperatureShift = 0.1 * double(i % 3);
        s.vibrance = i % 2 ? 0.3 : 0.0;
    }
    layers[5].settings.key = LayerTransparency::chromaKeyBlue;
    for (int seed : {0, 20}) {
        Pixels folded = read(composite(layers, videoFrames(formats, seed, false)), parent);
        EXPECT_EQ(executor().lastStatistics().passes, 1);
        EXPECT_EQ(executor().lastStatistics().uploads, int(formats.size()));
        EXPECT_EQ(executor().lastStatistics().blends, int(formats.size()));
        // Converted, a frame is rounded to half floats before the layer's colour steps; folded,
        // after them. The modes that choose between two colours by comparing them (the lighter or
        // darker colour, hard mix) may choose the other where the two lie within that rounding: a
        // pixel here and there, never a stretch of them.
        Pixels apart = read(composite(layers, videoFrames(formats, seed, true)), parent);
        expectSamePixels(folded, apart, "frames " + std::to_string(seed),
                         int(parent.width * parent.height) / 200);
    }
    // Unchanged frames are not uploaded again.
    const std::vector<ImageRecipe> frames = videoFrames(formats, 40, false);
    read(composite(layers, frames), parent);
    read(composite(layers, frames), parent);
    EXPECT_EQ(executor().lastStatistics().uploads, 0);
    EXPECT_EQ(executor().lastStatistics().passes, 1);
}

TEST_F(CompositingFoldTest, VideoLayersBeyondTheTextureUnitsTakeTheFewestPasses) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // Three planes a layer; every pass but the last also reads the picture of the layers beneath.
    const int usable = units - 2, count = 12;
    const int fewest = 1 + (std::max(0, count - usable / 3) + (usable - 1) / 3 - 1) / ((usable - 1) / 3);
    const std::vector<VideoFormatCase> formats(count, videoFormatCases()[0]);
    std::vector<Layer> layers(count);
    for (int i = 0; i < count; ++i)
        layers[std::size_t(i)].settings = perPixelSettings(i);
    Pixels folded = read(composite(layers, videoFrames(formats, 0, false)), parent);
    EXPECT_EQ(executor().lastStatistics().passes, fewest);
    EXPECT_EQ(executor().lastStatistics().uploads, count);
    Pixels apart = read(composite(layers, videoFrames(formats, 0, true)), parent);
    expectSamePixels(folded, apart, "twelve layers");
}

// The renderer's extended sRGB transfer, mirrored about 0.
double toLinear(double v) {
    const double a = std::abs(v);
    return std::copysign(a < 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4), v);
}
double toWorking(double v) {
    const double a = std::abs(v);
    return std::copysign(a < 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1 / 2.4) - 0.055, v);
}

// The premultiplied colour a layer of one colour draws with these saturation, brightness, contrast
// and opacity settings (applied in linear light), in double precision.
Rgba processedColour(const Rgba& colour, const FrameProcessorSettings& s) {
    std::array<double, 3> c{toLinear(colour[0]), toLinear(colour[1]), toLinear(colour[2])};
    const double luma = 0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2];
    const double alpha = colour[3] * s.opacity.value_or(1);
    Rgba result{0, 0, 0, alpha};
    for (std::size_t k = 0; k < 3; ++k)
        result[k] =
            alpha * toWorking((luma + (c[k] - luma) * s.saturation + s.brightness - 0.5) * s.contrast + 0.5);
    return result;
}

// A stack of two layers of one colour each: over one whose colour settings take it beyond black or
// white, one blended by a mode.
struct ColourStack {
    LayerBlending mode;
    Rgba under;
    double underBrightness;
    Rgba over;
    double overBrightness;
    double saturation;
    double opacity;
};

// A stack of `mode` whose backdrop lies beyond black or white (or, for the luminosity mode, whose
// layer does, as it is the layer's luminosity that mode keeps); the colour beyond is all but grey
// now and then, and always for the modes that take the other layer's saturation, where a clip of
// the luminosity once turned a colour over.
ColourStack randomStackBeyond(std::mt19937& random, LayerBlending mode) {
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    ColourStack stack{mode, {}, 0, {}, 0, uniform(0.5, 1.5), uniform(0.2, 1)};
    // Dark colours taken below black, or light ones above white.
    auto beyond = [&](Rgba& colour, double& brightness, bool nearGrey) {
        const bool below = random() % 2;
        const double base = below ? uniform(0, 0.3) : uniform(0.7, 1);
        for (std::size_t c = 0; c < 3; ++c)
            colour[c] = nearGrey ? base + uniform(-4e-4, 4e-4) : (below ? uniform(0, 0.3) : uniform(0.7, 1));
        colour[3] = 1;
        brightness = below ? -0.5 : 0.5;
    };
    auto ordinary = [&](Rgba& colour, bool nearGrey) {
        const double base = uniform(0.2, 0.8);
        for (std::size_t c = 0; c < 3; ++c)
            colour[c] = nearGrey ? base + uniform(-4e-4, 4e-4) : uniform(0, 1);
        colour[3] = 1;
    };
    const bool takesSaturation = mode == LayerBlending::saturation || mode == LayerBlending::color;
    if (mode == LayerBlending::luminosity) {
        ordinary(stack.under, random() % 2);
        beyond(stack.over, stack.overBrightness, random() % 2);
    } else {
        beyond(stack.under, stack.underBrightness, takesSaturation || random() % 3 == 0);
        ordinary(stack.over, mode == LayerBlending::color);
    }
    return stack;
}

void CompositingFoldTest::expectFormula(const ColourStack& stack, const std::string& name) {
    std::vector<Layer> layers(2);
    layers[0].settings.layout = FrameProcessorLayout::fillScreen();
    layers[0].settings.brightness = stack.underBrightness;
    layers[0].settings.contrast = 1.5;
    layers[1].settings.layout = FrameProcessorLayout::fillScreen();
    layers[1].settings.brightness = stack.overBrightness;
    layers[1].settings.contrast = 1.5;
    layers[1].settings.saturation = stack.saturation;
    layers[1].settings.opacity = stack.opacity;
    layers[1].settings.outputBlending = stack.mode;
    const std::vector<ImageRecipe> sources{solid(48, 32, stack.under), solid(48, 32, stack.over)};
    const Rgba source = processedColour(stack.over, layers[1].settings);
    const Rgba backdrop = processedColour(stack.under, layers[0].settings);
    const Rgba expected = blendReference(int(stack.mode), source, backdrop);
    // Half floats hold each colour to a part in 1024 of its size (rounded toward zero, as some GLs
    // write them); folded or apart, each layer and what lies beneath it are held so, and the modes
    // that scale one layer by the other magnify that rounding a few times.
    double scale = 1;
    for (const Rgba* colour : {&expected, &source, &backdrop})
        scale = std::max({scale, std::abs((*colour)[0]), std::abs((*colour)[1]), std::abs((*colour)[2])});
    for (const bool apart : {false, true}) {
        const Pixels drawn = read(composite(layers, sources, apart), parent);
        EXPECT_RGBA_NEAR(drawn.at(24, 16), expected, 1e-2 * scale)
            << name << " (mode " << int(stack.mode) << ")" << (apart ? ", apart" : ", folded");
    }
}

// Near grey, a luminosity beyond black or white once turned the clip of the modes that set one over
// and magnified the colour, which a picture rounded to half floats did not show.
TEST_F(CompositingFoldTest, ModesThatSetALuminosityDrawTheFormulasBeyondBlackAndWhite) {
    expectFormula(
        {LayerBlending::saturation, {0.32, 0.3202, 0.3197, 1}, -0.3, {0.84, 0.79, 0.57, 1}, 0, 1.29, 0.62},
        "saturation over grey below black");
    const LayerBlending modes[] = {LayerBlending::hue, LayerBlending::saturation, LayerBlending::color,
                                   LayerBlending::luminosity};
    for (const std::uint32_t seed : testSeeds(1, 24)) {
        std::mt19937 random(seed);
        expectFormula(randomStackBeyond(random, modes[random() % 4]), "seed " + std::to_string(seed));
    }
}

// Every mode, over backdrops below black and above white as colour settings leave them.
TEST_F(CompositingFoldTest, EveryModeDrawsTheFormulasOverBackdropsBeyondBlackAndWhite) {
    for (const std::uint32_t seed : testSeeds(1, 3))
        for (int mode = 0; mode < layerBlendModeCount; ++mode) {
            std::mt19937 random(seed * layerBlendModeCount + std::uint32_t(mode));
            expectFormula(randomStackBeyond(random, LayerBlending(mode)), "seed " + std::to_string(seed));
        }
}

} // namespace
} // namespace tandrel::test
