#pragma once

// The name by which a layer refers to its media: the file name of the media inside its container,
// or, for a stream or a cached download, a URL text.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tandrel {

// File systems refuse longer names; limits count UTF-8 bytes, not characters.
inline constexpr std::size_t maximumFileNameBytes = 255;

struct MediaName {
    std::string rawValue;

    friend bool operator==(const MediaName&, const MediaName&) = default;

    // Whether the name can stand for one file inside a folder: a single path component ("/", "\"
    // and NUL refused, "." and ".." refused), not empty, valid UTF-8 and within the byte limit.
    // Names arrive from documents, drops and peers, so every path made from one checks this first.
    bool isSafeFileName() const;
};

bool isSafeFileName(std::string_view name);

} // namespace tandrel

template <> struct std::hash<tandrel::MediaName> {
    std::size_t operator()(const tandrel::MediaName& name) const noexcept {
        return std::hash<std::string>{}(name.rawValue);
    }
};
