#pragma once

// The identity of the media source a layer plays. Equal keys play the same media, so the playback
// engine keeps a frame source whose key did not change, indexes preloaded sources by key and
// shares one live input among the layers that name it. A plain value: it refers to no media.

#include "media/MediaName.h"
#include "model/records/LayerEnumerations.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tandrel {

class MediaKey {
public:
    struct ImageFile {
        MediaName name;
    };
    struct VideoFile {
        MediaName name;
        double trimTimeIn = 0;
        double trimTimeOut = 0;
    };
    struct VideoNDI {
        std::string sourceName;
        bool lowBandwidth = false;
    };
    struct VideoCapture {
        std::string deviceName;
    };
    struct VideoStream {
        std::string url;
    };
    // The order is the case index fed to the hash.
    using Case = std::variant<ImageFile, VideoFile, VideoNDI, VideoCapture, VideoStream>;

    MediaKey(Case value) : value_(std::move(value)) {}

    const Case& value() const { return value_; }
    // Trim times compare as numbers: 0 equals -0, and NaN equals nothing.
    friend bool operator==(const MediaKey& a, const MediaKey& b);
    std::size_t hash() const noexcept;

private:
    Case value_;
};

// The key a layer of this kind has: files need a media name, live inputs and streams their text;
// blank and info layers have none. Unset trim times count as 0.
std::optional<MediaKey> mediaKeyForLayer(LayerKind kind, const std::optional<std::string>& media,
                                         std::optional<double> trimTimeIn = std::nullopt,
                                         std::optional<double> trimTimeOut = std::nullopt);

} // namespace tandrel

template <> struct std::hash<tandrel::MediaKey> {
    std::size_t operator()(const tandrel::MediaKey& key) const noexcept { return key.hash(); }
};
