#pragma once
// What the media explorer hands back: the chosen source (an NDI source, a capture device, a URL or
// a file) as the version-1 layer record the layer and slide lists turn into a layer or a slide.

#include "model/records/SlideData_v1.h"

#include <QString>
#include <QUrl>

#include <string>
#include <variant>

namespace tandrel {

struct NdiResource {
    std::string sourceName;
    friend bool operator==(const NdiResource&, const NdiResource&) = default;
};
struct CaptureResource {
    std::string deviceName;
    // The capture source string that names the device ("F", "X/<id>").
    std::string params;
    friend bool operator==(const CaptureResource&, const CaptureResource&) = default;
};
struct UrlResource {
    // The URL's absolute (encoded) form.
    std::string url;
    friend bool operator==(const UrlResource&, const UrlResource&) = default;
};
using MediaResource = std::variant<NdiResource, CaptureResource, UrlResource>;

namespace MediaChoice {

// Every choice: a new 7-character identifier, scaling "fit", looping.
SlideData_v1 ndiRecord(const std::string& sourceName);
SlideData_v1 captureRecord(const std::string& deviceName, const std::string& params);
// Named after the last path component without its extension (the host when the path has none);
// the media is the URL's absolute form. Movies play as files, playlists as streams, pictures as
// images; any other network address is a stream and any other file a video file.
SlideData_v1 urlRecord(const QUrl& url);
SlideData_v1 fileRecord(const QString& path);

} // namespace MediaChoice

} // namespace tandrel
