#pragma once
// The bytes that bodies fetched into memory may hold at once, shared by every fetch driver: the
// bodies on their way and those their readers still hold. Many hosts each sending a large still
// cannot together take more.
//
// Each transfer claims at most the length its answer declares (else the largest body it may have)
// and takes its bytes as they come, so that a host that trickles holds only what it sent. Bytes are
// given only while every transfer could still be finished, one after another, with what those
// before it give back: transfers part-way through never wait on each other for ever, and the one
// nearest its end always goes on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tandrel {

class HTTPFetchBudget : public std::enable_shared_from_this<HTTPFetchBudget> {
public:
    // What one transfer holds of the budget; given back whole when it is destroyed.
    class Claim {
    public:
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        // Takes `bytes` more of the body; false (taking nothing) when they must wait for room, or
        // would take it past the most it claimed. Not thread-safe against itself.
        bool take(std::size_t bytes);
        // The body is whole: it holds what it took and claims no more.
        void settle();
        std::size_t taken() const { return used_; }

    private:
        friend class HTTPFetchBudget;
        Claim(std::shared_ptr<HTTPFetchBudget> budget, std::size_t most)
            : budget_(std::move(budget)), most_(most) {}

        std::shared_ptr<HTTPFetchBudget> budget_;
        // Guarded by the budget's mutex.
        std::size_t most_;
        std::size_t reserved_ = 0;
        // The bytes of the body so far, no more than reserved_.
        std::size_t used_ = 0;
    };

    explicit HTTPFetchBudget(std::size_t capacity) : capacity_(capacity) {}
    HTTPFetchBudget(const HTTPFetchBudget&) = delete;
    HTTPFetchBudget& operator=(const HTTPFetchBudget&) = delete;

    // The process's budget: 512 MiB, two stills of the largest size a player reads from another host.
    static const std::shared_ptr<HTTPFetchBudget>& processWide();

    // A claim of at most `most` bytes; none when that alone is more than the whole budget.
    std::unique_ptr<Claim> claim(std::size_t most);

    std::size_t capacity() const { return capacity_; }
    // Bytes held by the claims now.
    std::size_t reserved() const;
    // Changes each time a claim settles or gives its bytes back: a transfer waiting for room tries
    // again after.
    std::uint64_t generation() const;

private:
    // Whether giving `extra` bytes more to `claim` leaves an order in which every claim can finish.
    bool staysFinishable(const Claim& claim, std::size_t extra) const;
    void release(Claim& claim);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::vector<Claim*> claims_;
    std::size_t reserved_ = 0;
    std::uint64_t generation_ = 0;
};

} // namespace tandrel
