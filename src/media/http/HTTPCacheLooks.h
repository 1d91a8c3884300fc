#pragma once
// What the system's cache was last seen to hold whole of the files that answers send, shared by the
// transfers of the process, so that transfers of one file at once (players fetching the same clip as a
// show starts) look at each page once between them, not once each: a look costs in proportion to the
// pages, about as much as sending them. What was seen counts for as long as a transfer's own look does,
// then is looked at again; stretches seen close together in time join, counted from the older look.
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace tandrel {

// What was found in the cache, or read into it, this recently is sent without a look again: the system
// lets the pages it has just been asked for go last. Once the client has kept the answer waiting longer,
// some of it may have gone, and it is looked at again.
inline constexpr std::chrono::milliseconds httpCacheTrustedFor{100};

class HTTPCacheLooks {
public:
    using Clock = std::chrono::steady_clock;
    struct File {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const File&) const = default;
    };

    explicit HTTPCacheLooks(Clock::duration trusted) : trusted_(trusted) {}
    static HTTPCacheLooks& processWide();

    // When the bytes [from, to) of the file were seen whole in the cache, if that is still trusted now.
    std::optional<Clock::time_point> seenWhole(const File& file, std::uint64_t from, std::uint64_t to,
                                               Clock::time_point now);
    // The bytes [from, to) of the file were found whole in the cache at `now`.
    void seen(const File& file, std::uint64_t from, std::uint64_t to, Clock::time_point now);

private:
    struct Seen {
        File file;
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        Clock::time_point at{};
    };
    Seen& slotOf(const File& file);

    const Clock::duration trusted_;
    std::mutex mutex_;
    // A few files at once are looked at in a show; one that meets another's slot takes it.
    std::array<Seen, 64> seen_{};
};

} // namespace tandrel
