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

// A media file opened for sending; closed when the last holder lets go.
class OpenedMediaFile {
public:
    OpenedMediaFile(int descriptor, std::uint64_t size, timespec modified)
        : descriptor_(descriptor), size_(size), modified_(modified) {}

    int descriptor() const { return descriptor_.get(); }
    std::uint64_t size() const { return size_; }
    const timespec& modified() const { return modified_; }

private:
    FileDescriptor descriptor_;
    std::uint64_t size_;
    timespec modified_;
};

// Opens the file that a requested name stands for, or none. Names come from the network, so only
// a single safe path component is taken; as in the container, a file in the staging directory wins
// over one in the media directory. The file must be a regular file reached without following a
// symbolic link, so nothing outside the container's folders can be sent.
std::shared_ptr<const OpenedMediaFile> openServedMediaFile(const ServedMedia& media, std::string_view name);

} // namespace tandrel
