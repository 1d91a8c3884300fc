/*
 * Compares and hashes MediaKey values and builds a key from a layer's kind and media text.
 * Equality first requires the same variant case, then compares that case's fields; hash() starts
 * from the case index and folds in the same fields. Any field added to a case must be added to
 * both, or equal keys could hash apart.
 */
#include "media/MediaKey.h"

namespace tandrel {

namespace {

// Each call shifts and mixes the running seed, so the order of calls matters: combining name then
// trim-in differs from trim-in then name.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// -0 and 0 are equal, so they must hash alike.
std::size_t hashTime(double time) {
    return std::hash<double>{}(time == 0 ? 0.0 : time);
}

} // namespace

bool operator==(const MediaKey& a, const MediaKey& b) {
    // Different cases are never equal. This check also makes the std::get below safe, since both
    // sides then hold the same alternative.
    if (a.value_.index() != b.value_.index())
        return false;
    return std::visit(
        [&b](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b.value_);
            if constexpr (std::is_same_v<T, MediaKey::ImageFile>)
                return left.name == right.name;
            else if constexpr (std::is_same_v<T, MediaKey::VideoFile>)
                return left.name == right.name && left.trimTimeIn == right.trimTimeIn &&
                       left.trimTimeOut == right.trimTimeOut;
            else if constexpr (std::is_same_v<T, MediaKey::VideoNDI>)
                return left.sourceName == right.sourceName && left.lowBandwidth == right.lowBandwidth;
            else if constexpr (std::is_same_v<T, MediaKey::VideoCapture>)
                return left.deviceName == right.deviceName;
            else
                return left.url == right.url;
        },
        a.value_);
}

std::size_t MediaKey::hash() const noexcept {
    // Starting from the case index keeps, for example, an image and a video of the same name from
    // starting at the same seed.
    std::size_t seed = value_.index();
    std::visit(
        [&seed](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            std::hash<std::string> text;
            if constexpr (std::is_same_v<T, ImageFile>) {
                combine(seed, text(payload.name.rawValue));
            } else if constexpr (std::is_same_v<T, VideoFile>) {
                combine(seed, text(payload.name.rawValue));
                combine(seed, hashTime(payload.trimTimeIn));
                combine(seed, hashTime(payload.trimTimeOut));
            } else if constexpr (std::is_same_v<T, VideoNDI>) {
                combine(seed, text(payload.sourceName));
                // The bool is folded in as 0 or 1.
                combine(seed, payload.lowBandwidth);
            } else if constexpr (std::is_same_v<T, VideoCapture>) {
                combine(seed, text(payload.deviceName));
            } else {
                combine(seed, text(payload.url));
            }
        },
        value_);
    return seed;
}

std::optional<MediaKey> mediaKeyForLayer(LayerKind kind, const std::optional<std::string>& media,
                                         std::optional<double> trimTimeIn,
                                         std::optional<double> trimTimeOut) {
    // Without media text, there is no key, whatever the kind.
    if (!media)
        return std::nullopt;
    switch (kind) {
    case LayerKind::imageFile:
        return MediaKey(MediaKey::ImageFile{MediaName{*media}});
    case LayerKind::videoFile:
        return MediaKey(
            MediaKey::VideoFile{MediaName{*media}, trimTimeIn.value_or(0), trimTimeOut.value_or(0)});
    case LayerKind::videoNDI:
        // Keys made here never ask for low bandwidth.
        return MediaKey(MediaKey::VideoNDI{*media, false});
    case LayerKind::videoCapture:
        return MediaKey(MediaKey::VideoCapture{*media});
    case LayerKind::videoStream:
        return MediaKey(MediaKey::VideoStream{*media});
    case LayerKind::blank:
    case LayerKind::info:
        return std::nullopt;
    }
    // Reached only for a kind value outside the listed enumerators.
    return std::nullopt;
}

} // namespace tandrel
