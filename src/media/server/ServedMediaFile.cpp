#include "media/server/ServedMediaFile.h"

#include "media/MediaName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tandrel {

namespace {

enum class Lookup { missing, refused, opened, outOfResources };

// Whether an open failed for want of descriptors or memory, not for anything about the file.
bool outOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// Opens `name` directly inside `folder`: no symbolic link as the last component (the name has no
// other), only regular files; O_NONBLOCK so that a FIFO cannot stall the engine's thread.
Lookup openInFolder(const std::filesystem::path& folder, const std::string& name,
                    std::optional<OpenedMediaFile>& file) {
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
        return outOfResources(errno) ? Lookup::outOfResources : Lookup::missing;
    struct stat status {};
    if (::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return outOfResources(errno) ? Lookup::outOfResources : Lookup::missing;
    if (!S_ISREG(status.st_mode))
        return Lookup::refused;
    auto opened = std::make_shared<FileDescriptor>(
        ::openat(directory.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (opened->get() < 0)
        return outOfResources(errno) ? Lookup::outOfResources : Lookup::refused;
    if (::fstat(opened->get(), &status) != 0 || !S_ISREG(status.st_mode))
        return Lookup::refused;
    ::posix_fadvise(opened->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    file = OpenedMediaFile{std::move(opened), static_cast<std::uint64_t>(status.st_size), status.st_mtim};
    return Lookup::opened;
}

} // namespace

ServedMediaLookup openServedMediaFile(const ServedMedia& media, std::string_view name) {
    ServedMediaLookup lookup;
    if (!isSafeFileName(name))
        return lookup;
    const std::string component(name);
    // Whatever exists in the staging directory under the name decides, as it does for the container.
    auto staged = openInFolder(media.stagingDirectory, component, lookup.file);
    if (staged == Lookup::missing && media.mediaDirectory)
        staged = openInFolder(*media.mediaDirectory, component, lookup.file);
    lookup.outOfResources = staged == Lookup::outOfResources;
    return lookup;
}

} // namespace tandrel
