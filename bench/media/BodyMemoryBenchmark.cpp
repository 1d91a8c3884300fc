// The media server's resident memory as request bodies come and go, the server (serve_media_driver,
// with the gateway's route) in a process of its own: at start; after each of <rounds> rounds in
// which <bodies> clients at once post a body of 1 to 8 MiB to the gateway's route at full speed,
// once all their connections have closed; then a 4 KiB GET's latency (median and p99, ms) on the
// quiet server and while 100 clients trickle declared 8 MiB bodies, with the most resident memory
// meanwhile, and the resident memory once the tricklers have gone. Memory in KiB.
//
// usage: body_memory_benchmark [rounds] [bodies] [requests]
#include "LoopbackClients.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace tandrel::bench;
using namespace std::chrono_literals;

namespace {

const std::string postPath = "/Gtandrel/state-update";

// serve_media_driver on a folder, stopped when this goes.
class Server {
public:
    explicit Server(const std::string& folder) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            std::exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = SERVE_MEDIA_DRIVER;
        char* arguments[] = {program.data(), const_cast<char*>(folder.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments, environ) != 0) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        if (line.rfind("port ", 0) != 0) {
            std::fprintf(stderr, "serve_media_driver did not start\n");
            std::exit(1);
        }
        port_ = std::atoi(line.c_str() + 5);
    }
    ~Server() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }
    std::vector<int> processes() const { return {pid_}; }

private:
    pid_t pid_ = 0;
    int port_ = 0;
};

// Sends the whole text, waiting as the server takes it; false when the server stops taking it.
bool sendWaiting(int socket, const char* data, std::size_t length) {
    timeval timeout{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    while (length > 0) {
        auto sent = ::send(socket, data, length, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

// The status of the answer's head; 0 when the connection closed before one came.
int answerStatus(int socket) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n") == std::string::npos) {
        auto count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            return 0;
        head.append(buffer, static_cast<std::size_t>(count));
    }
    return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
}

// `bodies` clients at once, each from a source of its own group, post bodies of lengths spread from
// 1 to 8 MiB and close; answers how many were given each status (0: closed without an answer).
std::map<int, int> postRound(int port, int bodies) {
    static const std::string payload(8u << 20, 'x');
    std::mutex mutex;
    std::map<int, int> statuses;
    std::vector<std::thread> clients;
    for (int index = 0; index < bodies; ++index)
        clients.emplace_back([&, index] {
            const std::size_t length = (1u << 20) + static_cast<std::size_t>(index % 16) * (448u << 10);
            const std::string head = "POST " + postPath +
                                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                     "Content-Length: " +
                                     std::to_string(length) + "\r\nConnection: close\r\n\r\n";
            int socket = connectFrom(source(600 + index / 20), port);
            int status = 0;
            if (socket >= 0 && sendWaiting(socket, head.data(), head.size()) &&
                sendWaiting(socket, payload.data(), length))
                status = answerStatus(socket);
            else if (socket >= 0)
                status = answerStatus(socket); // refused on the way
            ::close(socket);
            std::lock_guard lock(mutex);
            ++statuses[status];
        });
    for (auto& client : clients)
        client.join();
    return statuses;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 6;
    const int bodies = argc > 2 ? std::atoi(argv[2]) : 100;
    const int requests = argc > 3 ? std::atoi(argv[3]) : 200;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    char folderTemplate[] = "/tmp/body-memory-XXXXXX";
    const std::string folder = ::mkdtemp(folderTemplate);
    std::ofstream(folder + "/small.mov") << std::string(4096, 's');
    const std::string small = "/media/small.mov";
    {
        Server server(folder);
        const int port = server.port();
        const auto processes = server.processes();
        latencies(port, small, 20); // the engine's threads have served once
        std::this_thread::sleep_for(500ms);
        std::printf("start rss %ld\n", residentKibibytes(processes));
        for (int round = 1; round <= rounds; ++round) {
            auto statuses = postRound(port, bodies);
            std::this_thread::sleep_for(1s); // the server has closed them all
            std::printf("round %d rss %ld (answers:", round, residentKibibytes(processes));
            for (const auto& [status, count] : statuses)
                std::printf(" %d x%d", status, count);
            std::printf(")\n");
            std::fflush(stdout);
        }
        auto quiet = latencies(port, small, requests);
        std::printf("quiet get %.2f %.2f\n", quiet.median, quiet.p99);
        {
            TrickledBodies tricklers(port, postPath, 100);
            auto attacked = underAttack(port, small, requests, processes, [&] { tricklers.step(); });
            std::printf("trickled-bodies get %.2f %.2f most rss %ld\n", attacked.latency.median,
                        attacked.latency.p99, attacked.mostResidentKibibytes);
        }
        std::this_thread::sleep_for(1s);
        std::printf("after trickled-bodies rss %ld\n", residentKibibytes(processes));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
