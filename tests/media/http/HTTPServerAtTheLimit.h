#pragma once
// An engine in a child process of its own at a low descriptor limit, so that the test's process keeps
// its own limit for its clients: the test learns the child's port and asks, when it likes, whether the
// program's own files still open there. The child dies with the test's process, and is killed should
// the test end before it.
#include "media/http/HTTPServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tandrel {

class HTTPServerAtTheLimit {
public:
    // `routes` makes the server's routes in the child.
    HTTPServerAtTheLimit(rlim_t limit, const std::function<HTTPRouter()>& routes, HTTPServerLimits limits) {
        if (::pipe(fromChild_) != 0 || ::pipe(toChild_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0)
            serve(limit, routes, limits);
        if (pid_ > 0 && ::read(fromChild_[0], &port_, sizeof port_) != sizeof port_)
            port_ = 0;
    }
    ~HTTPServerAtTheLimit() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int descriptor : {fromChild_[0], fromChild_[1], toChild_[0], toChild_[1]})
            if (descriptor >= 0)
                ::close(descriptor);
    }
    HTTPServerAtTheLimit(const HTTPServerAtTheLimit&) = delete;
    HTTPServerAtTheLimit& operator=(const HTTPServerAtTheLimit&) = delete;

    // Where the child listens on 127.0.0.1; 0 when it did not start.
    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }

    // Whether the program's own files (16 of them) open in the child now; none when it is gone.
    std::optional<bool> ownFilesOpen() {
        char opened = 0;
        if (::write(toChild_[1], "o", 1) != 1 || ::read(fromChild_[0], &opened, 1) != 1)
            return std::nullopt;
        return opened == 1;
    }

    // Ends the child: its exit status, 0 unless the limit could not be set (2).
    std::optional<int> end() {
        int status = 0;
        const bool ended = ::write(toChild_[1], "e", 1) == 1 && ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        if (!ended || !WIFEXITED(status))
            return std::nullopt;
        return WEXITSTATUS(status);
    }

private:
    [[noreturn]] void serve(rlim_t limit, const std::function<HTTPRouter()>& routes,
                            HTTPServerLimits limits) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        rlimit low{};
        ::getrlimit(RLIMIT_NOFILE, &low);
        low.rlim_cur = limit;
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
            ::_exit(2);
        HTTPServer server(routes(), limits);
        const std::uint16_t listening = server.listen("127.0.0.1", 0);
        if (::write(fromChild_[1], &listening, sizeof listening) != sizeof listening)
            ::_exit(3);
        char asked = 0;
        while (::read(toChild_[0], &asked, 1) == 1 && asked == 'o') {
            std::vector<int> own;
            for (int index = 0; index < 16; ++index)
                own.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            const char opened =
                std::all_of(own.begin(), own.end(), [](int descriptor) { return descriptor >= 0; });
            for (int descriptor : own)
                if (descriptor >= 0)
                    ::close(descriptor);
            if (::write(fromChild_[1], &opened, 1) != 1)
                ::_exit(3);
        }
        ::_exit(0);
    }

    int fromChild_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace tandrel
