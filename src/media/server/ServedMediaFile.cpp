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

// Opens `name` directly inside `folder` with one open of the folder, one of the name in it and one
// fstat of what was opened. The folder is opened without following it: the window takes the
// container's folders as they are set, without a look, and a media folder that is a symbolic link
// would make any folder of the user's part of what is served, so such a folder counts as missing.
// O_NOFOLLOW refuses a symbolic link as the name (it has no other component), O_NONBLOCK keeps a
// FIFO from stalling the engine's thread and O_NOCTTY a terminal from becoming the process's;
// anything but a regular file is refused once opened. Only a name that is not there (or a folder
// that is not) counts as missing.
Lookup openInFolder(const std::filesystem::path& folder, const std::string& name,
                    std::optional<OpenedMediaFile>& file) {
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0) {
        const int error = errno;
        return outOfResources(error) ? Lookup::outOfResources : Lookup::missing;
    }
    auto opened = std::make_shared<FileDescriptor>(
        ::openat(directory.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened->get() < 0) {
        const int error = errno;
        if (outOfResources(error))
            return Lookup::outOfResources;
        return error == ENOENT || error == ENOTDIR ? Lookup::missing : Lookup::refused;
    }
    struct stat status {};
    if (::fstat(opened->get(), &status) != 0 || !S_ISREG(status.st_mode))
        return Lookup::refused;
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
