/*
 * Turns a tree of image nodes into GLSL source for one fragment pass. build resets the pass, then
 * emit walks the tree from the root and memoises each node by its sampling, clipped region and
 * picture mode, so an input read twice is emitted once. Each folded node appends a `vec4 fN(vec2
 * p)` function and stores its parameters as vec4 uniforms. Nodes that must be pictures are
 * rendered through the renderInput callback and each takes a texture unit of its own; videos bind
 * their planes through uploadVideo. Blends compare a cost estimate with the pass limits to choose
 * which side becomes a picture, and fragmentShader wraps the result with the libraries, the
 * uniform array and the sampler declarations.
 */
#include "engine/gl/GlPassBuilder.h"

#include "engine/gl/GlShaderLibrary.h"
#include "engine/image/VideoConversion.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>

namespace tandrel {

namespace {

// GLSL floats: unbounded edges are sent as a large finite value.
float gpuCoordinate(double v) {
    // Example: an unbounded minX of −infinity is sent as −1e30, so inRect comparisons still behave
    // in float.
    return float(std::clamp(v, -1e30, 1e30));
}

// Every emitted function returns premultiplied RGBA, so generator colours are stored that way: red
// 1 at alpha 0.5 becomes (0.5, 0, 0, 0.5).
std::array<float, 4> premultiplied(const Color& c) {
    return {float(c.red * c.alpha), float(c.green * c.alpha), float(c.blue * c.alpha), float(c.alpha)};
}

// The vec4 slots an operation's GLSL adds, as counted by cost. Matrix and final colour take three
// rows; the conversions take none, and so does the key, which reads a cube sampler instead;
// opacity, vibrance and colour controls take one each.
int opUniforms(const ColorOp& op) {
    switch (op.kind) {
    case ColorOpKind::toLinear:
    case ColorOpKind::toWorking:
    case ColorOpKind::chromaKey:
        return 0;
    case ColorOpKind::matrix:
    case ColorOpKind::finalColor:
        return 3;
    default:
        return 1;
    }
}

// A transform folds over its input, without reading it as a picture, when it samples nearest,
// moves only by whole pixels, or its input folds under resampling.
bool transformFolds(const ImageNode& transform) {
    return transform.sampling == Sampling::nearest || transform.transform.isIntegerTranslation() ||
           foldsUnderResampling(*transform.input);
}

// Videos, and pointwise steps (colour operations, crops) over pictures or videos: resampled
// through their pixel centres (evaluated at the four around each point and interpolated), they
// draw what sampling their own rendered picture draws, without that picture's pass.
bool resamplesThroughPixelCentres(const ImageNode& n) {
    if (n.kind == ImageNodeKind::video)
        return true;
    if (n.kind != ImageNodeKind::colorOps && n.kind != ImageNodeKind::crop)
        return false;
    // A chain of colour operations and crops qualifies only when it ends on a picture or a video.
    // For example, colour operations over a crop over pixels qualify; colour operations over a
    // blend do not.
    return isAlwaysPicture(*n.input) || resamplesThroughPixelCentres(*n.input);
}

// Where a layer may draw: the box its processing cut it to, where it has one, rather than where
// its picture of the moment lies, so that the parts of a pass (and their shaders) follow the
// layers and not their pictures, which stand-ins and letterboxed pictures fill differently.
Rect layerReach(const ImageNode& layer) {
    // Colour operations are looked through to the node beneath. A crop found there gives its
    // rectangle; anything else gives the layer's own extent.
    const ImageNode* n = &layer;
    while (n->kind == ImageNodeKind::colorOps)
        n = n->input.get();
    return n->kind == ImageNodeKind::crop ? n->rect : layer.extent;
}

// A GLSL reference to one vec4 of the uniform array: u(3) is "U[3]".
std::string u(int index) {
    return "U[" + std::to_string(index) + "]";
}

} // namespace

// emit never folds these three kinds; it always reads them through renderInput.
bool isAlwaysPicture(const ImageNode& node) {
    return node.kind == ImageNodeKind::pixels || node.kind == ImageNodeKind::blur ||
           node.kind == ImageNodeKind::intermediate;
}

// Descends until it reaches a picture (true), a blend or video (false), or a generator (true).
// Colour operations pass only if each of them commutes with resampling.
bool foldsUnderResampling(const ImageNode& n) {
    if (isAlwaysPicture(n))
        return true;
    switch (n.kind) {
    case ImageNodeKind::crop:
    case ImageNodeKind::clamp:
        return foldsUnderResampling(*n.input);
    case ImageNodeKind::transform:
        // A transform that reads its input as a picture shields it.
        return foldsUnderResampling(*n.input) || !transformFolds(n);
    case ImageNodeKind::colorOps:
        return std::all_of(n.ops.begin(), n.ops.end(),
                           [](const ColorOp& op) { return op.commutesWithResampling(); }) &&
               foldsUnderResampling(*n.input);
    case ImageNodeKind::blend:
    case ImageNodeKind::video:
        return false;
    default:
        return true; // generators
    }
}

// The header and the optional HALVES_TOWARD_ZERO define come first so that all code after them
// sees the define, and the libraries precede the functions that call them.
std::string GlPassSource::fragmentShader(bool es, bool halvesTowardZero) const {
    std::string s = glsl::header(es);
    if (halvesTowardZero)
        s += "#define HALVES_TOWARD_ZERO\n";
    s += glsl::prelude();
    if (usesBlends)
        s += glsl::blendLibrary();
    if (usesVideo)
        s += glsl::videoLibrary();
    // At least one vec4 is always declared, because GLSL has no zero-sized arrays. For example, 12
    // floats declare U[3].
    s += "uniform vec4 U[" + std::to_string(std::max<std::size_t>(1, uniforms.size() / 4)) + "];\n";
    for (std::size_t i = 0; i < textures.size(); ++i)
        s += std::string(textures[i].integer ? "uniform highp usampler2D T" : "uniform sampler2D T") +
             std::to_string(i) + ";\n";
    if (usesKey[0])
        s += "uniform sampler3D KG;\n";
    if (usesKey[1])
        s += "uniform sampler3D KB;\n";
    // main evaluates the root at the fragment's window position shifted by origin, so a target
    // whose pixel (0, 0) is not image (0, 0) still reads the right place.
    s += "uniform vec2 origin;\n";
    s += functions;
    s += "void main() { fragColor = " + rootFunction + "(gl_FragCoord.xy + origin); }\n";
    return s;
}

// All per-pass state is reset first, so one builder can serve many builds. The memo table holds
// node pointers and is valid only within a single build. The root is sampled linearly over the
// region.
GlPassSource GlPassBuilder::build(const ImageNode& root, const Rect& region,
                                  std::vector<const ImageNode*> omitted) {
    pass_ = {};
    emitted_.clear();
    omitted_ = std::move(omitted);
    functionCount_ = 0;
    pass_.rootFunction = emit(root, region, Sampling::linear);
    return std::move(pass_);
}

// Appends four floats and answers the index of the new vector: with 8 floats already present, it
// becomes U[2].
int GlPassBuilder::uniform(float x, float y, float z, float w) {
    int index = int(pass_.uniforms.size() / 4);
    pass_.uniforms.insert(pass_.uniforms.end(), {x, y, z, w});
    return index;
}

int GlPassBuilder::uniform3x3(const std::array<float, 9>& m) {
    int first = uniform(m[0], m[1], m[2]);
    uniform(m[3], m[4], m[5]);
    uniform(m[6], m[7], m[8]);
    return first;
}

// Stored as (minX, minY, maxX, maxY), the layout that the emitted code passes to inRect.
int GlPassBuilder::rectUniform(const Rect& r) {
    return uniform(gpuCoordinate(r.minX()), gpuCoordinate(r.minY()), gpuCoordinate(r.maxX()),
                   gpuCoordinate(r.maxY()));
}

// Estimates, in texture units and vec4 uniforms, what emitting n would add, following what emit
// appends for each kind. For example, a crop over a constant costs {0, 1} + {0, 1} = {0, 2}.
GlPassBuilder::Cost GlPassBuilder::cost(const ImageNode& n) const {
    if (isAlwaysPicture(n))
        return pictureCost();
    if (n.kind == ImageNodeKind::video)
        return videoCost(n);
    auto plus = [](Cost a, Cost b) { return Cost{a.textures + b.textures, a.uniforms + b.uniforms}; };
    switch (n.kind) {
    case ImageNodeKind::constant:
        return {0, 1};
    case ImageNodeKind::checkerboard:
    case ImageNodeKind::stripes:
        return {0, 3};
    case ImageNodeKind::crop:
    case ImageNodeKind::clamp:
        return plus({0, 1}, cost(*n.input));
    case ImageNodeKind::transform:
        if (transformFolds(n))
            return plus({0, 3}, cost(*n.input));
        // A transform that cannot fold costs its three matrix rows plus a picture of its input.
        // When the input resamples through pixel centres, the cost is instead the input itself
        // plus one lattice rectangle, which is what emitPixelCentreResampling adds.
        return plus({0, 3},
                    resamplesThroughPixelCentres(*n.input) ? plus({0, 1}, cost(*n.input)) : pictureCost());
    case ImageNodeKind::colorOps: {
        Cost c = cost(*n.input);
        for (const ColorOp& op : n.ops)
            c.uniforms += opUniforms(op);
        return c;
    }
    case ImageNodeKind::blend:
        return plus({0, 1}, plus(cost(*n.input), cost(*n.background)));
    default:
        return pictureCost();
    }
}

// True when the textures and vec4 uniforms already in this pass, plus extra, stay within the
// limits.
bool GlPassBuilder::fits(const Cost& extra) const {
    return int(pass_.textures.size()) + extra.textures <= limits_.textures &&
           int(pass_.uniforms.size() / 4) + extra.uniforms <= limits_.uniforms;
}

std::string GlPassBuilder::emit(const ImageNode& n, const Rect& roiIn, Sampling sampling, bool asPicture) {
    // The region is clipped to the node's extent before the memo lookup, so two requests that
    // differ only outside the extent share one function.
    Rect roi = roiIn.intersection(n.extent);
    asPicture = asPicture || isAlwaysPicture(n);
    for (const Emitted& e : emitted_)
        if (e.node == &n && e.sampling == sampling && e.roi == roi && e.picture == asPicture)
            return e.name;

    std::string name;
    // An empty region yields the shared fNone, which returns transparent; it is defined once per
    // pass.
    if (roi.isEmpty()) {
        name = "fNone";
        if (pass_.functions.find("vec4 fNone(") == std::string::npos)
            pass_.functions += "vec4 fNone(vec2 p) { return vec4(0.0); }\n";
    } else if (asPicture) {
        name = emitPicture(n, roi, sampling);
    } else if (n.kind == ImageNodeKind::video) {
        name = emitVideo(n);
    } else {
        name = newFunctionName();
        std::string body;
        switch (n.kind) {
        case ImageNodeKind::constant: {
            auto c = premultiplied(n.color0);
            body = "return " + u(uniform(c[0], c[1], c[2], c[3])) + ";";
            break;
        }
        case ImageNodeKind::checkerboard:
        case ImageNodeKind::stripes: {
            // The cell width is stored as its reciprocal, and the cell index is floor((p − centre)
            // / width). Example: width 10, centre 0, p = (15, 3) gives cell (1, 0); its sum
            // (checkerboard) or its x (stripes) is odd, so it draws colour1.
            int g = uniform(float(n.centre.x), float(n.centre.y), float(1 / n.width));
            auto c0 = premultiplied(n.color0), c1 = premultiplied(n.color1);
            int a = uniform(c0[0], c0[1], c0[2], c0[3]);
            uniform(c1[0], c1[1], c1[2], c1[3]);
            std::string cell = n.kind == ImageNodeKind::checkerboard ? "q.x + q.y" : "q.x";
            body = "vec2 q = floor((p - " + u(g) + ".xy) * " + u(g) + ".z); return mod(" + cell +
                   ", 2.0) < 0.5 ? " + u(a) + " : " + u(a + 1) + ";";
            break;
        }
        case ImageNodeKind::crop: {
            // The input is asked only for the part inside the crop, so a crop can shrink the
            // region its input renders.
            std::string c = emit(*n.input, roi.intersection(n.rect), sampling);
            body = "return inRect(p, " + u(rectUniform(n.rect)) + ") ? " + c + "(p) : vec4(0.0);";
            break;
        }
        case ImageNodeKind::clamp: {
            const Rect& r = n.rect;
            // The part of the rectangle whose edge pixels the clamped region reads.
            double x0 = std::clamp(roi.minX(), r.minX(), r.maxX() - 1),
                   x1 = std::clamp(roi.maxX(), r.minX() + 1, r.maxX());
            double y0 = std::clamp(roi.minY(), r.minY(), r.maxY() - 1),
                   y1 = std::clamp(roi.maxY(), r.minY() + 1, r.maxY());
            std::string c = emit(*n.input, Rect::fromEdges(x0, y0, x1, y1), sampling);
            // Points are clamped to the outer pixel centres, so a point outside the rectangle
            // reads the centre of its nearest edge pixel.
            int k = uniform(float(r.minX() + 0.5), float(r.minY() + 0.5), float(r.maxX() - 0.5),
                            float(r.maxY() - 0.5));
            body = "return " + c + "(clamp(p, " + u(k) + ".xy, " + u(k) + ".zw));";
            break;
        }
        case ImageNodeKind::transform:
            body = emitTransform(n, roi);
            break;
        case ImageNodeKind::colorOps:
            body = emitColorOps(n, roi, sampling);
            break;
        case ImageNodeKind::blend:
            body = emitBlend(n, roi, sampling);
            break;
        default:
            break;
        }
        pass_.functions += "vec4 " + name + "(vec2 p) { " + body + " }\n";
    }
    // Recorded only after the inputs are emitted, so a recursive call never finds this node
    // half-built. Nodes are matched by address, not by contents.
    emitted_.push_back({&n, sampling, roi, asPicture, name});
    return name;
}

std::string GlPassBuilder::emitPicture(const ImageNode& n, const Rect& roi, Sampling sampling) {
    auto picture = renderInput_(n, roi);
    if (!picture || picture->region.isEmpty())
        return addFunction("return vec4(0.0);");
    const Rect& r = picture->region;
    std::string t = "T" + std::to_string(textureUnit(*picture));
    int bounds = rectUniform(r);
    // uv = p × xy + zw. Example: a region at x 10 with width 100 maps p.x 60 to uv.x 0.5. A
    // flipped picture negates y and measures from the region's top, so p.y at the top edge maps to
    // uv.y 0.
    int map = picture->flipped ? uniform(float(1 / r.width), float(-1 / r.height), float(-r.x / r.width),
                                         float((r.y + r.height) / r.height))
                               : uniform(float(1 / r.width), float(1 / r.height), float(-r.x / r.width),
                                         float(-r.y / r.height));
    std::string body = "if (!inRect(p, " + u(bounds) + ")) return vec4(0.0); vec2 uv = p * " + u(map) +
                       ".xy + " + u(map) + ".zw; ";
    if (sampling == Sampling::nearest)
        body += "vec2 size = vec2(textureSize(" + t + ", 0)); vec4 c = texelFetch(" + t +
                ", ivec2(clamp(floor(uv * size), vec2(0.0), size - 1.0)), 0); ";
    else
        // Sampling at (all but) a texel centre fetches the texel itself: aligned pictures pass
        // through exactly, without the filter's rounding.
        body += "vec2 size = vec2(textureSize(" + t +
                ", 0)); vec2 t = uv * size - 0.5; vec2 r = round(t); vec4 c = "
                "all(lessThan(abs(t - r), vec2(1.0 / 512.0))) ? texelFetch(" +
                t + ", ivec2(clamp(r, vec2(0.0), size - 1.0)), 0) : texture(" + t + ", uv); ";
    // Straight-alpha pictures are premultiplied as they are read, keeping every function's output
    // premultiplied.
    body += picture->straightAlpha ? "return vec4(c.rgb * c.a, c.a);" : "return c;";
    return addFunction(body);
}

std::string GlPassBuilder::addFunction(const std::string& body) {
    std::string name = newFunctionName();
    pass_.functions += "vec4 " + name + "(vec2 p) { " + body + " }\n";
    return name;
}

int GlPassBuilder::textureUnit(const GlSampledTexture& texture) {
    pass_.textures.push_back(texture);
    return int(pass_.textures.size() - 1);
}

// Binds each plane to a new unit as an integer, top-down texture over the node's extent. Together
// with the bounds, it pushes six vectors, matching videoCost: three matrix rows (the first
// carrying the alpha scale in w), then scale, then offset. rgb hands these to videoToRgb in that
// order.
std::optional<GlPassBuilder::VideoBinding> GlPassBuilder::bindVideo(const ImageNode& n) {
    const std::vector<GlTarget> planes = uploadVideo_(n);
    // With no planes, callers emit a transparent function, and usesVideo stays false.
    if (planes.empty())
        return std::nullopt;
    pass_.usesVideo = true;
    VideoBinding binding;
    for (const GlTarget& plane : planes)
        binding.planes.push_back("T" + std::to_string(textureUnit({plane.texture, n.extent, true, false, true,
                                                                   textureForm(plane)})));
    const av::VideoPicture& picture = *n.video;
    const VideoConversion conversion = videoConversion(picture.format, picture.matrix, picture.fullRange);
    const auto& m = conversion.matrix;
    binding.bounds = rectUniform(n.extent);
    int k = uniform(m[0], m[1], m[2], conversion.alphaScale);
    uniform(m[3], m[4], m[5]);
    uniform(m[6], m[7], m[8]);
    uniform(conversion.scale[0], conversion.scale[1], conversion.scale[2]);
    uniform(conversion.offset[0], conversion.offset[1], conversion.offset[2]);
    binding.rgb = "videoToRgb(codes, " + u(k) + ", " + u(k + 1) + ", " + u(k + 2) + ", " + u(k + 3) +
                  ".xyz, " + u(k + 4) + ".xyz)";
    binding.alphaScale = u(k) + ".w";
    return binding;
}

std::string GlPassBuilder::emitVideo(const ImageNode& n) {
    const std::optional<VideoBinding> v = bindVideo(n);
    if (!v)
        return addFunction("return vec4(0.0);");
    const av::PlaneFormat& format = n.video->format;
    // The texel under p: the picture's rows are stored from the top.
    std::string body =
        "if (!inRect(p, " + u(v->bounds) + ")) return vec4(0.0); ivec2 t = " + videoTexel(*v, "p") + "; ";
    // Packed RGB reads one texel and picks its channels by the format's offsets; for example,
    // offsets (2, 1, 0, 3) read v.bgr with alpha from v.a. A negative alpha offset means the video
    // is opaque.
    if (format.layout == av::PlaneLayout::packedRgb) {
        const char* components = "rgba";
        const auto& c = format.channelOffsets;
        body += "uvec4 v = texelFetch(" + v->planes[0] + ", t, 0); vec3 codes = vec3(v." + components[c[0]] +
                components[c[1]] + components[c[2]] + "); float a = " +
                (c[3] >= 0 ? std::string("float(v.") + components[c[3]] + ") * " + v->alphaScale : "1.0") +
                "; return vec4(" + v->rgb + " * a, a);";
    } else {
        // Planar layouts read luma from plane 0 and alpha, where present, from plane 3. Chroma
        // with no shift is read at the luma texel; subsampled chroma goes through videoChroma with
        // its shifts and siting.
        const std::string alpha = format.alphaPlane
                                      ? "videoSample(" + v->planes[3] + ", t, " +
                                            std::to_string(format.sampleShift) + ") * " + v->alphaScale
                                      : "1.0";
        body += "vec3 codes = vec3(videoSample(" + v->planes[0] + ", t, " +
                std::to_string(format.sampleShift) + "), " +
                (format.chromaShiftX == 0 && format.chromaShiftY == 0
                     ? "videoChromaSample(" + chromaArguments(*v, format) + ")"
                     : "videoChroma(" + chromaArguments(*v, format, true) + ")") +
                "); float a = " + alpha + "; return vec4(" + v->rgb + " * a, a);";
    }
    return addFunction(body);
}

std::string GlPassBuilder::videoTexel(const VideoBinding& v, const std::string& p) {
    // Rows are counted down from the bounds' maxY (w): with maxY 1080, p.y 1079.5 gives row 0. The
    // result is clamped into plane 0's size.
    return "clamp(ivec2(floor(vec2(" + p + ".x, " + u(v.bounds) + ".w - " + p +
           ".y))), ivec2(0), textureSize(" + v.planes[0] + ", 0) - 1)";
}

std::string GlPassBuilder::chromaArguments(const VideoBinding& v, const av::PlaneFormat& format,
                                           bool withShift, const std::string& texel) {
    // Semi-planar video interleaves both chroma components in plane 1, so that plane is passed
    // twice with the flag true; otherwise planes 1 and 2 are passed.
    const bool interleaved = format.layout == av::PlaneLayout::yuvSemiPlanar;
    std::string s = v.planes[1] + ", " + (interleaved ? v.planes[1] : v.planes[2]) + ", " +
                    (interleaved ? "true" : "false") + ", " + texel + ", ";
    if (withShift)
        s += "ivec2(" + std::to_string(format.chromaShiftX) + ", " + std::to_string(format.chromaShiftY) +
             "), vec2(" + std::to_string(format.chromaSiting(0)) + ", " +
             std::to_string(format.chromaSiting(1)) + "), ";
    return s + std::to_string(format.sampleShift);
}

std::string GlPassBuilder::emitTransform(const ImageNode& n, const Rect& roi) {
    // The transform must be invertible, because the inverse is dereferenced without a check. It
    // maps output points back into the input.
    Transform2D inverse = *n.transform.inverted();
    Rect childRoi = inverse.mapBounds(roi);
    // The output region is mapped back and grown by one pixel to cover the bilinear neighbours; an
    // unbounded result falls back to the input's whole extent.
    childRoi = childRoi.isInfinite() ? n.input->extent : childRoi.insetBy(-1, -1);
    // The pixels a picture of the input would hold.
    Rect lattice = childRoi.intersection(n.input->extent).integralOut();
    // When the transform cannot fold and its input is pointwise over a picture or a video, the
    // input is evaluated at the lattice's pixel centres and mixed here, with no picture of its
    // own. Otherwise the input is folded, or read as a picture if the transform cannot fold.
    std::string c = !transformFolds(n) && resamplesThroughPixelCentres(*n.input) && !lattice.isEmpty() &&
                            !lattice.isInfinite()
                        ? emitPixelCentreResampling(*n.input, lattice)
                        : emit(*n.input, childRoi, n.sampling, !transformFolds(n));
    const auto& m = inverse.matrix();
    // The third row is stored even for affine maps, as (0, 0, 1), so the pass always uses the
    // three vectors that cost counts.
    int a = uniform(float(m[0]), float(m[1]), float(m[2]));
    uniform(float(m[3]), float(m[4]), float(m[5]));
    std::string x = "dot(" + u(a) + ".xyz, vec3(p, 1.0))", y = "dot(" + u(a + 1) + ".xyz, vec3(p, 1.0))";
    if (inverse.isAffine()) {
        uniform(0, 0, 1);
        return "return " + c + "(vec2(" + x + ", " + y + "));";
    }
    uniform(float(m[6]), float(m[7]), float(m[8]));
    // Projective points with w ≤ 0 come from behind the projection and are transparent.
    return "vec3 q = vec3(" + x + ", " + y + ", dot(" + u(a + 2) +
           ".xyz, vec3(p, 1.0))); if (q.z <= 0.0) return vec4(0.0); return " + c + "(q.xy / q.z);";
}

namespace {

// The start of a function resampling between the pixel centres of the rectangle r (a uniform): as
// a bilinear fetch of its picture clamped to the edge pixels does, transparent outside it. Leaves
// the corners a and b and the fractions f towards b.
std::string latticeCorners(const std::string& r) {
    // Example: r minX 10 and p.x 12.3 give t 1.8, i 1, f 0.8, a.x 11.5 and b.x 12.5: the centres
    // of pixels 11 and 12. At an edge, the clamp to last makes both corners read the edge pixel.
    return "if (!inRect(p, " + r + ")) return vec4(0.0); vec2 t = p - " + r +
           ".xy - 0.5; vec2 i = floor(t); vec2 f = t - i; vec2 last = " + r + ".zw - " + r +
           ".xy - 1.0; vec2 a = " + r + ".xy + clamp(i, vec2(0.0), last) + 0.5; vec2 b = " + r +
           ".xy + clamp(i + 1.0, vec2(0.0), last) + 0.5; ";
}

} // namespace

std::string GlPassBuilder::emitPixelCentreResampling(const ImageNode& input, const Rect& lattice) {
    // Opaque subsampled video mixes its codes before converting them; with alpha the converted
    // pixels are mixed, premultiplied, as any picture's.
    const bool subsampledVideo =
        input.kind == ImageNodeKind::video && input.video->format.layout != av::PlaneLayout::packedRgb &&
        !input.video->format.alphaPlane &&
        (input.video->format.chromaShiftX > 0 || input.video->format.chromaShiftY > 0);
    if (subsampledVideo)
        return emitVideoBetweenPixelCentres(input, lattice);
    // All four corners fall on lattice pixel centres, and memoisation makes them one input
    // function called four times.
    std::string h = emit(input, lattice, Sampling::linear);
    return addFunction(latticeCorners(u(rectUniform(lattice))) + "return mix(mix(" + h + "(a), " + h +
                       "(vec2(b.x, a.y)), f.x), mix(" + h + "(vec2(a.x, b.y)), " + h + "(b), f.x), f.y);");
}

std::string GlPassBuilder::emitVideoBetweenPixelCentres(const ImageNode& n, const Rect& lattice) {
    const std::optional<VideoBinding> v = bindVideo(n);
    if (!v)
        return addFunction("return vec4(0.0);");
    // The conversion is affine and the alpha 1: converting the mixed codes once gives the mix of
    // the four converted pixels.
    const av::PlaneFormat& format = n.video->format;
    return addFunction(
        latticeCorners(u(rectUniform(lattice))) + "vec3 codes = videoCodesBetween(" + v->planes[0] + ", " +
        chromaArguments(*v, format, true, videoTexel(*v, "a") + ", " + videoTexel(*v, "b") + ", f") +
        "); return vec4(" + v->rgb + ", 1.0);");
}

// Works in straight colour: c is divided by alpha, each operation changes c or a, and the result
// is premultiplied again at the end.
std::string GlPassBuilder::emitColorOps(const ImageNode& n, const Rect& roi, Sampling sampling) {
    std::string c = emit(*n.input, roi, sampling);
    // Every operation keeps a transparent pixel transparent: where a layer does not reach, its
    // colour steps are skipped.
    std::string body = "vec4 s = " + c +
                       "(p); if (s.a == 0.0) return vec4(0.0); float a = s.a; vec3 c = a > 0.0 ? s.rgb / a : "
                       "vec3(0.0); ";
    for (const ColorOp& op : n.ops) {
        const auto& k = op.params;
        switch (op.kind) {
        case ColorOpKind::toLinear:
            body += "c = toLinear(c); ";
            break;
        case ColorOpKind::toWorking:
            body += "c = toWorking(c); ";
            break;
        case ColorOpKind::opacity:
            // Only alpha is scaled; the final multiply by a applies it to the colour as well.
            body += "a *= " + u(uniform(k[0])) + ".x; ";
            break;
        case ColorOpKind::chromaKey: {
            // Green keys read the KG cube and every other key colour reads KB. usesKey makes
            // fragmentShader declare only the cubes that are read.
            bool green = op.keyColor() == KeyColor::green;
            pass_.usesKey[green ? 0 : 1] = true;
            // Texel centres of the 64-entry cube; the entries are premultiplied.
            body +=
                std::string("{ vec4 k = texture(") + (green ? "KG" : "KB") +
                ", clamp(c, 0.0, 1.0) * (63.0 / 64.0) + 0.5 / 64.0); a *= k.a; c = k.a > 0.0 ? k.rgb / k.a : "
                "vec3(0.0); } ";
            break;
        }
        case ColorOpKind::matrix: {
            int m = uniform3x3(k);
            body += "c = vec3(dot(" + u(m) + ".xyz, c), dot(" + u(m + 1) + ".xyz, c), dot(" + u(m + 2) +
                    ".xyz, c)); ";
            break;
        }
        case ColorOpKind::vibrance:
            body += "c = vibrance(c, " + u(uniform(k[0])) + ".x); ";
            break;
        case ColorOpKind::colorControls:
            body += "c = colorControls(c, " + u(uniform(k[0], k[1], k[2])) + ".xyz); ";
            break;
        case ColorOpKind::finalColor: {
            int f = uniform3x3(k);
            body += "c = finalColor(c, " + u(f) + ".xyz, " + u(f + 1) + ".xyz, " + u(f + 2) + ".xyz); ";
            break;
        }
        }
    }
    return body + "return vec4(c * a, a);";
}

std::string GlPassBuilder::emitBlend(const ImageNode& n, const Rect& roi, Sampling sampling) {
    // sourceIn blends use a fixed function, and other modes come from the library. An unknown mode
    // gets no function and is logged once per process.
    const std::optional<std::string> function =
        n.sourceIn ? std::optional<std::string>("blend_sourceIn") : glsl::blendFunction(n.blend);
    if (!function) {
        static std::atomic<bool> logged = false;
        if (!logged.exchange(true))
            logTopic(Topic::playback, "unknown blend mode", int(n.blend), "refused; the layer is not drawn");
    }
    // Refused, or left out where it does not reach: what lies beneath shows as if the layer were
    // not there.
    if (!function || std::find(omitted_.begin(), omitted_.end(), &n) != omitted_.end())
        return "return " + emit(*n.background, roi, sampling) + "(p);";
    // If the foreground and background together do not fit, one side becomes a picture. That side
    // is the background when it is at least as large, or when the foreground fits beside a
    // background picture (descend); otherwise it is the foreground. Example: with an empty pass of
    // 12 textures, a foreground of 2 and a background of 11 do not fit, but 2 + 1 do, so the
    // background becomes a picture.
    Cost foreground = cost(*n.input), background = cost(*n.background);
    const Cost picture = pictureCost();
    bool pictureForeground = false, pictureBackground = false;
    bool descend = false;
    // The blend's own uniform: whether its foreground shows.
    const int own = 1;
    if (!fits({foreground.textures + background.textures, foreground.uniforms + background.uniforms + own})) {
        // A stack of layers fills this pass from the top down: the foreground folds here, and so
        // does as much of the stack beneath as fits; the rest becomes one picture (of as many
        // layers as its own pass can hold).
        descend =
            fits({foreground.textures + picture.textures, foreground.uniforms + picture.uniforms + own});
        bool backgroundLarger =
            background.textures > foreground.textures ||
            (background.textures == foreground.textures && background.uniforms >= foreground.uniforms);
        (backgroundLarger || descend ? pictureBackground : pictureForeground) = true;
    }
    // Where the layer's box reaches and its picture does not (a letterboxed picture's bands), the
    // picture is read as where it does: its stand-in, which fills the box, is read there alike.
    const bool missed = roi.intersection(n.input->extent).isEmpty() &&
                        !roi.intersection(layerReach(*n.input)).isEmpty() && !n.input->extent.isEmpty();
    std::string s = emit(*n.input, missed ? n.input->extent : roi, sampling, pictureForeground);
    // When descending into a stack of plain blends, the background folds only if its own
    // foreground, a picture of what lies beneath it, and both blends' uniforms still fit;
    // otherwise it becomes one picture. If it folds, its own emitBlend repeats this choice one
    // layer down.
    if (descend && n.background->kind == ImageNodeKind::blend && !n.background->sourceIn) {
        Cost next = cost(*n.background->input);
        pictureBackground =
            !fits({next.textures + picture.textures, next.uniforms + picture.uniforms + 2 * own});
    }
    std::string b = emit(*n.background, roi, sampling, pictureBackground);
    pass_.split = pass_.split || pictureForeground || pictureBackground;
    // Only folded, non-sourceIn layers are listed, each with the whole pixels of its box inside
    // roi. These are the blends that a later build may pass as omitted.
    if (!pictureForeground && !n.sourceIn)
        pass_.layers.push_back({&n, layerReach(*n.input).intersection(roi).integralOut()});
    pass_.usesBlends = true;
    ++pass_.blends;
    // Shown or hidden, the foreground is read alike: a layer losing its picture changes a uniform,
    // not the shader (a transparent foreground leaves the background as it is).
    const std::string shown = u(uniform(n.foregroundHidden ? 0 : 1)) + ".x > 0.0";
    // Each operand and the result pass through asHalf, so a folded blend computes on the same
    // values that RGBA16F pictures would hold between passes.
    return "return asHalf(" + *function + "(asHalf(" + shown + " ? " + s + "(p) : vec4(0.0)), asHalf(" + b +
           "(p))));";
}

} // namespace tandrel
