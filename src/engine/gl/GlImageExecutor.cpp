/*
 * Renders image recipes with OpenGL or OpenGL ES, either into a caller's framebuffer or into a
 * pooled target read back as floats. Each render or read runs between begin() and end(): begin
 * starts a new generation and resets the statistics, runPass builds a fragment shader through
 * GlPassBuilder, and the builder calls back into evaluate and uploadVideo for the pictures it
 * reads. Those pictures are pooled targets kept by node hash, and end drops the ones left unused
 * for too many generations or over the byte budget. Programs are compiled once per fragment source
 * and kept. Blurs run as separable gaussian passes over a halving pyramid, or as a disc read from
 * row prefix sums when float targets can be rendered to.
 */
#include "engine/gl/GlImageExecutor.h"

#include "engine/ChromaKeyCube.h"
#include "engine/av/MediaDecoder.h"
#include "engine/gl/GlPassBuilder.h"
#include "engine/gl/GlPassParts.h"
#include "engine/gl/GlProgram.h"
#include "engine/gl/GlShaderLibrary.h"
#include "engine/gl/GlTexturePool.h"
#include "engine/gl/GlVideoPlanes.h"
#include "model/foundation/Topic.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

namespace tandrel {

namespace {

// Pictures and targets unused for this many renders are let go (a few, so that outputs sharing
// the executor keep each other's pictures, but frames of a video do not pile up).
constexpr std::uint64_t retainedRenders = 3;
// Kept pictures beyond this many bytes go, oldest first.
constexpr double cacheBudgetBytes = 512.0 * 1024 * 1024;
// Image-space coordinates beyond ±limit are never rendered.
constexpr double coordinateLimit = 1 << 20;
// The gaussian kernel's taps are uniform vectors: 64 taps reach 3σ for σ up to 42 pixels.
constexpr int maxGaussianTaps = 64;
// Wider gaussians run on pictures halved (each time a mean of four pixels) until σ is at most
// this, then are scaled back: the result is the same to the eye at a small part of the cost.
constexpr double pyramidSigma = 8;
// At most four halvings, so σ is divided by 16 at most: σ = 200 stops at 12.5, still above
// pyramidSigma.
constexpr int maxPyramidLevels = 4;
// The disc reads every pixel within its radius: larger radii are held here (the layer blur asks
// for 32 at most).
constexpr double maxDiscRadius = 64;

// Returns one vec4 per tap: an offset in x, then its weight, then two zeros. The centre tap comes
// first, then one tap for each pair (1,2), (3,4)… The weights sum to 1 when every tap but the
// centre is counted on both sides, as total does. w has two spare zeros, so an odd reach pairs its
// last weight with 0 and keeps its offset. For example, reach 126 gives 1 + 63 = 64 taps, which is
// maxGaussianTaps.
std::vector<float> gaussianTaps(double sigma, int reach) {
    std::vector<double> w(std::size_t(reach) + 2, 0.0);
    double total = 0;
    for (int i = 0; i <= reach; ++i) {
        w[std::size_t(i)] = std::exp(-double(i) * i / (2 * sigma * sigma));
        total += i == 0 ? w[0] : 2 * w[std::size_t(i)];
    }
    // Neighbouring taps share one bilinear fetch at their weighted position.
    std::vector<float> taps{0, float(w[0] / total), 0, 0};
    for (int i = 1; i <= reach; i += 2) {
        double a = w[std::size_t(i)], b = w[std::size_t(i) + 1];
        taps.insert(taps.end(), {float((i * a + (i + 1) * b) / (a + b)), float((a + b) / total), 0, 0});
    }
    return taps;
}

// 3D textures (the key cubes) also need their third wrap axis set.
void setSampling(GLenum target, GLint filter, GLint wrap) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    if (target == GL_TEXTURE_3D)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
}

// uv = p × xy + zw for a picture's texture.
std::array<float, 4> mapping(const GlSampledTexture& t) {
    // u = (x − r.x) / r.width. For example, with r.x = 10 and r.width = 100, x = 60 maps to u =
    // 0.5. When flipped, v = (maxY − y) / height, so the top row maps to 1 and the bottom edge to
    // 0.
    const Rect& r = t.region;
    if (t.flipped)
        return {float(1 / r.width), float(-1 / r.height), float(-r.x / r.width), float(r.maxY() / r.height)};
    return {float(1 / r.width), float(1 / r.height), float(-r.x / r.width), float(-r.y / r.height)};
}

} // namespace

// Holds all GL state for one executor. The constructor probes the current context, so it and every
// method expect that context to be current.
class GlImageExecutor::Impl {
public:
    Impl();
    ~Impl();

    void render(const ImageRecipe& image, const Rect& region, const RenderDestination& destination);
    std::vector<float> readPixels(const ImageRecipe& image, const Rect& region);
    void purge();

    // Reset by each begin(), so between renders it holds the counts of the last one.
    RenderStatistics statistics;

private:
    // A kept picture: `picture` says which image-space region the pixels cover, `target` is the
    // pooled storage given back on release, and lastUsed is the generation that last read it.
    struct Entry {
        GlSampledTexture picture;
        GlTarget target;
        std::uint64_t lastUsed;
    };
    // The uploaded planes of one video picture, released plane by plane.
    struct VideoEntry {
        GlVideoPlanes planes;
        std::uint64_t lastUsed;
    };

    void begin();
    void end();
    Rect bounded(const Rect& r);
    std::optional<GlSampledTexture> evaluate(const ImageNode& node, const Rect& roi);
    std::optional<GlSampledTexture> upload(const ImageNode& node);
    std::vector<GlTarget> uploadVideo(const ImageNode& node);
    void runPass(const ImageNode& root, const Rect& region, GLuint framebuffer);
    // Draws `pass` into the region's target: whole, or over `cells` only.
    void draw(const GlPassSource& pass, const Rect& region, GLuint framebuffer,
              const std::vector<Rect>* cells);
    void renderBlur(const ImageNode& node, const Rect& region, const GlTarget& target);
    void renderGaussian(double sigma, const GlSampledTexture& source, const Rect& region,
                        const GlTarget& target);
    void renderDisc(double radius, const GlSampledTexture& source, const Rect& region,
                    const GlTarget& target);
    // The running sums along the rows of `sums`, in one of the two targets (returned).
    GlTarget& rowPrefixSums(const GlSampledTexture& source, const Rect& sums, GlTarget (&targets)[2]);
    // A blur or resampling pass reading one picture (transparent outside it).
    void samplingPass(GlProgram& program, const GlSampledTexture& source, const Rect& region,
                      GLuint framebuffer, const std::vector<float>& taps, const float* direction,
                      float factor = 1);
    void bindTarget(GLuint framebuffer, const Rect& region);
    GlProgram& program(const std::string& fragmentBody);
    // Counts a draw with `program` over textures of `forms` never drawn with it before
    // (newTextureForms): software GL builds a variant of the shader for each.
    void noteForms(const GlProgram& program, std::vector<unsigned> forms);
    // Whether this GL rounds a colour written to a half-float picture toward zero (Mesa's software
    // renderer does) rather than to the nearest: a folded blend rounds as the pictures do.
    bool halvesRoundTowardZero();
    GLuint keyCube(KeyColor key);
    void release(const Entry& entry);
    void release(const VideoEntry& entry);

    // es_ picks the shader header and the fragment shader variant. borderClamp_ says whether
    // GL_CLAMP_TO_BORDER may be used.
    bool es_ = true;
    bool borderClamp_ = false;
    bool floatTargets_ = false; // 32-bit float pictures can be rendered to
    bool halvesTowardZero_ = false;
    // Whether the render before the current one compiled a program. This steers how fast runPass
    // moves to part shaders.
    bool builtInLastRender_ = false;
    // Replaced in the constructor by GL_MAX_TEXTURE_SIZE.
    int maxTextureSize_ = 4096;
    GlPassLimits passLimits_;
    GLuint vertexArray_ = 0;
    // Keyed by the fragment shader text as asked for, before any header is prepended.
    std::unordered_map<std::string, std::unique_ptr<GlProgram>> programs_;
    // Each program's texture forms drawn with (newTextureForms).
    std::set<std::pair<const GlProgram*, std::vector<unsigned>>> drawnForms_;
    // A multimap: the same node may be kept several times, once for each differing region it was
    // rendered over.
    std::unordered_multimap<std::uint64_t, Entry> cache_;
    // The planes of video pictures, by their nodes' hashes.
    std::unordered_map<std::uint64_t, VideoEntry> videos_;
    GlTexturePool pool_;
    // Indexed by KeyColor and created on first use.
    GLuint keyCubes_[2] = {0, 0};
    // Raised once per render. Entries and pooled targets are aged against it.
    std::uint64_t generation_ = 0;
    bool warnedSize_ = false;
    bool warnedRadius_ = false;
};

// Probes the context once: version, border clamp, float targets, texture size and pass limits.
GlImageExecutor::Impl::Impl() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    es_ = version && std::strncmp(version, "OpenGL ES", 9) == 0;
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Desktop GL and ES 3.2 and above have GL_CLAMP_TO_BORDER.
    borderClamp_ = !es_ || major > 3 || (major == 3 && minor >= 2);
    floatTargets_ = !es_;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    // The loop stops as soon as the extension is found or float targets are already known.
    for (GLint i = 0; i < extensions && !floatTargets_; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        floatTargets_ = name && std::strcmp(name, "GL_EXT_color_buffer_float") == 0;
    }
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    // Makes the decoder keep its pictures within what a texture can hold.
    av::setLargestPictureSide(maxTextureSize_);
    // A pass holds as many pictures as the GL samples at once, besides the two key cubes, and
    // as many uniform vectors as it offers, besides the origin.
    GLint units = 0, vectors = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &vectors);
    // With too few units or vectors, passLimits_ keeps its defaults.
    if (units > 2)
        passLimits_.textures = units - 2;
    if (vectors > 8)
        passLimits_.uniforms = vectors - 8;
    glGenVertexArrays(1, &vertexArray_);
    // Must come after the vertex array exists, since the probe binds it. Its program counts toward
    // programsBuilt, so the first begin() sees a build in the "last render".
    halvesTowardZero_ = halvesRoundTowardZero();
}

bool GlImageExecutor::Impl::halvesRoundTowardZero() {
    // 1 + 3 * 2^-12 lies three quarters of the way from 1 to the next half float, 1 + 2^-10:
    // written toward zero it becomes 1, to the nearest 1 + 2^-10.
    GLint framebuffer = 0, viewport[4] = {};
    // The probe saves the framebuffer, viewport and blend state and restores them afterwards, so
    // the caller's state is left as found.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const bool blending = glIsEnabled(GL_BLEND);
    GlTarget target = pool_.acquire(1, 1);
    GlProgram& p = program("void main() { fragColor = vec4(1.000732421875); }\n");
    bindTarget(target.framebuffer, Rect{0, 0, 1, 1});
    glDisable(GL_BLEND);
    glBindVertexArray(vertexArray_);
    glUseProgram(p.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    float written[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, written);
    // Destroyed rather than released, so the 1×1 target never enters the pool.
    GlTexturePool::destroy(target);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (blending)
        glEnable(GL_BLEND);
    return written[0] == 1.0f;
}

// purge() hands every target back to the pool and then empties the pool. The programs go before
// the vertex array.
GlImageExecutor::Impl::~Impl() {
    purge();
    programs_.clear();
    drawnForms_.clear();
    glDeleteVertexArrays(1, &vertexArray_);
    for (GLuint cube : keyCubes_)
        if (cube)
            glDeleteTextures(1, &cube);
}

// Every pass draws one triangle straight into its target, so blending, depth, scissor and culling
// are switched off at the start of each render.
void GlImageExecutor::Impl::begin() {
    ++generation_;
    // Read before the reset, which would otherwise zero it.
    builtInLastRender_ = statistics.programsBuilt > 0;
    statistics = {};
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vertexArray_);
}

// Evicts in two steps: first by age, then by size.
void GlImageExecutor::Impl::end() {
    std::erase_if(cache_, [&](const auto& item) {
        // Kept while at most retainedRenders old. At generation 10, an entry last used at 7 stays
        // and one last used at 6 goes.
        if (generation_ - item.second.lastUsed <= retainedRenders)
            return false;
        release(item.second);
        return true;
    });
    std::erase_if(videos_, [&](const auto& item) {
        if (generation_ - item.second.lastUsed <= retainedRenders)
            return false;
        release(item.second);
        return true;
    });
    // Every entry is counted at 8 bytes a pixel, whatever its format.
    double bytes = 0;
    for (const auto& [hash, entry] : cache_)
        bytes += 8.0 * entry.target.width * entry.target.height;
    // Only entries older than this render are candidates. If all that remain were used now, the
    // loop stops even while over budget.
    while (bytes > cacheBudgetBytes) {
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (it->second.lastUsed < generation_ &&
                (oldest == cache_.end() || it->second.lastUsed < oldest->second.lastUsed))
                oldest = it;
        if (oldest == cache_.end())
            break;
        bytes -= 8.0 * oldest->second.target.width * oldest->second.target.height;
        release(oldest->second);
        cache_.erase(oldest);
    }
    // The guard keeps the unsigned subtraction from wrapping in the first renders.
    if (generation_ > retainedRenders)
        pool_.trim(generation_ - retainedRenders);
    // Only the first pending error is fetched and logged, once per render.
    if (GLenum error = glGetError(); error != GL_NO_ERROR)
        logTopic(Topic::playback, "GL error", error);
}

// Stamps the target with the current generation so the pool can age it.
void GlImageExecutor::Impl::release(const Entry& entry) {
    pool_.release(entry.target, generation_);
}

void GlImageExecutor::Impl::release(const VideoEntry& entry) {
    for (int i = 0; i < entry.planes.count; ++i)
        pool_.release(entry.planes.planes[std::size_t(i)], generation_);
}

// Drops every kept picture and video plane, then frees the pool itself.
void GlImageExecutor::Impl::purge() {
    for (const auto& [hash, entry] : cache_)
        release(entry);
    cache_.clear();
    for (const auto& [hash, entry] : videos_)
        release(entry);
    videos_.clear();
    pool_.clear();
}

// Clips to the ±2^20 square and rounds out to whole pixels. Then it cuts the size to the texture
// limit while keeping x and y, so the right and bottom are lost. For example, a width of 5000 with
// a 4096 limit keeps the 4096 pixels from x onward. The warning is logged only once.
Rect GlImageExecutor::Impl::bounded(const Rect& r) {
    Rect b = r.intersection({-coordinateLimit, -coordinateLimit, 2 * coordinateLimit, 2 * coordinateLimit})
                 .integralOut();
    if (b.width > maxTextureSize_ || b.height > maxTextureSize_) {
        if (!warnedSize_)
            logTopic(LogLevel::warning, Topic::playback, "picture larger than the GPU's textures, cut to",
                     maxTextureSize_);
        warnedSize_ = true;
        b.width = std::min(b.width, double(maxTextureSize_));
        b.height = std::min(b.height, double(maxTextureSize_));
    }
    return b;
}

// An empty region still runs begin() and end(), so it still ages the cache.
void GlImageExecutor::Impl::render(const ImageRecipe& image, const Rect& region,
                                   const RenderDestination& destination) {
    begin();
    Rect r = bounded(region);
    if (!r.isEmpty())
        runPass(image.node(), r, destination.handle);
    end();
}

// The result has width × height × 4 floats, zero-filled. An empty region returns an empty vector.
std::vector<float> GlImageExecutor::Impl::readPixels(const ImageRecipe& image, const Rect& region) {
    begin();
    Rect r = bounded(region);
    std::vector<float> pixels(std::size_t(r.width) * std::size_t(r.height) * 4, 0.0f);
    if (!r.isEmpty()) {
        GlTarget target = pool_.acquire(int(r.width), int(r.height));
        runPass(image.node(), r, target.framebuffer);
        // Float RGBA rows are 16 bytes a pixel, so an alignment of 4 adds no padding.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, target.width, target.height, GL_RGBA, GL_FLOAT, pixels.data());
        pool_.release(target, generation_);
    }
    end();
    return pixels;
}

// Pixel nodes skip the region: the whole buffer is uploaded once per hash. Other nodes are clipped
// to their extent. A kept picture of the same hash whose region contains the request is reused.
// Otherwise a fresh target of exactly the region's size is rendered and kept. For example, after
// (0,0,100,100) is rendered, (10,10,50,50) reuses it, but (50,50,100,100) renders and keeps a
// second entry.
std::optional<GlSampledTexture> GlImageExecutor::Impl::evaluate(const ImageNode& node, const Rect& roi) {
    if (node.kind == ImageNodeKind::pixels)
        return upload(node);
    Rect region = bounded(roi.intersection(node.extent));
    if (region.isEmpty())
        return std::nullopt;
    auto [first, last] = cache_.equal_range(node.hash);
    for (auto it = first; it != last; ++it)
        if (it->second.picture.region.contains(region)) {
            it->second.lastUsed = generation_;
            ++statistics.reusedResults;
            return it->second.picture;
        }
    GlTarget target = pool_.acquire(int(region.width), int(region.height));
    if (node.kind == ImageNodeKind::blur)
        renderBlur(node, region, target);
    else
        runPass(node.kind == ImageNodeKind::intermediate ? *node.input : node, region, target.framebuffer);
    GlSampledTexture picture{target.texture, region};
    picture.form = textureForm(target);
    cache_.emplace(node.hash, Entry{picture, target, generation_});
    return picture;
}

// Cached by hash alone, so any region of the same buffer hits. An oversized buffer yields nothing,
// and it is logged on every attempt.
std::optional<GlSampledTexture> GlImageExecutor::Impl::upload(const ImageNode& node) {
    if (auto found = cache_.find(node.hash); found != cache_.end()) {
        found->second.lastUsed = generation_;
        return found->second.picture;
    }
    const PixelBuffer& buffer = *node.pixels;
    if (buffer.width() > maxTextureSize_ || buffer.height() > maxTextureSize_) {
        logTopic(Topic::playback, "picture of", buffer.width(), "x", buffer.height(),
                 "exceeds the GPU's textures");
        return std::nullopt;
    }
    // Byte buffers go to RGBA8. Any other format is sent as floats into a half-float texture.
    bool bytes = buffer.format() == PixelBuffer::Format::rgba8;
    GlTarget target = pool_.acquireUpload(buffer.width(), buffer.height(), bytes ? GL_RGBA8 : GL_RGBA16F);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, buffer.width(), buffer.height(), GL_RGBA,
                    bytes ? GL_UNSIGNED_BYTE : GL_FLOAT, buffer.data());
    ++statistics.uploads;
    GlSampledTexture picture{target.texture,          node.extent, true,
                             !buffer.premultiplied(), false,       textureForm(target)};
    cache_.emplace(node.hash, Entry{picture, target, generation_});
    return picture;
}

// Returns copies of the planes' targets. An oversized picture returns no planes and is not kept.
std::vector<GlTarget> GlImageExecutor::Impl::uploadVideo(const ImageNode& node) {
    auto found = videos_.find(node.hash);
    if (found == videos_.end()) {
        const av::VideoPicture& picture = *node.video;
        if (picture.width > maxTextureSize_ || picture.height > maxTextureSize_) {
            logTopic(Topic::playback, "video picture of", picture.width, "x", picture.height,
                     "exceeds the GPU's textures");
            return {};
        }
        found = videos_.emplace(node.hash, VideoEntry{uploadVideoPlanes(picture, pool_), generation_}).first;
        ++statistics.uploads;
    }
    found->second.lastUsed = generation_;
    const GlVideoPlanes& planes = found->second.planes;
    return {planes.planes.begin(), planes.planes.begin() + planes.count};
}

void GlImageExecutor::Impl::bindTarget(GLuint framebuffer, const Rect& region) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, GLsizei(region.width), GLsizei(region.height));
}

// Builds the whole pass first, which also renders every picture it reads. The part passes then
// find those pictures in the cache.
void GlImageExecutor::Impl::runPass(const ImageNode& root, const Rect& region, GLuint framebuffer) {
    GlPassBuilder builder([this](const ImageNode& node, const Rect& roi) { return evaluate(node, roi); },
                          [this](const ImageNode& node) { return uploadVideo(node); }, passLimits_);
    // Building the whole pass renders the pictures it reads; the parts read the same ones.
    GlPassSource pass = builder.build(root, region);
    // A split pass is drawn whole, never in parts.
    std::vector<GlPassPart> parts = pass.split ? std::vector<GlPassPart>{} : passParts(pass.layers, region);
    const auto built = [&](const GlPassSource& source) {
        return programs_.count(source.fragmentShader(es_, halvesTowardZero_)) > 0;
    };
    const int reused = statistics.reusedResults;
    std::vector<GlPassSource> partPasses;
    for (const GlPassPart& part : parts)
        partPasses.push_back(builder.build(root, part.bounds, part.omitted));
    // Building the part passes looks up the same pictures again. The reuse count is restored so
    // those lookups are not counted twice.
    statistics.reusedResults = reused;
    // A new set of layers whose parts are not all built is drawn whole until its shader is.
    if (parts.empty() || (!built(pass) && !std::all_of(partPasses.begin(), partPasses.end(), built))) {
        draw(pass, region, framebuffer, nullptr);
    } else {
        // A part whose shader is new is drawn by the whole pass's shader until a render that
        // follows one that built none and has built none itself (see the header).
        bool compiled = builtInLastRender_ || statistics.programsBuilt > 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool known = built(partPasses[i]);
            draw(known || !compiled ? partPasses[i] : pass, region, framebuffer, &parts[i].cells);
            compiled = compiled || !known;
        }
    }
    // Counted once per runPass, however many part draws it took.
    ++statistics.passes;
    statistics.blends += pass.blends;
}

// Texture units follow the order of pass.textures (T0, T1…), and the key cubes take the units
// after them. The shader's uniform names must match this order.
void GlImageExecutor::Impl::draw(const GlPassSource& pass, const Rect& region, GLuint framebuffer,
                                 const std::vector<Rect>* cells) {
    GlProgram& p = program(pass.fragmentShader(es_, halvesTowardZero_));
    bindTarget(framebuffer, region);
    glUseProgram(p.id());
    if (!pass.uniforms.empty())
        glUniform4fv(p.location("U"), GLsizei(pass.uniforms.size() / 4), pass.uniforms.data());
    glUniform2f(p.location("origin"), float(region.x), float(region.y));
    std::vector<unsigned> forms;
    for (const GlSampledTexture& t : pass.textures)
        forms.push_back(t.form);
    noteForms(p, std::move(forms));
    int unit = 0;
    for (const GlSampledTexture& t : pass.textures) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        // Integer textures are only complete unfiltered.
        setSampling(GL_TEXTURE_2D, t.integer ? GL_NEAREST : GL_LINEAR, GL_CLAMP_TO_EDGE);
        glUniform1i(p.location("T" + std::to_string(unit)), unit);
        ++unit;
    }
    for (KeyColor key : {KeyColor::green, KeyColor::blue}) {
        if (!pass.usesKey[int(key)])
            continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_3D, keyCube(key));
        glUniform1i(p.location(key == KeyColor::green ? "KG" : "KB"), unit);
        ++unit;
    }
    if (!cells) {
        glDrawArrays(GL_TRIANGLES, 0, 3);
        return;
    }
    // Each cell gets one scissored draw. The scissor is relative to the region, whose origin is
    // pixel (0,0) of the target. It is switched off again so later full draws are not clipped.
    glEnable(GL_SCISSOR_TEST);
    for (const Rect& cell : *cells) {
        glScissor(GLint(cell.x - region.x), GLint(cell.y - region.y), GLsizei(cell.width),
                  GLsizei(cell.height));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++statistics.partDraws;
    }
    glDisable(GL_SCISSOR_TEST);
}

// The input is needed over the region grown by the blur's reach on every side. Cacheable inputs
// (intermediate, blur, premultiplied pixels) go through evaluate. Any other input is rendered into
// a temporary target that is never kept. If there is no input at all, the result is cleared to
// transparent.
void GlImageExecutor::Impl::renderBlur(const ImageNode& node, const Rect& region, const GlTarget& target) {
    double reach = blurReach(node.blurKind, node.radius);
    const ImageNode& input = *node.input;
    Rect inputRegion = region.insetBy(-reach, -reach);
    std::optional<GlSampledTexture> source;
    GlTarget temporary;
    bool readable = input.kind == ImageNodeKind::intermediate || input.kind == ImageNodeKind::blur ||
                    (input.kind == ImageNodeKind::pixels && input.pixels->premultiplied());
    if (readable) {
        source = evaluate(input, inputRegion);
    } else if (Rect r = bounded(inputRegion.intersection(input.extent)); !r.isEmpty()) {
        temporary = pool_.acquire(int(r.width), int(r.height));
        runPass(input, r, temporary.framebuffer);
        source = GlSampledTexture{temporary.texture, r, false, false, false, textureForm(temporary)};
    }
    if (!source) {
        bindTarget(target.framebuffer, region);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    } else if (node.blurKind == BlurKind::gaussian) {
        renderGaussian(node.radius, *source, region, target);
    } else {
        renderDisc(node.radius, *source, region, target);
    }
    // The temporary is given back only after the blur has read it.
    if (temporary.texture)
        pool_.release(temporary, generation_);
}

// Halves the picture while σ / 2^levels is above 8, for at most four levels. For example, σ = 30
// takes two halvings (15 > 8, then 7.5), so scale is 4 and the blur runs with σ 7.5. Each halving
// is a resample with factor 2. The horizontal pass covers `out` grown by reach above and below, so
// the vertical pass has rows to read. With levels, the vertical result is resampled back up by
// 1/scale.
void GlImageExecutor::Impl::renderGaussian(double sigma, const GlSampledTexture& source, const Rect& region,
                                           const GlTarget& target) {
    std::vector<GlTarget> temporaries;
    GlSampledTexture current = source;
    int levels = 0;
    while (sigma / double(1 << levels) > pyramidSigma && levels < maxPyramidLevels) {
        ++levels;
        Rect half = current.region.scaledBy(0.5).integralOut();
        temporaries.push_back(pool_.acquire(int(half.width), int(half.height)));
        samplingPass(program(glsl::resampleShader()), current, half, temporaries.back().framebuffer, {},
                     nullptr, 2);
        current = {temporaries.back().texture, half, false, false, false, textureForm(temporaries.back())};
    }
    double scale = double(1 << levels);
    sigma /= scale;
    int reach = int(blurReach(BlurKind::gaussian, sigma));
    // 2 × 63 = 126 is the largest reach 64 taps cover. It is held at σ = 42. The σ logged is
    // already divided by the pyramid scale.
    if (reach > 2 * (maxGaussianTaps - 1)) {
        if (!warnedRadius_)
            logTopic(LogLevel::warning, Topic::playback, "blur radius", sigma, "held at the largest kernel");
        warnedRadius_ = true;
        reach = 2 * (maxGaussianTaps - 1);
        sigma = reach / 3.0;
    }
    std::vector<float> taps = gaussianTaps(sigma, reach);
    // At the blur's own scale: the region, one pixel wider for the bilinear way back.
    Rect out = levels ? region.scaledBy(1 / scale).integralOut().insetBy(-1, -1) : region;
    Rect middle = bounded(Rect{out.x, out.y - reach, out.width, out.height + 2 * reach});
    GlTarget horizontal = pool_.acquire(int(middle.width), int(middle.height));
    temporaries.push_back(horizontal);
    const float alongX[2] = {1, 0}, alongY[2] = {0, 1};
    samplingPass(program(glsl::gaussianBlurShader()), current, middle, horizontal.framebuffer, taps, alongX);
    GlSampledTexture blurredHorizontally{horizontal.texture,     middle, false, false, false,
                                         textureForm(horizontal)};
    if (levels == 0) {
        samplingPass(program(glsl::gaussianBlurShader()), blurredHorizontally, region, target.framebuffer,
                     taps, alongY);
    } else {
        GlTarget small = pool_.acquire(int(out.width), int(out.height));
        temporaries.push_back(small);
        samplingPass(program(glsl::gaussianBlurShader()), blurredHorizontally, out, small.framebuffer, taps,
                     alongY);
        samplingPass(program(glsl::resampleShader()),
                     {small.texture, out, false, false, false, textureForm(small)}, region,
                     target.framebuffer, {}, nullptr, 1 / scale);
    }
    // The halvings, the horizontal target and the small target are all given back at the end.
    for (const GlTarget& t : temporaries)
        pool_.release(t, generation_);
}

// The radius is held at 64. Without float targets, or when the sums rectangle is beyond the
// texture size, a direct disc pass reads every pixel instead.
void GlImageExecutor::Impl::renderDisc(double radius, const GlSampledTexture& source, const Rect& region,
                                       const GlTarget& target) {
    if (radius > maxDiscRadius) {
        if (!warnedRadius_)
            logTopic(LogLevel::warning, Topic::playback, "blur radius", radius, "held at", maxDiscRadius);
        warnedRadius_ = true;
        radius = maxDiscRadius;
    }
    // The rows the disc reaches, and one column more on the left for the first difference.
    const int reach = int(std::floor(radius + 0.5));
    // For example, x = 0, width = 100 and radius 10 give reach 10 and sums from x = −11, 121 wide.
    // The row range is grown by 10 above and below.
    const Rect sums{region.x - reach - 1, region.y - reach, region.width + 2 * reach + 1,
                    region.height + 2 * reach};
    if (!floatTargets_ || sums.width > maxTextureSize_ || sums.height > maxTextureSize_) {
        samplingPass(program(glsl::discBlurShader()), source, region, target.framebuffer, {}, nullptr,
                     float(radius));
        return;
    }
    GlTarget targets[2] = {pool_.acquireSums(int(sums.width), int(sums.height)),
                           pool_.acquireSums(int(sums.width), int(sums.height))};
    const GlTarget& prefixes = rowPrefixSums(source, sums, targets);
    GlProgram& p = program(glsl::prefixDiscBlurShader());
    noteForms(p, {textureForm(prefixes)});
    bindTarget(target.framebuffer, region);
    glUseProgram(p.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, prefixes.texture);
    // Nearest sampling reads each sum exactly, with no blending between texels.
    setSampling(GL_TEXTURE_2D, GL_NEAREST, GL_CLAMP_TO_EDGE);
    glUniform1i(p.location("T"), 0);
    glUniform1f(p.location("radius"), float(radius));
    glUniform1i(p.location("reach"), reach);
    // The region's origin sits at (reach + 1, reach) inside the sums rectangle.
    glUniform2i(p.location("offset"), reach + 1, reach);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++statistics.passes;
    ++statistics.blurPasses;
    for (const GlTarget& t : targets)
        pool_.release(t, generation_);
}

// First copies the source into targets[0] over `sums`, transparent outside the picture. Then it
// ping-pongs doubling steps between the two targets and returns a reference to the one that holds
// the result. For example, a width of 121 takes steps 1, 2, …, 64: seven passes, covering 128
// texels and ending in targets[1].
GlTarget& GlImageExecutor::Impl::rowPrefixSums(const GlSampledTexture& source, const Rect& sums,
                                               GlTarget (&targets)[2]) {
    samplingPass(program(glsl::resampleShader()), source, sums, targets[0].framebuffer, {}, nullptr, 1);
    // Each step doubles the span summed: after it, every texel holds its row up to 2 × step texels.
    GlProgram& p = program(glsl::rowPrefixStepShader());
    int current = 0;
    for (int step = 1; step < int(sums.width); step *= 2) {
        noteForms(p, {textureForm(targets[current])});
        bindTarget(targets[1 - current].framebuffer, sums);
        glUseProgram(p.id());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, targets[current].texture);
        setSampling(GL_TEXTURE_2D, GL_NEAREST, GL_CLAMP_TO_EDGE);
        glUniform1i(p.location("T"), 0);
        glUniform1i(p.location("step"), step);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++statistics.passes;
        current = 1 - current;
    }
    return targets[current];
}

// The source's texture is bound to unit 0 with linear sampling. With no taps, the single `factor`
// uniform is set. Otherwise tapCount and the taps array are set. Resampling passes are counted as
// blur passes too.
void GlImageExecutor::Impl::samplingPass(GlProgram& p, const GlSampledTexture& source, const Rect& region,
                                         GLuint framebuffer, const std::vector<float>& taps,
                                         const float* direction, float factor) {
    noteForms(p, {source.form});
    bindTarget(framebuffer, region);
    glUseProgram(p.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.texture);
    // Outside its picture the input is transparent, as it is outside its extent.
    setSampling(GL_TEXTURE_2D, GL_LINEAR, borderClamp_ ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE);
    if (borderClamp_) {
        const float transparent[4] = {0, 0, 0, 0};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, transparent);
    }
    glUniform1i(p.location("T"), 0);
    auto m = mapping(source);
    glUniform4f(p.location("mapping"), m[0], m[1], m[2], m[3]);
    glUniform2f(p.location("origin"), float(region.x), float(region.y));
    if (direction)
        glUniform2f(p.location("direction"), direction[0], direction[1]);
    if (taps.empty()) {
        glUniform1f(p.location("factor"), factor);
    } else {
        glUniform1i(p.location("tapCount"), GLint(taps.size() / 4));
        glUniform4fv(p.location("taps"), GLsizei(taps.size() / 4), taps.data());
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++statistics.passes;
    ++statistics.blurPasses;
}

// Each (program, forms) pair is counted only the first time. The pointer key is stable because
// programs live behind unique_ptr until the destructor clears both.
void GlImageExecutor::Impl::noteForms(const GlProgram& program, std::vector<unsigned> forms) {
    if (drawnForms_.emplace(&program, std::move(forms)).second)
        ++statistics.newTextureForms;
}

// A fragment starting with "#version" is used as it is. Any other gets the header and prelude
// prepended. programsBuilt counts each compile, which runPass reads to pace part shaders.
GlProgram& GlImageExecutor::Impl::program(const std::string& fragment) {
    auto found = programs_.find(fragment);
    if (found != programs_.end())
        return *found->second;
    std::string source =
        fragment.rfind("#version", 0) == 0 ? fragment : glsl::header(es_) + glsl::prelude() + fragment;
    auto made = std::make_unique<GlProgram>(glsl::header(es_) + glsl::vertexShader(), source);
    ++statistics.programsBuilt;
    return *programs_.emplace(fragment, std::move(made)).first->second;
}

// The cube is uploaded once as an n³ half-float texture. Binding and sampling are set on every
// call because the caller chose the active unit.
GLuint GlImageExecutor::Impl::keyCube(KeyColor key) {
    GLuint& cube = keyCubes_[int(key)];
    if (!cube) {
        const std::vector<float>& table = chromaKeyCube(key);
        constexpr int n = chromaKeyCubeDimension;
        glGenTextures(1, &cube);
        glBindTexture(GL_TEXTURE_3D, cube);
        glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA16F, n, n, n, 0, GL_RGBA, GL_FLOAT, table.data());
    }
    glBindTexture(GL_TEXTURE_3D, cube);
    setSampling(GL_TEXTURE_3D, GL_LINEAR, GL_CLAMP_TO_EDGE);
    return cube;
}

GlImageExecutor::GlImageExecutor() : impl_(std::make_unique<Impl>()) {}
GlImageExecutor::~GlImageExecutor() = default;

void GlImageExecutor::render(const ImageRecipe& image, const Rect& region,
                             const RenderDestination& destination) {
    impl_->render(image, region, destination);
}

std::vector<float> GlImageExecutor::readPixels(const ImageRecipe& image, const Rect& region) {
    return impl_->readPixels(image, region);
}

// The reference stays valid, but its contents are reset by the next render.
const RenderStatistics& GlImageExecutor::lastStatistics() const {
    return impl_->statistics;
}

void GlImageExecutor::purge() {
    impl_->purge();
}

} // namespace tandrel
