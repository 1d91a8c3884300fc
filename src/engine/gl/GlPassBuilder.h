#pragma once
// Folds a piece of an image recipe into one fragment shader: crops, transforms, clamps, colour
// operations, generators, blends and video pictures (read from their planes and converted)
// become nested GLSL functions evaluated per output pixel. Whatever cannot be folded (pixel
// sources, blurs, intermediates, a resampling over a non-linear colour operation of anything but
// pictures and videos, and whatever would exceed a pass's textures or uniforms) is read as a
// picture that the caller renders first.
//
// A folded blend reads its layer and what lies beneath it, and answers, rounded to half floats as
// a picture holds them: a stack draws the same in one pass as split into pictures anywhere, so the
// modes that magnify a difference (the hue of a near grey, a divide by a near zero) find none.

#include "engine/gl/GlTexturePool.h"
#include "engine/image/ImageNode.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

// A rendered picture a pass reads.
struct GlSampledTexture {
    unsigned texture = 0;
    Rect region;          // the image-space rectangle the texture covers, whole pixels
    bool flipped = false; // rows stored from the top down
    bool straightAlpha = false;
    bool integer = false; // a video plane: unsigned samples, fetched texel by texel
    unsigned form = 0;    // textureForm
};

struct GlPassSource {
    std::string functions;
    std::string rootFunction;
    std::vector<float> uniforms;            // vec4s, in the array U
    std::vector<GlSampledTexture> textures; // bound to T0, T1, …
    bool usesKey[2] = {false, false};       // the green and blue key cubes, KG and KB
    bool usesBlends = false;
    bool usesVideo = false;
    int blends = 0;
    // The layers folded over what lies beneath them (blends whose transparent foreground leaves
    // the background as it is), with the whole pixels their foregrounds may reach.
    struct Layer {
        const ImageNode* blend;
        Rect box;
    };
    std::vector<Layer> layers;
    bool split = false; // part of the stack is read as a picture: it did not fit

    // The complete fragment shader, for a GL that rounds half floats toward zero or to the nearest.
    std::string fragmentShader(bool es, bool halvesTowardZero) const;
};

// What one pass may use: sampled pictures (the key cubes come on top) and uniform vectors.
struct GlPassLimits {
    int textures = 12;
    int uniforms = 200;
};

class GlPassBuilder {
public:
    // Renders `node` over (at least) `roi` and answers the picture, or nothing when it is empty.
    using RenderInput =
        std::function<std::optional<GlSampledTexture>(const ImageNode& node, const Rect& roi)>;
    // The textures of a video node's planes (uploaded, or kept from an earlier pass); none when the
    // picture cannot be shown.
    using UploadVideo = std::function<std::vector<GlTarget>(const ImageNode& node)>;

    GlPassBuilder(RenderInput renderInput, UploadVideo uploadVideo, GlPassLimits limits = {})
        : renderInput_(std::move(renderInput)), uploadVideo_(std::move(uploadVideo)), limits_(limits) {}

    // The pass drawing `root` over `region`; the blends in `omitted` (layers of an earlier build's
    // `layers`) draw only their background.
    GlPassSource build(const ImageNode& root, const Rect& region, std::vector<const ImageNode*> omitted = {});

private:
    struct Cost {
        int textures = 0;
        int uniforms = 0;
    };
    // A node read as a rendered picture: its texture, its bounds and its mapping.
    static Cost pictureCost() { return {1, 2}; }
    // A video read from its planes: one texture each, its bounds and its conversion.
    static Cost videoCost(const ImageNode& video) { return {video.video->format.planeCount(), 6}; }
    struct Emitted {
        const ImageNode* node;
        Sampling sampling;
        Rect roi;
        bool picture;
        std::string name;
    };

    std::string emit(const ImageNode& node, const Rect& roi, Sampling sampling, bool asPicture = false);
    std::string emitPicture(const ImageNode& node, const Rect& roi, Sampling sampling);
    // A video's planes bound to this pass, and the GLSL that converts the codes it reads.
    struct VideoBinding {
        std::vector<std::string> planes; // sampler names
        int bounds = 0;                  // uniform: the picture's rectangle
        std::string rgb;                 // R'G'B' of `vec3 codes`
        std::string alphaScale;          // alpha of a code
    };
    std::optional<VideoBinding> bindVideo(const ImageNode& node);
    // The texel under the point `p` (a GLSL expression).
    std::string videoTexel(const VideoBinding& video, const std::string& p);
    // The chroma planes, the layout, `texel` and the shifts, as the chroma functions take them.
    std::string chromaArguments(const VideoBinding& video, const av::PlaneFormat& format,
                                bool withShift = false, const std::string& texel = "t");
    // The video's pixel at p, converted from its planes.
    std::string emitVideo(const ImageNode& node);
    // A subsampled video resampled through its pixel centres, each chroma sample read once.
    std::string emitVideoBetweenPixelCentres(const ImageNode& node, const Rect& lattice);
    // A texture unit of its own for `texture` in this pass, also where it is bound already: the
    // shader follows the reads, not which of them happen to read one picture (two layers showing
    // one still, or standing in with one black texel).
    int textureUnit(const GlSampledTexture& texture);
    std::string emitTransform(const ImageNode& node, const Rect& roi);
    // `input` sampled bilinearly between its values at the pixel centres of `lattice`.
    std::string emitPixelCentreResampling(const ImageNode& input, const Rect& lattice);
    std::string emitColorOps(const ImageNode& node, const Rect& roi, Sampling sampling);
    std::string emitBlend(const ImageNode& node, const Rect& roi, Sampling sampling);
    std::string newFunctionName() { return "f" + std::to_string(functionCount_++); }
    // A new function `vec4 f(vec2 p) { body }`; its name.
    std::string addFunction(const std::string& body);
    int uniform(float x, float y = 0, float z = 0, float w = 0);
    int rectUniform(const Rect& r);
    // Three rows, one per vec4; the index of the first.
    int uniform3x3(const std::array<float, 9>& m);

    Cost cost(const ImageNode& node) const;
    bool fits(const Cost& extra) const;

    RenderInput renderInput_;
    UploadVideo uploadVideo_;
    GlPassLimits limits_;
    GlPassSource pass_;
    std::vector<Emitted> emitted_;
    std::vector<const ImageNode*> omitted_;
    int functionCount_ = 0;
};

// Resampling `input` through a transform folds exactly into one pass unless the input holds a
// non-linear colour operation, a blend or a video (whose planes are never filtered) before its next
// picture.
bool foldsUnderResampling(const ImageNode& input);
bool isAlwaysPicture(const ImageNode& node);

} // namespace tandrel
