#pragma once
// The ffmpeg program serving a file as a live stream to the one client it waits for, as an encoder
// does (`-re`, an output that listens): killed when destroyed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tandrel::testing {

class FFmpegListener {
public:
    // Plays `file` into `output` (the output's format and codec arguments, then its URL).
    FFmpegListener(const std::string& file, const std::vector<std::string>& output) {
        std::vector<std::string> arguments{"ffmpeg", "-v", "error", "-nostdin", "-re", "-i", file};
        arguments.insert(arguments.end(), output.begin(), output.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&process_, "ffmpeg", &actions, nullptr, argv.data(), environ) != 0)
            process_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~FFmpegListener() {
        if (process_ <= 0)
            return;
        ::kill(process_, SIGKILL);
        ::waitpid(process_, nullptr, 0);
    }
    FFmpegListener(const FFmpegListener&) = delete;
    FFmpegListener& operator=(const FFmpegListener&) = delete;

    bool started() const { return process_ > 0; }

private:
    pid_t process_ = -1;
};

} // namespace tandrel::testing
