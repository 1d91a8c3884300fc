// Many readers of a large file against a server short of descriptors, for hostile_downloads.sh:
// <readers> clients (50 to a loopback source address) each ask for <large>, read its answer's head
// and then hold the transfer open, reading nothing more. Then a wired client downloads each of the
// <probes> (paths separated by commas: a small file stands for a page, a large one for a player's
// download). Prints how the readers were answered (by status, "closed" for no answer) and each
// probe's status and seconds.
//
// usage: descriptor_shortage <port> <large> <probes> [readers]
#include "LoopbackClients.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace tandrel::bench;

namespace {

// The status of the answer whose head arrives on `socket` (0 when it closes or says nothing
// within ten seconds); the body is left unread.
int answerStatus(int socket) {
    std::string head;
    char byte;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        if (::recv(socket, &byte, 1, 0) != 1)
            return 0;
        head += byte;
    }
    return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
}

// Status and seconds of one GET of `path` on a connection of its own, reading the body whole.
std::pair<int, double> probe(int port, const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    int socket = connectFrom(source(900), port);
    if (socket < 0)
        return {0, -1};
    sendAll(socket, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const int status = answerStatus(socket);
    char buffer[64 << 10];
    while (::recv(socket, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(socket);
    return {status, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: descriptor_shortage <port> <large> <probes> [readers]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string large = argv[2];
    const int count = argc > 4 ? std::atoi(argv[4]) : 400;
    raiseDescriptorLimit();

    std::vector<int> readers;
    for (int index = 0; index < count; ++index) {
        int socket = connectFrom(source(2000 + index / 50), port);
        if (socket >= 0)
            sendAll(socket, "GET " + large + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        readers.push_back(socket);
    }
    std::map<int, int> answered;
    for (int socket : readers)
        ++answered[socket < 0 ? -1 : answerStatus(socket)];
    std::printf("%d readers:", count);
    for (const auto& [status, readersAnswered] : answered)
        std::printf(" %s %d",
                    status == -1  ? "refused"
                    : status == 0 ? "closed"
                                  : std::to_string(status).c_str(),
                    readersAnswered);
    std::printf("; meanwhile");
    const std::string probes = argv[3];
    for (std::size_t at = 0; at <= probes.size();) {
        const std::size_t comma = std::min(probes.find(',', at), probes.size());
        const std::string path = probes.substr(at, comma - at);
        const auto [probeStatus, probeSeconds] = probe(port, path);
        std::printf(" %s: %d in %.3f s", path.c_str(), probeStatus, probeSeconds);
        at = comma + 1;
    }
    std::printf("\n");
    // The readers' transfers end with this process.
    for (int socket : readers)
        if (socket >= 0)
            ::close(socket);
    return 0;
}
