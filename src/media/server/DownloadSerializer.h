#pragma once
// The process-wide limit on how many media files are written at once. Its width follows the
// "FileTransferConcurrency" setting, also while transfers run; transfers beyond the width wait
// without holding a thread, those whose clients have least of theirs waiting to be taken first and
// otherwise in the order they asked, and a transfer whose client goes leaves the queue at once. The
// media server's transfers take a slot for each chunk they write (as the engine's turns), so a client
// that cannot take more keeps no other transfer waiting, and one that takes its file as fast as it
// comes is not queued behind chunks that only fill slow readers' sockets.
#include "media/http/HTTPTransferTurns.h"
#include "model/foundation/UserDefaults.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tandrel {

inline constexpr int defaultFileTransferConcurrency = 1;

// 1 to 8 as set, 0 for the most (8), any other value the default.
int fileTransferConcurrency(std::int64_t setting);

class DownloadSerializer final : public HTTPTransferTurns {
public:
    explicit DownloadSerializer(UserDefaults& defaults);
    DownloadSerializer(const DownloadSerializer&) = delete;
    DownloadSerializer& operator=(const DownloadSerializer&) = delete;

    // The serializer of the standard settings, made on first use and kept for the process.
    static DownloadSerializer& shared();

    // A transfer's right to send; released when destroyed.
    class Slot {
    public:
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        ~Slot();

    private:
        friend class DownloadSerializer;
        explicit Slot(DownloadSerializer* owner) : owner_(owner) {}
        DownloadSerializer* owner_;
    };

    // Where a waiter stands: what of its answer waits to be taken, then when it asked.
    using Order = std::pair<std::uint64_t, std::uint64_t>;

    // A place in the queue; giving it up before its slot came withdraws it.
    class Place {
    public:
        ~Place();
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

    private:
        friend class DownloadSerializer;
        Place(DownloadSerializer* owner, Order order) : owner_(owner), order_(order) {}
        DownloadSerializer* owner_;
        Order order_;
    };

    // A slot at once when one is free and nobody waits, else none.
    std::optional<Slot> tryAcquire();

    // Queues for a slot, behind those with less than `waiting` bytes waiting to be taken and those
    // that asked before with as much. `granted` gets it, at once when one is free and nobody waits
    // before, else later on the thread that frees one or widens the limit; never once the place is
    // given up.
    std::unique_ptr<Place> request(std::function<void(Slot)> granted, std::uint64_t waiting = 0);

    // A slot as a turn of the HTTP engine.
    Turn tryTake() override;
    Ticket queue(std::function<void(Turn)> granted, std::uint64_t waiting) override;

    int width() const;
    int activeTransfers() const;
    int waitingTransfers() const;

private:
    void updateWidth();
    void release();
    void withdraw(Order order);
    // Grants free slots to the first waiters.
    void dispatch();

    UserDefaults& defaults_;
    mutable std::mutex mutex_;
    int width_ = defaultFileTransferConcurrency;
    int active_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::map<Order, std::function<void(Slot)>> waiting_;
    ScopedObserver observation_;
};

} // namespace tandrel
