#pragma once
// The process-wide limit on how many media files are written at once. Its width follows the
// "FileTransferConcurrency" setting, also while transfers run; transfers beyond the width wait
// without holding a thread, and are granted slots as they come free on the serializer's own threads: those
// that have had no slot yet first (every other one of those grants to the one that asked last, so one
// that starts among thousands starting waits a bounded number of turns), then those whose clients have
// least of theirs waiting to be taken, otherwise in the order they asked; a transfer whose client goes leaves
// the queue at once. The media server's transfers take a slot for each step of a file they read (as the
// engine's turns), so a client that cannot take more keeps no other transfer waiting, one that takes its
// file as fast as it comes is not queued behind steps that only fill slow readers' sockets, and one that
// starts is not queued behind the thousands already running.
#include "media/http/HTTPTransferTurns.h"
#include "model/foundation/UserDefaults.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace tandrel {

inline constexpr int defaultFileTransferConcurrency = 1;

// 1 to 8 as set, 0 for the most (8), any other value the default.
int fileTransferConcurrency(std::int64_t setting);

class DownloadSerializer final : public HTTPTransferTurns {
public:
    explicit DownloadSerializer(UserDefaults& defaults);
    // Stops as stop() does.
    ~DownloadSerializer();
    DownloadSerializer(const DownloadSerializer&) = delete;
    DownloadSerializer& operator=(const DownloadSerializer&) = delete;

    // Waits for the grants under way and ends its threads: nothing is granted afterwards. Also
    // where exit() ends the program in the middle of its run, which destroys nothing of it.
    void stop();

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

    // Where a waiter stands: whether it has had a slot, what of its answer waits to be taken, then
    // when it asked.
    using Order = std::tuple<bool, std::uint64_t, std::uint64_t>;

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

    // Queues for a slot, behind those that stand before (see HTTPTransferTurns::Standing) and those
    // that asked before standing as well. `granted` gets it at once when one is free and nobody
    // waits before, else later on one of the serializer's threads, never once the place is given
    // up; a slot given back there goes to the next waiter there.
    std::unique_ptr<Place> request(std::function<void(Slot)> granted, Standing standing = {});

    // A slot as a turn of the HTTP engine.
    Turn tryTurn() override;
    Ticket queue(std::function<void(Turn)> granted, Standing standing) override;

    int width() const;
    int activeTransfers() const;
    int waitingTransfers() const;

private:
    void updateWidth();
    void release();
    void withdraw(Order order);
    // Grants free slots to the first waiters, one at a time, until the serializer goes.
    void grantSlots();

    UserDefaults& defaults_;
    mutable std::mutex mutex_;
    int width_ = defaultFileTransferConcurrency;
    int active_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::map<Order, std::function<void(Slot)>> waiting_;
    bool newestNext_ = false; // whether the next grant among the unserved goes to the one that asked last
    std::condition_variable changed_;
    bool stopping_ = false;
    // As many as the widest limit: each grants one slot at a time.
    std::vector<std::thread> granting_;
    ScopedObserver observation_;
};

} // namespace tandrel
