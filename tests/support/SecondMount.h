#pragma once

// Runs checks where a folder is mounted a second time: the same files under another path that no
// symbolic link explains (as on a volume that ignores case, or a folder bound elsewhere). The checks
// run in a child process with a mount namespace of its own, so that the mount is gone with it and
// the test's own namespace never sees it. Needs root (CAP_SYS_ADMIN).

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tandrel::test {

struct SecondMountRun {
    std::optional<std::string> notMounted; // why the folder could not be mounted again
    std::string answer;                    // what the checks returned
};

// Mounts `source` again on `folder` (which must exist), runs `checks` there and returns their answer.
inline SecondMountRun withSecondMount(const std::filesystem::path& source,
                                      const std::filesystem::path& folder,
                                      const std::function<std::string()>& checks) {
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {std::string("no pipe: ") + std::strerror(errno), {}};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // The child has one thread, which a new mount namespace needs.
        const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                             ::mount(source.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
        const std::string answer = mounted ? checks() : std::string(std::strerror(errno));
        for (std::size_t written = 0; written < answer.size();) {
            const ssize_t wrote = ::write(pipe[1], answer.data() + written, answer.size() - written);
            if (wrote <= 0)
                break;
            written += std::size_t(wrote);
        }
        ::_exit(mounted ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, std::size_t(got));
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {"the child did not end", {}};
    if (WEXITSTATUS(status) != 0)
        return {"cannot mount again: " + answer, {}};
    return {std::nullopt, answer};
}

} // namespace tandrel::test
