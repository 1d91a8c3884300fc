#pragma once
// A stretch of an open file on its way to a client's socket, by sendfile, without blocking on the
// client or on the disk: each send moves what the socket takes and stops as soon as it is full, so a
// client that takes little at a time holds nobody up and no memory of ours; and it sends only bytes it
// finds in the system's cache, or has just had read there: what is not there is read first, off the
// sending thread (readUnread), so the event loop never waits for a disk. A transfer written in turns
// goes in steps: in its turn a step is read from the file (into the system's cache, by a sendfile to
// nowhere, so no byte is copied; what is there already is not read again), off the event loop; once the turn
// is given back the step is sent as the client takes it. The first step is what a socket holds, each later
// one twice the one before up to 4 MiB: a client that takes its file at full speed seldom waits for a turn, a
// turn read from a disk stays short, and thousands of clients starting at once have their first turns soon,
// so one that starts among them is not kept behind their large reads. Without turns the whole stretch is one
// step. Owns the file's descriptor, and its place among the files the engine's answers send, given back
// only once the descriptor is closed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tandrel {

// A descriptor of /dev/null, which steps are read to, shared by the transfers of an engine and closed
// with the last of them (a grant may still run when the engine has gone). None when it could not be
// opened: steps are then read as they are sent.
using HTTPNowhere = std::shared_ptr<const int>;
HTTPNowhere openHTTPNowhere();

// Appends `length` bytes from `offset` of the file to `bytes` when the system has them all in its
// cache, so the read waits for no disk; else leaves `bytes` as it was and answers false.
bool appendCachedFileBytes(std::string& bytes, int file, std::uint64_t offset, std::uint64_t length);

class HTTPFileTransfer {
public:
    enum class Standing {
        stepRead,   // the step read in a turn waits to be sent
        stepSent,   // the next step waits for its turn
        unread,     // what is sent next is not in the system's cache: to be read first
        socketFull, // the client has to take some before more goes
        done,
        failed // the file ended early, or the client went
    };

    using Place = std::shared_ptr<const void>;

    // Without turns, everything is one step, read as it is sent.
    HTTPFileTransfer(int socket, int file, Place place, HTTPNowhere nowhere, std::uint64_t offset,
                     std::uint64_t length, bool inTurns);
    ~HTTPFileTransfer();
    HTTPFileTransfer(const HTTPFileTransfer&) = delete;
    HTTPFileTransfer& operator=(const HTTPFileTransfer&) = delete;

    // In a turn, off the event loop: reads the next step. `cachedOnly`: takes it only when the system has
    // it all in its cache, reading nothing, so that it may run on any thread; false (nothing done) when it
    // has not. True otherwise, also when there was no step to read.
    bool readStep(bool cachedOnly = false);
    // Off the event loop: reads what send() found missing from the cache.
    void readUnread();
    // Sends the step, 4 MiB of it at most (then others on the thread have their go), fewer bytes when
    // the socket fills or the next MiB is not all in the system's cache. Only on the connection's
    // strand.
    void send();

    // From any thread, for an answer that needs the place: while its client keeps it waiting for room
    // (and nothing else is being done with it) and has acknowledged nothing of it for `stall` by the
    // looks asked so far (the first look, and each that finds some taken, counts from then), closes the
    // file's descriptor and answers its place; the transfer has then failed. None otherwise: a client
    // that takes its answer, however slowly, keeps it. Having had no room is no stall, however long: a
    // slow reader whose socket holds megabytes left unsent has no room for minutes while it takes some.
    Place giveUp(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration stall);
    // Its connection closes: the transfer fails, and never looks at the socket again.
    void end();

    Standing standing() const;
    // Whether any of it has been read.
    bool begun() const;

private:
    // Unmaps and closes the file, under the lock or once nothing else holds the transfer.
    void closeFile();
    // Whether the `length` bytes from the file's current place are all in the system's cache, read
    // whole, so that sending them waits for no disk; when they are, they count as cached from now.
    bool inCache(std::uint64_t length);
    void cachedNow(std::uint64_t length);
    // Sends up to `stretch` bytes from the file's current place; answers how many went.
    std::uint64_t sendStretch(std::uint64_t stretch);
    // Reads `length` bytes from the file's current place to nowhere unless they are in the cache;
    // false when the file ends first.
    bool readAhead(std::uint64_t length);

    mutable std::mutex mutex_;
    const int socket_;
    int file_;
    Place place_;
    const HTTPNowhere nowhere_;
    void* mapped_ = reinterpret_cast<void*>(-1); // the file up to the stretch's end, or none (MAP_FAILED)
    std::uint64_t mappedBytes_ = 0;
    std::uint64_t at_;
    std::uint64_t left_;
    // What has been read and is not sent yet, and what the next step reads.
    std::uint64_t stepLeft_ = 0;
    std::uint64_t nextStep_;
    // What send() found missing from the cache; and where what was last found in the cache or read
    // into it ends, and when, as it is sent without a look again for a moment (where the cache cannot be
    // looked at, each stretch is read before it is sent).
    std::uint64_t unread_ = 0;
    std::uint64_t cachedTo_ = 0;
    std::chrono::steady_clock::time_point cachedAt_{};
    bool begun_ = false;
    Standing standing_;
    // What the client had acknowledged at the last look that found it had taken more, and when.
    std::optional<std::uint64_t> acknowledgedAtLook_;
    std::chrono::steady_clock::time_point takenAt_{};
};

} // namespace tandrel
