#pragma once
// Judges the text an operator types as the address of a network media source. Only the network
// protocols the players stream from are accepted: a typed file:, data: or FFmpeg-internal address
// (concat:, pipe:, subfile:) would let a text steer what the players read.

#include <QString>
#include <QUrl>

#include <optional>

namespace tandrel {

class UrlValidator {
public:
    // http, https, rtsp, rtmp, srt, udp, rtp.
    static bool isStreamingScheme(const QString& scheme);

    // The URL the text names when it parses strictly, has a streaming scheme and names a host or
    // a port; none otherwise.
    static std::optional<QUrl> networkUrl(const QString& text);

    // Whether the URL picker may open the text: not an unfinished "scheme://" or "scheme:/",
    // holding a ":", and naming a network URL.
    static bool isAcceptable(const QString& text);
};

} // namespace tandrel
