// Many readers of a large file against a server short of descriptors, for hostile_downloads.sh:
// <readers> clients (50 to a loopback source address) each ask for <large>, read its answer's head
// and then hold the transfer open, reading nothing more. Then a wired client downloads each of the
// <probes> (paths separated by commas: a small file stands for a page, a large one for a player's
// download); a probe told to come back (503 with Retry-After) comes back once, as told. Prints how the
// readers were answered (by status, "closed" for no answer) and each probe's statuses and seconds,
// the wait included.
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
int answerStatus(int socket, std::string& head) {
    char byte;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        if (::recv(socket, &byte, 1, 0) != 1)
            return 0;
        head += byte;
    }
    return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
}

int answerStatus(int socket) {
    std::string head;
    return answerStatus(socket, head);
}

// The seconds a head's Retry-After asks for, or -1 without one.
int retryAfter(const std::string& head) {
    const std::string field = "\r\nRetry-After: ";
    const auto at = head.find(field);
    return at == std::string::npos ? -1 : std::atoi(head.c_str() + at + field.size());
}

// Statuses and seconds of a GET of `path` on a connection of its own, reading the body whole, and once
// more after the wait a refusal asks for.
std::pair<std::string, double> probe(int port, const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    std::string statuses;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int socket = connectFrom(source(900), port);
        if (socket < 0)
            return {statuses + "refused", -1};
        sendAll(socket, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        std::string head;
        const int status = answerStatus(socket, head);
        char buffer[64 << 10];
        while (::recv(socket, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(socket);
        statuses += (attempt > 0 ? "," : "") + std::to_string(status);
        if (status != 503 || retryAfter(head) < 0 || attempt > 0)
            break;
        std::this_thread::sleep_for(std::chrono::seconds(retryAfter(head)));
    }
    return {statuses, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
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
        std::printf(" %s: %s in %.3f s", path.c_str(), probeStatus.c_str(), probeSeconds);
        at = comma + 1;
    }
    std::printf("\n");
    // The readers' transfers end with this process.
    for (int socket : readers)
        if (socket >= 0)
            ::close(socket);
    return 0;
}
