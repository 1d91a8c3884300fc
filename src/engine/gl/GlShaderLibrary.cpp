/*
 * Holds the GLSL source pieces that the executor's passes join together: a version header, a
 * vertex shader, shared colour helpers, the blend-mode functions, and the blur, prefix-sum,
 * resampling and video-plane kernels. The blend library is generated once from the modeNames table
 * and the per-mode mixing expressions, each wrapped in the same straight-colour conversion and
 * composite step; blendFunction gives the name a pass calls. The kernels that return std::string
 * are built on first call and kept in function-local statics, so each call returns the same
 * reference.
 */
#include "engine/gl/GlShaderLibrary.h"

#include "model/records/LayerEnumerations.h"

namespace tandrel::glsl {

std::string header(bool es) {
    return es ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler3D;\n"
              : "#version 330 core\n";
}

// Draws one triangle from gl_VertexID alone: IDs 0, 1, 2 give p = (0,0), (2,0), (0,2) and clip
// positions (-1,-1), (3,-1), (-1,3), which cover the whole viewport, so a pass draws three
// vertices with no buffers.
const char* vertexShader() {
    return R"(
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
}

// toLinear and toWorking are inverse piecewise sRGB curves applied to |v| with the sign put back,
// so -0.5 maps to minus the value for 0.5. finalColor raises |c| to at least 1e-30 so pow never
// gets zero.
const char* prelude() {
    return R"(
out vec4 fragColor;
bool inRect(vec2 p, vec4 r) { return p.x >= r.x && p.y >= r.y && p.x < r.z && p.y < r.w; }
// Extended sRGB transfer: mirrored about 0 so that values beyond 0..1 survive the round trip.
vec3 toLinear(vec3 v) {
    vec3 a = abs(v);
    vec3 l = mix(a / 12.92, pow((a + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), a));
    return sign(v) * l;
}
vec3 toWorking(vec3 v) {
    vec3 a = abs(v);
    vec3 e = mix(a * 12.92, 1.055 * pow(a, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), a));
    return sign(v) * e;
}
// Raises saturation, the less saturated a colour is the more.
vec3 vibrance(vec3 c, float amount) {
    float mx = max(c.r, max(c.g, c.b));
    float mn = min(c.r, min(c.g, c.b));
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    return l + (c - l) * (1.0 + amount * (1.0 - clamp(mx - mn, 0.0, 1.0)));
}
// Saturation about the luma, brightness added, contrast about middle grey.
vec3 colorControls(vec3 c, vec3 k) {
    float l = dot(c, vec3(0.2125, 0.7154, 0.0721));
    c = mix(vec3(l), c, k.x) + k.y;
    return (c - 0.5) * k.z + 0.5;
}
// out = add + mul * c^pow per channel, mirrored about 0.
vec3 finalColor(vec3 c, vec3 p, vec3 mul, vec3 add) {
    return add + mul * sign(c) * pow(max(abs(c), vec3(1e-30)), p);
}
)";
}

namespace {

// Indexed by int(LayerBlending), so the order must follow the enum's; the static_assert checks
// only the count.
const char* const modeNames[] = {"normal",      "darken",    "multiply",  "colorBurn",  "linearBurn",
                                 "darkerColor", "lighten",   "screen",    "colorDodge", "lighterColor",
                                 "overlay",     "softLight", "hardLight", "pinLight",   "hardMix",
                                 "difference",  "exclusion", "subtract",  "divide",     "hue",
                                 "saturation",  "color",     "luminosity"};
static_assert(std::size(modeNames) == EnumCoding<LayerBlending>::cases.size() &&
              std::size(modeNames) == layerBlendModeCount);

// The mixing function B(Cb, Cs) of each mode that composites by the W3C model.
const char* mixing(LayerBlending mode) {
    // normal falls to default and gets no generated function, because blend_normal is written by
    // hand in blendHelpers.
    switch (mode) {
    case LayerBlending::darken:
        return "min(Cb, Cs)";
    case LayerBlending::multiply:
        return "Cb * Cs";
    case LayerBlending::colorBurn:
        return "PER_CHANNEL(colorBurn1, Cb, Cs)";
    case LayerBlending::linearBurn:
        return "max(Cb + Cs - 1.0, 0.0)";
    case LayerBlending::darkerColor:
        return "lum(Cs) < lum(Cb) ? Cs : Cb";
    case LayerBlending::lighten:
        return "max(Cb, Cs)";
    case LayerBlending::screen:
        return "Cb + Cs - Cb * Cs";
    case LayerBlending::colorDodge:
        return "PER_CHANNEL(colorDodge1, Cb, Cs)";
    case LayerBlending::lighterColor:
        return "lum(Cs) > lum(Cb) ? Cs : Cb";
    case LayerBlending::overlay:
        // Overlay is hard light with backdrop and source swapped.
        return "PER_CHANNEL(hardLight1, Cs, Cb)";
    case LayerBlending::softLight:
        return "PER_CHANNEL(softLight1, Cb, Cs)";
    case LayerBlending::hardLight:
        return "PER_CHANNEL(hardLight1, Cb, Cs)";
    case LayerBlending::pinLight:
        return "PER_CHANNEL(pinLight1, Cb, Cs)";
    case LayerBlending::hardMix:
        return "PER_CHANNEL(hardMix1, Cb, Cs)";
    case LayerBlending::difference:
        return "abs(Cb - Cs)";
    case LayerBlending::exclusion:
        return "Cb + Cs - 2.0 * Cb * Cs";
    case LayerBlending::subtract:
        return "max(Cb - Cs, 0.0)";
    case LayerBlending::divide:
        return "PER_CHANNEL(divide1, Cb, Cs)";
    case LayerBlending::hue:
        return "setLum(setSat(Cs, sat(Cb)), lum(Cb))";
    case LayerBlending::saturation:
        return "setLum(setSat(Cb, sat(Cs)), lum(Cb))";
    case LayerBlending::color:
        return "setLum(Cs, lum(Cb))";
    case LayerBlending::luminosity:
        return "setLum(Cb, lum(Cs))";
    default:
        return nullptr;
    }
}

const char* blendHelpers() {
    // Every blend_ function takes a premultiplied source and backdrop. straight() divides out
    // alpha (zero alpha gives black) before the mixing expression runs, and composite() builds the
    // premultiplied W3C result with alpha s.a + b.a − s.a·b.a. In asHalf the round-to-nearest path
    // adds 0xFFF plus the lowest kept bit before clearing the low 13 bits, so exact halfway cases
    // round to even. PER_CHANNEL is defined after the per-channel functions and before any
    // generated function that uses it.
    return R"(
vec3 straight(vec4 c) { return c.a > 0.0 ? c.rgb / c.a : vec3(0.0); }
// The colour as a picture holds it: each channel rounded to a half float as this GL writes one,
// toward zero or to the nearest (ties to even); below the smallest normal half, to its fixed step.
vec4 asHalf(vec4 v) {
    uvec4 u = floatBitsToUint(v);
    const float tiny = 1.0 / 16777216.0;
#ifdef HALVES_TOWARD_ZERO
    vec4 h = uintBitsToFloat(u & ~0x1FFFu);
    vec4 subnormal = trunc(v / tiny) * tiny;
#else
    vec4 h = uintBitsToFloat((u + 0xFFFu + ((u >> 13) & 1u)) & ~0x1FFFu);
    vec4 subnormal = roundEven(v / tiny) * tiny;
#endif
    return mix(h, subnormal, lessThan(abs(v), vec4(1.0 / 16384.0)));
}
vec4 composite(vec4 s, vec4 b, vec3 mixed) {
    return vec4((1.0 - b.a) * s.rgb + (1.0 - s.a) * b.rgb + s.a * b.a * mixed, s.a + b.a - s.a * b.a);
}
float lum(vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }
// Draws the colour towards the grey of its luminosity until it lies within black and white. A
// luminosity below black or above white has no colour there: the grey is the limit the clip
// reaches as the luminosity goes there, and the clip's own factor would turn the colour over and
// magnify it, the more the nearer the colour is to grey.
vec3 clipColor(vec3 c) {
    float l = lum(c);
    if (l <= 0.0 || l >= 1.0) return vec3(l);
    float n = min(c.r, min(c.g, c.b));
    float x = max(c.r, max(c.g, c.b));
    if (n < 0.0 && l - n > 0.0) c = l + (c - l) * l / (l - n);
    if (x > 1.0 && x - l > 0.0) c = l + (c - l) * (1.0 - l) / (x - l);
    return c;
}
vec3 setLum(vec3 c, float l) { return clipColor(c + (l - lum(c))); }
float sat(vec3 c) { return max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b)); }
// Gives the colour's hue the saturation s. A colour whose channels lie within a half float's step
// of each other (a part in 2048 of its size) is grey as far as a picture holds it, and its hue the
// rounding of the steps before: its saturation grows from none to s over that step rather than
// jump to s at the least difference, so that a grey drawn in one pass or read from a picture
// takes the same colour.
vec3 setSat(vec3 c, float s) {
    float mn = min(c.r, min(c.g, c.b));
    float mx = max(c.r, max(c.g, c.b));
    float step = max(1.0, max(abs(mn), abs(mx))) / 2048.0;
    return (c - mn) * s / max(mx - mn, step);
}
float colorBurn1(float b, float s) { return b >= 1.0 ? 1.0 : s <= 0.0 ? 0.0 : 1.0 - min(1.0, (1.0 - b) / s); }
float colorDodge1(float b, float s) { return b <= 0.0 ? 0.0 : s >= 1.0 ? 1.0 : min(1.0, b / (1.0 - s)); }
float hardLight1(float b, float s) { return s <= 0.5 ? b * 2.0 * s : b + (2.0 * s - 1.0) - b * (2.0 * s - 1.0); }
float softLight1(float b, float s) {
    b = max(b, 0.0); // the curves hold from black up; below it their cubic runs away
    if (s <= 0.5) return b - (1.0 - 2.0 * s) * b * (1.0 - b);
    float d = b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : sqrt(b);
    return b + (2.0 * s - 1.0) * (d - b);
}
float pinLight1(float b, float s) { return s <= 0.5 ? min(b, 2.0 * s) : max(b, 2.0 * s - 1.0); }
float hardMix1(float b, float s) { return b + s >= 1.0 ? 1.0 : 0.0; }
float divide1(float b, float s) { return b <= 0.0 ? 0.0 : s <= 0.0 ? 1.0 : min(1.0, b / s); }
#define PER_CHANNEL(F, X, Y) vec3(F(X.r, Y.r), F(X.g, Y.g), F(X.b, Y.b))

vec4 blend_normal(vec4 s, vec4 b) { return s + (1.0 - s.a) * b; }
vec4 blend_sourceIn(vec4 s, vec4 b) { return s * b.a; }
)";
}

} // namespace

// Built once in a static on the first call. Each mode with a mixing expression appends one line;
// for darken it is: vec4 blend_darken(vec4 s, vec4 b) { vec3 Cs = straight(s); vec3 Cb =
// straight(b); return composite(s, b, min(Cb, Cs)); }.
const std::string& blendLibrary() {
    static const std::string library = [] {
        std::string s = blendHelpers();
        // Casting k to LayerBlending takes the enum values to be 0 to n−1 in the order of
        // modeNames.
        for (int k = 0; k < int(std::size(modeNames)); ++k)
            if (const char* b = mixing(LayerBlending(k)))
                s += std::string("vec4 blend_") + modeNames[k] +
                     "(vec4 s, vec4 b) { vec3 Cs = straight(s); vec3 Cb = straight(b); return composite(s, "
                     "b, " +
                     b + "); }\n";
        return s;
    }();
    return library;
}

std::optional<std::string> blendFunction(LayerBlending mode) {
    // The check keeps int(mode) inside modeNames; normal gives blend_normal, which blendHelpers
    // defines.
    if (!isLayerBlendMode(mode))
        return std::nullopt;
    return std::string("blend_") + modeNames[int(mode)];
}

namespace {
// What every blur and resampling pass has: its one picture and where the pixel is.
std::string samplingPass(const char* body) {
    // origin moves gl_FragCoord into the pass's pixel coordinates, and mapping turns those into
    // texture coordinates, so a pass can draw part of a larger picture.
    return std::string(R"(
uniform sampler2D T;
uniform vec4 mapping; // uv = p * mapping.xy + mapping.zw
uniform vec2 origin;
vec4 at(vec2 p) { return texture(T, p * mapping.xy + mapping.zw); }
)") + body;
}
} // namespace

const std::string& gaussianBlurShader() {
    // Each tap after the first is read at +offset and −offset along direction with the same
    // weight, so tapCount taps cost 2·tapCount−1 reads; tapCount 3 reads the centre and two pairs.
    // tapCount must not exceed the 64 entries of taps.
    static const std::string shader = samplingPass(R"(
uniform vec2 direction; // one pixel along the blur
uniform int tapCount;
uniform vec4 taps[64];  // offset in pixels, weight; the centre tap first, the others mirrored
void main() {
    vec2 p = gl_FragCoord.xy + origin;
    vec4 sum = at(p) * taps[0].y;
    for (int i = 1; i < tapCount; ++i) sum += (at(p + direction * taps[i].x) + at(p - direction * taps[i].x)) * taps[i].y;
    fragColor = sum;
}
)");
    return shader;
}

const std::string& discBlurShader() {
    // For factor 2 the edge is 2.5 and reach is 2. Row 0 spans floor(2.5) = 2 pixels on each side,
    // read as one pair at i = 1, while row 2 spans floor(sqrt(6.25 − 4)) = 1, so its pair has b =
    // 0. A pair with weights a and b is fetched at i + b/w, where bilinear filtering gives pixels
    // i and i+1 the shares a/w and b/w, and multiplying by w restores a and b. Dividing by total
    // normalises the coverage weights.
    static const std::string shader = samplingPass(R"(
uniform float factor; // the disc's radius in pixels
// The part of the pixel at (x, y) inside the disc: 1 within radius - 0.5, 0 beyond radius + 0.5.
float cover(float x, float y, float edge) { return clamp(edge - length(vec2(x, y)), 0.0, 1.0); }
void main() {
    vec2 p = gl_FragCoord.xy + origin;
    float edge = factor + 0.5;
    int reach = int(floor(edge));
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int j = -reach; j <= reach; ++j) {
        float y = float(j);
        int row = int(floor(sqrt(max(edge * edge - y * y, 0.0))));
        float w0 = cover(0.0, y, edge);
        sum += at(p + vec2(0.0, y)) * w0;
        total += w0;
        // Outwards from the middle, the same on both sides: two neighbours share one bilinear
        // fetch at their weighted position.
        for (int i = 1; i <= row; i += 2) {
            float a = cover(float(i), y, edge);
            float b = i < row ? cover(float(i + 1), y, edge) : 0.0;
            float w = a + b;
            if (w <= 0.0) continue;
            float x = float(i) + b / w;
            sum += (at(p + vec2(x, y)) + at(p + vec2(-x, y))) * w;
            total += 2.0 * w;
        }
    }
    fragColor = sum / total;
}
)");
    return shader;
}

const std::string& rowPrefixStepShader() {
    // Repeated with steps 1, 2, 4 and so on, each pass reading the previous result, this turns
    // each texel into the sum of its row up to it: after steps 1 and 2, texel 3 holds pixels 0 to
    // 3. Texels left of step keep their value.
    static const std::string shader = R"(
uniform highp sampler2D T;
uniform int step;
void main() {
    ivec2 q = ivec2(gl_FragCoord.xy);
    vec4 sum = texelFetch(T, q, 0);
    if (q.x >= step) sum += texelFetch(T, q - ivec2(step, 0), 0);
    fragColor = sum;
}
)";
    return shader;
}

const std::string& prefixDiscBlurShader() {
    // chord is the area of half the disc within row j, so a box 2·chord wide holds the row's whole
    // share; for radius 2 and j = 0 it is about 1.98. prefix(u) is the sum up to u + 0.5, hence
    // the −0.5 at both ends, and the difference covers x − chord to x + chord, with partial end
    // pixels taken by linear mixing. Indices are clamped to the row, and rows beyond the radius
    // give chord 0 and are skipped.
    static const std::string shader = R"(
uniform highp sampler2D T; // texel (k, y): the sum of row y's pixels 0 to k
uniform float radius;
uniform int reach;    // rows above and below the pixel's own
uniform ivec2 offset; // the prefix texel of the output pixel itself
// The sum of the row's pixels up to the position u + 0.5 (u in texels), counting the pixel that
// position cuts in part.
vec4 prefix(float u, int y, int last) {
    float k = floor(u);
    int i = int(k);
    vec4 a = texelFetch(T, ivec2(clamp(i, 0, last), y), 0);
    vec4 b = texelFetch(T, ivec2(clamp(i + 1, 0, last), y), 0);
    return mix(a, b, u - k);
}
// The integral of sqrt(radius² - t²) from 0 to y.
float halfArea(float y) {
    y = clamp(y, -radius, radius);
    return 0.5 * (y * sqrt(radius * radius - y * y) + radius * radius * asin(y / radius));
}
void main() {
    ivec2 o = ivec2(gl_FragCoord.xy) + offset;
    int last = textureSize(T, 0).x - 1;
    float x = float(o.x);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int j = -reach; j <= reach; ++j) {
        // The row's box, from x - chord to x + chord with pixels as unit cells, holds the part of
        // the disc within the row: rows at the top and bottom are shorter, not cut off.
        float chord = halfArea(float(j) + 0.5) - halfArea(float(j) - 0.5);
        if (chord <= 0.0) continue;
        sum += prefix(x + chord - 0.5, o.y + j, last) - prefix(x - chord - 0.5, o.y + j, last);
        total += 2.0 * chord;
    }
    fragColor = sum / total;
}
)";
    return shader;
}

const std::string& resampleShader() {
    // At factor 2 the sample falls on the corner of four texels, so a bilinear fetch averages
    // them.
    static const std::string shader = samplingPass(R"(
uniform float factor;
void main() { fragColor = at((gl_FragCoord.xy + origin) * factor); }
)");
    return shader;
}

const char* videoLibrary() {
    // Video planes are integer textures read with texelFetch, and shift drops that many low bits
    // from each code. For 2:1 chroma (chromaShift 1, siting 0), luma texel 3 maps to chroma
    // position 1.25, which takes three quarters of sample 1 and one quarter of sample 2.
    // videoChromaWeights folds two such positions into three weights: with ta = 4, tb = 5 and f =
    // 0.5 they are 0.125, 0.75 and 0.125, starting from chroma sample 1. videoCodesBetween swaps
    // t0 and t1 on any axis where t1 is lower, and mixes by 1 − f instead. An interleaved chroma
    // plane holds Cb in r and Cr in g, and cr is then not read.
    return R"(
// A sample of a plane at texel t (column, row from the top).
float videoSample(highp usampler2D plane, ivec2 t, int shift) {
    return float(texelFetch(plane, t, 0).r >> uint(shift));
}
// Cb and Cr at chroma texel c (held to the plane's edge): from two planes or one interleaved.
vec2 videoChromaSample(highp usampler2D cb, highp usampler2D cr, bool interleaved, ivec2 c, int shift) {
    c = clamp(c, ivec2(0), textureSize(cb, 0) - 1);
    if (interleaved)
        return vec2(texelFetch(cb, c, 0).rg >> uint(shift));
    return vec2(videoSample(cb, c, shift), videoSample(cr, c, shift));
}
// Chroma at the centre of luma texel t, between the four nearest chroma samples (each at the centre
// of the luma texels it covers, moved by siting chroma samples towards the first of them).
vec2 videoChroma(highp usampler2D cb, highp usampler2D cr, bool interleaved, ivec2 t, ivec2 chromaShift,
                 vec2 siting, int shift) {
    vec2 q = (vec2(t) + 0.5) / vec2(ivec2(1) << chromaShift) - 0.5 + siting;
    ivec2 i = ivec2(floor(q));
    vec2 f = q - floor(q);
    return mix(mix(videoChromaSample(cb, cr, interleaved, i, shift),
                   videoChromaSample(cb, cr, interleaved, i + ivec2(1, 0), shift), f.x),
               mix(videoChromaSample(cb, cr, interleaved, i + ivec2(0, 1), shift),
                   videoChromaSample(cb, cr, interleaved, i + ivec2(1, 1), shift), f.x),
               f.y);
}
// The chroma samples along one axis that luma texels ta and tb (tb = ta or ta + 1), mixed by f,
// read through their own interpolations: the first, and the weights of it and the next two.
void videoChromaWeights(int ta, int tb, float f, int chromaShift, float siting, out int first, out vec3 w) {
    float s = float(1 << chromaShift);
    float qa = (float(ta) + 0.5) / s - 0.5 + siting, qb = (float(tb) + 0.5) / s - 0.5 + siting;
    float ia = floor(qa), ib = floor(qb);
    float fa = qa - ia, fb = qb - ib;
    first = int(ia);
    w = vec3((1.0 - f) * (1.0 - fa), (1.0 - f) * fa, 0.0);
    if (ib == ia)
        w.xy += f * vec2(1.0 - fb, fb);
    else
        w.yz += f * vec2(1.0 - fb, fb);
}
// Y, Cb and Cr mixed between luma texels t0, (t1.x, t0.y), (t0.x, t1.y) and t1 (each coordinate of
// t1 equal to t0's or one apart) by f towards t1: what mixing the four texels' own codes, chroma
// interpolated at each, gives, with each chroma sample read once.
vec3 videoCodesBetween(highp usampler2D y, highp usampler2D cb, highp usampler2D cr, bool interleaved,
                       ivec2 t0, ivec2 t1, vec2 f, ivec2 chromaShift, vec2 siting, int shift) {
    float luma = mix(mix(videoSample(y, t0, shift), videoSample(y, ivec2(t1.x, t0.y), shift), f.x),
                     mix(videoSample(y, ivec2(t0.x, t1.y), shift), videoSample(y, t1, shift), f.x), f.y);
    bvec2 flip = greaterThan(t0, t1);
    ivec2 low = min(t0, t1), high = max(t0, t1);
    vec2 g = mix(f, 1.0 - f, vec2(flip));
    int x0, y0;
    vec3 wx, wy;
    videoChromaWeights(low.x, high.x, g.x, chromaShift.x, siting.x, x0, wx);
    videoChromaWeights(low.y, high.y, g.y, chromaShift.y, siting.y, y0, wy);
    vec2 chroma = vec2(0.0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            chroma += wy[j] * wx[i] * videoChromaSample(cb, cr, interleaved, ivec2(x0 + i, y0 + j), shift);
    return vec3(luma, chroma);
}
// R'G'B' = matrix × (codes × scale − offset), the matrix by rows (engine/image/VideoConversion.h).
vec3 videoToRgb(vec3 codes, vec4 row0, vec4 row1, vec4 row2, vec3 scale, vec3 offset) {
    vec3 v = codes * scale - offset;
    return vec3(dot(row0.xyz, v), dot(row1.xyz, v), dot(row2.xyz, v));
}
)";
}

} // namespace tandrel::glsl
