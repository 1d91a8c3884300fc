/*
 * Maps a file name to the content type sent with served media files, by a fixed table keyed on
 * lowercase extensions. The lookup lowercases the name's last extension, scans the table and falls
 * back to a generic binary type when nothing matches.
 */
#include "media/server/MimeTypes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tandrel {

namespace {

// Keys are lowercase and each appears once, so the order of entries does not matter; the lookup
// scans them in turn.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> table{{
    {"mov", "video/quicktime"}, {"qt", "video/quicktime"},   {"mp4", "video/mp4"},
    {"m4v", "video/x-m4v"},     {"mkv", "video/x-matroska"}, {"webm", "video/webm"},
    {"avi", "video/x-msvideo"}, {"mpg", "video/mpeg"},       {"mpeg", "video/mpeg"},
    {"ts", "video/mp2t"},       {"mxf", "application/mxf"},  {"png", "image/png"},
    {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
    {"heic", "image/heic"},     {"heif", "image/heif"},      {"tif", "image/tiff"},
    {"tiff", "image/tiff"},     {"bmp", "image/bmp"},        {"webp", "image/webp"},
    {"svg", "image/svg+xml"},   {"mp3", "audio/mpeg"},       {"m4a", "audio/mp4"},
    {"wav", "audio/wav"},       {"aif", "audio/aiff"},       {"aiff", "audio/aiff"},
    {"txt", "text/plain"},      {"html", "text/html"},       {"htm", "text/html"},
    {"css", "text/css"},        {"js", "text/javascript"},   {"json", "application/json"},
    {"pdf", "application/pdf"},
}};

} // namespace

std::string contentTypeForFileName(std::string_view fileName) {
    // Only the text after the last dot counts: "clip.final.MOV" gives "mov", while "clip." gives
    // an empty extension that matches no key.
    auto dot = fileName.rfind('.');
    if (dot != std::string_view::npos) {
        std::string extension(fileName.substr(dot + 1));
        // Each char goes to tolower as unsigned char, since a negative char value is undefined
        // there; this makes "JPG" match "jpg".
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto& [known, type] : table)
            if (known == extension)
                return std::string(type);
    }
    // Also the answer for a name without any dot.
    return "application/octet-stream";
}

} // namespace tandrel
