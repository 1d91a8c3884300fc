#pragma once
// Clients of the media benchmarks over loopback: connections from source addresses of their own (as
// separate machines would connect, each within the server's per-address limit), a small GET's
// latency, the resident memory of the server's processes, and the attacks that keep it busy.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tandrel::bench {

// A connection to 127.0.0.1:port from `source` (-1 when refused), with reads that give up after 10 s.
int connectFrom(const std::string& source, int port, int receiveBuffer = 0);
// Sends without waiting; false unless all of `text` went.
bool sendAll(int socket, const std::string& text);
// Reads one answer's head and, unless `headOnly`, its Content-Length body.
bool readAnswer(int socket, bool headOnly = false);
// The loopback source address of connection group `group`.
std::string source(int group);
// Of the processes together, in KiB.
long residentKibibytes(const std::vector<int>& processes);
// The open file descriptors of the processes together.
long openDescriptors(const std::vector<int>& processes);
// Process ids written comma-separated.
std::vector<int> processIds(const std::string& commaSeparated);
// Seconds a whole GET of `path` on a connection from `source` took, or -1 when no whole 200 answer
// came within `bound` seconds.
double downloadSeconds(int port, const std::string& path, const std::string& source, double bound);
// Lifts this process's limit of open descriptors to its hard limit.
void raiseDescriptorLimit();
// Whether a read without waiting finds the connection closed (or an answer, when `answerEnds`).
bool letGo(int socket, bool answerEnds);

// In milliseconds, over `requests` GETs of `path`, each on a connection of its own.
struct Latency {
    double median = 0;
    double p99 = 0;
};
Latency latencies(int port, const std::string& path, int requests);

// The latency while `step` runs every 100 ms on a thread of its own (after two seconds of it), and
// the most resident memory seen meanwhile.
struct UnderAttack {
    Latency latency;
    long mostResidentKibibytes = 0;
};
UnderAttack underAttack(int port, const std::string& path, int requests, const std::vector<int>& processes,
                        const std::function<void()>& step);

// Clients that keep a connection busy in their own way, reconnecting when the server lets them go.
struct Attackers {
    std::vector<int> sockets;
    std::function<int(int)> open; // a new connection for client `index`
    Attackers() = default;
    Attackers(const Attackers&) = delete;
    Attackers& operator=(const Attackers&) = delete;
    ~Attackers();
    void closeAll();
};

// `count` clients that each declare an 8 MiB body to `postPath`, send 1 MiB of it at once and then
// 8 KiB a step (80 KiB/s at a step every 100 ms); a client refused or cut off starts again.
class TrickledBodies {
public:
    TrickledBodies(int port, const std::string& postPath, int count);
    void step();
    void closeAll() { clients_.closeAll(); }

private:
    Attackers clients_;
    const std::string piece_;
};

// `count` clients that each send `request` (from 50 to a loopback source address, from connection
// group `firstGroup` on) and take its answer at a trickle, a `step` at a time; a client the server
// lets go is counted and, when `reconnect`, comes again.
class SlowReaders {
public:
    SlowReaders(int port, std::string request, int count, int firstGroup, bool reconnect,
                int receiveBuffer = 0);
    // Takes up to `bytes` of what has come to each client, without waiting.
    void step(std::size_t bytes);
    int cutOff() const { return cutOff_; }
    // Clients connected now.
    int connected() const;
    void closeAll() { clients_.closeAll(); }

private:
    Attackers clients_;
    bool reconnect_;
    int cutOff_ = 0;
};

} // namespace tandrel::bench
