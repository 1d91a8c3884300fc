/*
 * Validation is layered. isAcceptable rejects obviously unfinished text, networkUrl parses
 * strictly and checks the scheme and host or port, and isStreamingScheme matches the scheme
 * against a fixed list.
 */
#include "ui/media/UrlValidator.h"

#include <array>

namespace tandrel {

bool UrlValidator::isStreamingScheme(const QString& scheme) {
    static const std::array<QString, 7> schemes{"http", "https", "rtsp", "rtmp", "srt", "udp", "rtp"};
    // Lowered first, so "RTSP" matches "rtsp".
    const QString lower = scheme.toLower();
    for (const QString& known : schemes)
        if (lower == known)
            return true;
    return false;
}

std::optional<QUrl> UrlValidator::networkUrl(const QString& text) {
    // StrictMode makes text with invalid characters fail isValid instead of being repaired.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !isStreamingScheme(url.scheme()))
        return std::nullopt;
    // udp://@:1234 and srt://:9000 listen on a port without naming a host.
    if (url.host().isEmpty() && url.port() == -1)
        return std::nullopt;
    return url;
}

bool UrlValidator::isAcceptable(const QString& text) {
    if (text.endsWith("://") || text.endsWith(":/") || !text.contains(':'))
        return false;
    return networkUrl(text).has_value();
}

} // namespace tandrel
