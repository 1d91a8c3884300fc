#include "media/server/ServedMediaFile.h"

#include "media/MediaName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tandrel {

namespace {

enum class Lookup { missing, refused, opened };

// Opens `name` directly inside `folder`: no symbolic link as the last component (the name has no
// other), only regular files; O_NONBLOCK so that a FIFO cannot stall the engine's thread.
Lookup openInFolder(const std::filesystem::path& folder, const std::string& name,
                    std::shared_ptr<const OpenedMediaFile>& file) {
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
        return Lookup::missing;
    struct stat status {};
    if (::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Lookup::missing;
    if (!S_ISREG(status.st_mode))
        return Lookup::refused;
    FileDescriptor opened(
        ::openat(directory.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (opened.get() < 0 || ::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return Lookup::refused;
    ::posix_fadvise(opened.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    file = std::make_shared<OpenedMediaFile>(opened.release(), static_cast<std::uint64_t>(status.st_size),
                                             status.st_mtim);
    return Lookup::opened;
}

} // namespace

std::shared_ptr<const OpenedMediaFile> openServedMediaFile(const ServedMedia& media, std::string_view name) {
    if (!isSafeFileName(name))
        return nullptr;
    const std::string component(name);
    std::shared_ptr<const OpenedMediaFile> file;
    // Whatever exists in the staging directory under the name decides, as it does for the container.
    auto staged = openInFolder(media.stagingDirectory, component, file);
    if (staged != Lookup::missing || !media.mediaDirectory)
        return file;
    openInFolder(*media.mediaDirectory, component, file);
    return file;
}

} // namespace tandrel
