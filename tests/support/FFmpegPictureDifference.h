#pragma once
// How far a decoded still lies from the ffmpeg program's decode of a file, channel by channel.
// Header only: its users link Qt Gui, the support library does not.
#include "support/VideoClips.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tandrel::testing {

struct PictureDifference {
    double mean;
    int largest;
};

// None when ffmpeg decodes the file to another size than `decoded`'s.
inline std::optional<PictureDifference> differenceFromFFmpeg(const QImage& decoded,
                                                             const std::filesystem::path& reference) {
    const QImage ours = decoded.convertToFormat(QImage::Format_RGBA8888);
    const std::string wanted = ffmpegPicture(reference);
    if (wanted.size() != std::size_t(ours.width()) * std::size_t(ours.height()) * 4)
        return std::nullopt;
    long long total = 0;
    int largest = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width() * 4; ++x) {
            const int difference = std::abs(ours.constScanLine(y)[x] -
                                            std::uint8_t(wanted[std::size_t(y * ours.width() * 4 + x)]));
            total += difference;
            largest = std::max(largest, difference);
        }
    return PictureDifference{double(total) / double(wanted.size()), largest};
}

} // namespace tandrel::testing
