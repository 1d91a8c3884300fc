// The processor time a server takes per small request: `requests` GETs of `path` from 4 client
// threads, each on one kept-alive connection or each GET on a new connection; prints the server's
// processor milliseconds per 1,000 requests (its processes' user and system time over the run, as
// the system counts it), the run's wall seconds and the requests that failed. Driven by
// request_cost.sh.
//
// usage: request_cost <port> <path> <requests> <kept-alive|new> <pid,pid,...>
#include "LoopbackClients.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace tandrel::bench;

namespace {

long processorTicks(const std::vector<int>& processes) {
    long total = 0;
    for (const int pid : processes) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string field;
        // user and system time are the 14th and 15th fields; the name (2nd) holds no blank here
        for (int index = 1; index <= 15 && stat >> field; ++index)
            if (index >= 14)
                total += std::stol(field);
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: request_cost <port> <path> <requests> <kept-alive|new> <pid,pid,...>\n";
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string path = argv[2];
    const int requests = std::atoi(argv[3]);
    const bool keptAlive = std::string(argv[4]) == "kept-alive";
    const auto processes = processIds(argv[5]);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    constexpr int threads = 4;
    std::atomic<int> failed{0};
    const long before = processorTicks(processes);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int index = 0; index < threads; ++index)
        clients.emplace_back([&] {
            int socket = -1;
            for (int done = 0; done < requests / threads; ++done) {
                if (socket < 0)
                    socket = connectFrom("127.0.0.1", port);
                if (socket < 0 || !sendAll(socket, request) || !readAnswer(socket)) {
                    ++failed;
                    if (socket >= 0)
                        ::close(socket);
                    socket = -1;
                    continue;
                }
                if (!keptAlive) {
                    // Closed with a reset: thousands of closed connections would otherwise wait out
                    // their time on this side and use up the machine's loopback ports.
                    const linger reset{1, 0};
                    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                    ::close(socket);
                    socket = -1;
                }
            }
            if (socket >= 0)
                ::close(socket);
        });
    for (auto& client : clients)
        client.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double milliseconds =
        double(processorTicks(processes) - before) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
    std::printf("%.1f %.2f %d\n", milliseconds * 1000.0 / requests, wall, failed.load());
    return 0;
}
