// A storm of downloads that are asked for and never read, for hostile_downloads.sh: <addresses> loopback
// source addresses open <per-address> connections each, every one asking for <large>; after two
// seconds all of them close without having read a byte. Then a wired client downloads <probe> from a
// fresh address (given 15 s), the server's open descriptors are watched until they are back to what
// they were before the storm (given 30 s), and the probe is downloaded once more. Prints the
// descriptors before, at the storm's height and after, how long they took to come back, and each
// probe's seconds ("timed-out" when it did not come whole).
//
// usage: download_storm <port> <large> <probe> <pids> [addresses] [per-address]
#include "LoopbackClients.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace tandrel::bench;

namespace {

using namespace std::chrono_literals;

void printProbe(const char* name, double seconds) {
    if (seconds < 0)
        std::printf("%s timed-out\n", name);
    else
        std::printf("%s %.3f s\n", name, seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: download_storm <port> <large> <probe> <pids> [addresses] [per-address]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string large = argv[2];
    const std::string probe = argv[3];
    const std::vector<int> processes = processIds(argv[4]);
    const int addresses = argc > 5 ? std::atoi(argv[5]) : 80;
    const int perAddress = argc > 6 ? std::atoi(argv[6]) : 50;
    raiseDescriptorLimit();

    const long idle = openDescriptors(processes);
    std::printf("idle-descriptors %ld\n", idle);
    printProbe("probe-before", downloadSeconds(port, probe, source(900), 15));

    long height = 0;
    {
        Attackers storm;
        int refused = 0;
        for (int address = 0; address < addresses; ++address) {
            for (int index = 0; index < perAddress; ++index) {
                // A small receive buffer: the server's answer stops at once, as it would for a client
                // that reads nothing.
                int socket = connectFrom(source(1000 + address), port, 4096);
                if (socket < 0 || !sendAll(socket, "GET " + large + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
                    ++refused;
                storm.sockets.push_back(socket);
            }
        }
        std::this_thread::sleep_for(2s); // the server takes them up and starts its answers
        height = openDescriptors(processes);
        std::printf("storm %d connections (%d not connected), descriptors %ld\n", addresses * perAddress,
                    refused, height);
    } // closed, nothing read

    printProbe("probe-after", downloadSeconds(port, probe, source(901), 15));
    const auto closed = std::chrono::steady_clock::now();
    long now = openDescriptors(processes);
    while (now > idle && std::chrono::steady_clock::now() - closed < 30s) {
        std::this_thread::sleep_for(100ms);
        now = openDescriptors(processes);
    }
    const double settled = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    if (now > idle)
        std::printf("descriptors still %ld after %.0f s\n", now, settled);
    else
        std::printf("descriptors back to %ld within %.1f s\n", now, settled);
    printProbe("probe-later", downloadSeconds(port, probe, source(902), 15));
    return 0;
}
