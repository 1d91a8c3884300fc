#pragma once
// The kinds of file, by their extension in lower case, that play as still images: what the media
// lists make image layers of on a drop or an import, and what the file choosers offer beside
// movies. The still decode reads each of them on every machine set up from the project's package
// list (through Qt's readers, libheif or FFmpeg).
#include <array>
#include <string>
#include <string_view>

namespace tandrel {

inline constexpr std::array<std::string_view, 17> stillImageExtensions{
    "png",  "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "heic",
    "heif", "svg", "avif", "ico", "tga", "jp2", "ppm",  "exr"};

// Whether `fileName` (a name, path or URL path) ends in one of the extensions, in any case.
bool isStillImageName(std::string_view fileName);

// Whether `fileName`'s extension names a picture: one of the extensions, or any kind the MIME
// database calls an image. Such a file is an image layer, which decodes or fails as a picture.
bool isImageTypeName(std::string_view fileName);

// "*.png *.jpg …": the extensions as the name filter of a file chooser.
std::string stillImageNamePatterns();

} // namespace tandrel
