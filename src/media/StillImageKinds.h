#pragma once
// The kinds of file, by their extension in lower case, that play as still images: what the media
// lists make image layers of on a drop or an import, and what the file choosers offer beside
// movies. The still decode reads each of them on every machine set up from the project's package
// list; OpenEXR pictures are not among them, as no decoder there reads them as stills.
#include <array>
#include <string>
#include <string_view>

namespace tandrel {

inline constexpr std::array<std::string_view, 11> stillImageExtensions{
    "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "heic", "heif", "svg"};

// Whether `fileName` (a name, path or URL path) ends in one of the extensions, in any case.
bool isStillImageName(std::string_view fileName);

// "*.png *.jpg …": the extensions as the name filter of a file chooser.
std::string stillImageNamePatterns();

} // namespace tandrel
