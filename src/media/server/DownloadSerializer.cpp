#include "media/server/DownloadSerializer.h"

#include <utility>
#include <vector>

namespace tandrel {

namespace {
constexpr std::int64_t mostConcurrentTransfers = 8;
// The serializer whose grant runs on this thread: a slot given back in it needs no other thread woken,
// as this one takes the next waiter.
thread_local const DownloadSerializer* grantingFor = nullptr;
} // namespace

int fileTransferConcurrency(std::int64_t setting) {
    if (setting >= 1 && setting <= mostConcurrentTransfers)
        return static_cast<int>(setting);
    if (setting == 0)
        return static_cast<int>(mostConcurrentTransfers);
    return defaultFileTransferConcurrency;
}

DownloadSerializer::DownloadSerializer(UserDefaults& defaults) : defaults_(defaults) {
    updateWidth();
    for (std::int64_t index = 0; index < mostConcurrentTransfers; ++index)
        granting_.emplace_back([this] { grantSlots(); });
    observation_ = defaults_.observeChanges([this] { updateWidth(); });
}

DownloadSerializer::~DownloadSerializer() {
    stop();
}

void DownloadSerializer::stop() {
    observation_ = {};
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& thread : granting_)
        thread.join();
    granting_.clear();
}

void DownloadSerializer::updateWidth() {
    int width = fileTransferConcurrency(defaults_.integerForKey("FileTransferConcurrency"));
    {
        std::lock_guard lock(mutex_);
        if (width == width_)
            return;
        width_ = width;
    }
    changed_.notify_all();
}

std::optional<DownloadSerializer::Slot> DownloadSerializer::tryAcquire() {
    std::lock_guard lock(mutex_);
    if (active_ >= width_ || !waiting_.empty())
        return std::nullopt;
    ++active_;
    return Slot(this);
}

std::unique_ptr<DownloadSerializer::Place> DownloadSerializer::request(std::function<void(Slot)> granted,
                                                                       Standing standing) {
    std::unique_ptr<Place> place;
    {
        std::unique_lock lock(mutex_);
        const Order order{standing.served, standing.untaken, nextTicket_++};
        place.reset(new Place(this, order));
        // Granted here at once when a slot is free and nobody waits before: no thread to wake.
        if (active_ < width_ && (waiting_.empty() || order < waiting_.begin()->first)) {
            ++active_;
            lock.unlock();
            granted(Slot(this));
            return place;
        }
        waiting_.emplace(order, std::move(granted));
    }
    return place;
}

HTTPTransferTurns::Turn DownloadSerializer::tryTurn() {
    auto slot = tryAcquire();
    return slot ? std::make_shared<const Slot>(std::move(*slot)) : nullptr;
}

HTTPTransferTurns::Ticket DownloadSerializer::queue(std::function<void(Turn)> granted, Standing standing) {
    return request(
        [granted = std::move(granted)](Slot slot) { granted(std::make_shared<const Slot>(std::move(slot))); },
        standing);
}

void DownloadSerializer::grantSlots() {
    // Unserved first, then least waiting to be taken, then first come. Among the unserved, every
    // other grant goes to the one that asked last: one that starts behind thousands starting waits
    // for those that come after it, not for all those before it; the others go in the order asked,
    // so none waits for ever. The grant runs outside the lock: it may give its slot back at once.
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || (active_ < width_ && !waiting_.empty()); });
        if (stopping_)
            return;
        auto next = waiting_.begin();
        if (!std::get<0>(next->first)) {
            if (newestNext_)
                next = std::prev(waiting_.lower_bound(Order{true, 0, 0}));
            newestNext_ = !newestNext_;
        }
        auto grant = std::move(next->second);
        waiting_.erase(next);
        ++active_;
        lock.unlock();
        grantingFor = this;
        grant(Slot(this));
        grantingFor = nullptr;
        lock.lock();
    }
}

void DownloadSerializer::withdraw(Order order) {
    std::lock_guard lock(mutex_);
    waiting_.erase(order);
}

void DownloadSerializer::release() {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        --active_;
        wake = grantingFor != this && !waiting_.empty();
    }
    if (wake)
        changed_.notify_one();
}

int DownloadSerializer::width() const {
    std::lock_guard lock(mutex_);
    return width_;
}

int DownloadSerializer::activeTransfers() const {
    std::lock_guard lock(mutex_);
    return active_;
}

int DownloadSerializer::waitingTransfers() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiting_.size());
}

DownloadSerializer::Slot::Slot(Slot&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

DownloadSerializer::Slot& DownloadSerializer::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        if (owner_)
            owner_->release();
        owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
}

DownloadSerializer::Slot::~Slot() {
    if (owner_)
        owner_->release();
}

DownloadSerializer::Place::~Place() {
    owner_->withdraw(order_);
}

} // namespace tandrel
