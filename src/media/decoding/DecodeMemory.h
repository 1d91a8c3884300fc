#pragma once
// What pictures being decoded at once may take, in bytes: each decode reserves what its picture
// will cost before it starts, and waits, in the order they asked, while the others hold too much.
// A picture costlier than the whole bound decodes alone. Two huge stills decoded side by side
// would take twice the memory of either; a dozen small ones fit together.
//
// A wait the program's end may join is woken by it: whoever abandons decodes sets their flag, then
// calls wakeAbandoned(), and each waiting decode so abandoned gives up its turn and reserves nothing.
// Otherwise a worker joined at the end could wait for memory that a decode not yet told to stop
// holds for seconds, or that nobody gives back any more.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace tandrel {

class DecodeMemory {
public:
    explicit DecodeMemory(std::size_t limitBytes) : limit_(limitBytes) {}
    DecodeMemory(const DecodeMemory&) = delete;
    DecodeMemory& operator=(const DecodeMemory&) = delete;

    class Reservation {
    public:
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&&) = delete;
        ~Reservation();

    private:
        friend class DecodeMemory;
        Reservation(DecodeMemory* memory, std::size_t bytes) : memory_(memory), bytes_(bytes) {}
        DecodeMemory* memory_;
        std::size_t bytes_;
    };

    // Blocks until `bytes` fit beside what is reserved (or nothing is); released with the result.
    // None once `abandoned` is set (at once when it already is; while waiting, from the next
    // wakeAbandoned()).
    [[nodiscard]] std::optional<Reservation> reserve(std::size_t bytes,
                                                     const std::atomic<bool>* abandoned = nullptr);
    // After setting the flags of decodes that may wait here: they stop waiting.
    void wakeAbandoned();

    std::size_t reserved() const;
    // Reservations still waiting their turn.
    int waiting() const;

    // The process's bound for still pictures: one gibibyte, the largest picture the renderer takes
    // (16384 pixels square, four bytes each).
    static DecodeMemory& stills();

private:
    void release(std::size_t bytes);

    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t reserved_ = 0;
    std::uint64_t nextTicket_ = 0;
    // Those waiting, in the order they asked: the first is served next.
    std::deque<std::uint64_t> waiting_;
};

} // namespace tandrel
