#pragma once
// The media files the server may send: the folders of the current scene's container, held as an
// immutable snapshot that request threads read while the main thread swaps in a new one.
#include "media/FileDescriptor.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace tandrel {

struct ServedMedia {
    std::filesystem::path stagingDirectory;
    std::optional<std::filesystem::path> mediaDirectory;
};

// A media file opened for sending. The descriptor is shared so that the engine can take it over.
struct OpenedMediaFile {
    std::shared_ptr<FileDescriptor> descriptor;
    std::uint64_t size = 0;
    timespec modified{};
};

// What a request for a name found: the file, nothing (missing, or not a file that may be sent), or
// no descriptor or memory to open it with, which says nothing of whether it exists.
struct ServedMediaLookup {
    std::optional<OpenedMediaFile> file;
    bool outOfResources = false;
};

// Opens the file that a requested name stands for. Names come from the network, so only a single
// safe path component is taken; as in the container, a file in the staging directory wins over one
// in the media directory. The file must be a regular file reached without following a symbolic
// link, neither its name nor its folder, so nothing outside the container's folders can be sent.
ServedMediaLookup openServedMediaFile(const ServedMedia& media, std::string_view name);

} // namespace tandrel
