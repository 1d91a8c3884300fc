// A normal request's latency and the server's memory while it is under one attack after another,
// for nginx_comparison.sh. Measures first on the quiet server, then with <slow> connections that
// trickle a request head and <idle> kept-alive connections open ("busy"), then with 8 clients that
// download <large> at 200 KiB/s each ("slow-readers"), then with 100 clients that each declare an
// 8 MiB body and trickle it ("trickled-bodies"; a client refused or cut off starts again). Each
// connection group uses its own loopback source addresses, as separate machines would. Prints
// "<phase> <median> <p99>" in milliseconds and, for the attacks, the most resident memory of the
// server's processes (their ids given, comma-separated) while the attack lasted, in KiB.
//
// usage: busy_server_latency <port> <path> <slow> <idle> <large> <post-path> <pids> [requests]
#include "LoopbackClients.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tandrel::bench;

namespace {

void print(const char* phase, const UnderAttack& figures) {
    std::printf("%s %.2f %.2f rss %ld\n", phase, figures.latency.median, figures.latency.p99,
                figures.mostResidentKibibytes);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: busy_server_latency <port> <path> <slow> <idle> <large> <post-path> <pids> "
                     "[requests]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string path = argv[2];
    const int slow = std::atoi(argv[3]);
    const int idle = std::atoi(argv[4]);
    const std::string large = argv[5];
    const std::string postPath = argv[6];
    const std::vector<int> processes = processIds(argv[7]);
    const int requests = argc > 8 ? std::atoi(argv[8]) : 200;
    raiseDescriptorLimit();

    auto quiet = latencies(port, path, requests);
    std::printf("quiet %.2f %.2f\n", quiet.median, quiet.p99);

    {
        Attackers held;
        for (int index = 0; index < slow; ++index) {
            int socket = connectFrom(source(index / 20), port);
            sendAll(socket, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
            held.sockets.push_back(socket);
        }
        for (int index = 0; index < idle; ++index) {
            int socket = connectFrom(source(100 + index / 20), port);
            sendAll(socket, "HEAD " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            held.sockets.push_back(socket);
        }
        for (std::size_t index = static_cast<std::size_t>(slow); index < held.sockets.size(); ++index)
            if (held.sockets[index] >= 0)
                readAnswer(held.sockets[index], true);
        print("busy", underAttack(port, path, requests, processes, [] {}));
    }

    {
        // 20 KiB every 100 ms from a small receive buffer: 200 KiB/s each.
        Attackers readers;
        readers.open = [&](int index) {
            int socket = connectFrom(source(300 + index), port, 32 << 10);
            sendAll(socket, "GET " + large + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            return socket;
        };
        for (int index = 0; index < 8; ++index)
            readers.sockets.push_back(readers.open(index));
        print("slow-readers", underAttack(port, path, requests, processes, [&] {
                  for (int index = 0; index < 8; ++index) {
                      int& socket = readers.sockets[static_cast<std::size_t>(index)];
                      if (socket < 0 || letGo(socket, false)) {
                          ::close(socket);
                          socket = readers.open(index);
                      }
                  }
              }));
    }

    {
        TrickledBodies tricklers(port, postPath, 100);
        print("trickled-bodies", underAttack(port, path, requests, processes, [&] { tricklers.step(); }));
    }
    return 0;
}
