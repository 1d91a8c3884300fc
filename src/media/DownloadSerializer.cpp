/*
 * Limits how many file transfers run at once. acquire hands out a move-only Slot, and destroying
 * that Slot calls release. The limit (width) comes from the "FileTransferConcurrency" setting and
 * is reread whenever the defaults change. Each waiter takes a ticket, and only the lowest ticket
 * still waiting may start, so transfers begin in the order they asked. All counters share one
 * mutex, and every change notifies the condition variable so that waiters check again.
 */
#include "media/DownloadSerializer.h"

#include <chrono>
#include <utility>

namespace tandrel {

namespace {
constexpr std::int64_t mostConcurrentTransfers = 8;
constexpr auto waitPollInterval = std::chrono::milliseconds(100);
} // namespace

// For example, 3 gives 3, 0 gives 8, and 9 or -1 give the default.
int fileTransferConcurrency(std::int64_t setting) {
    if (setting >= 1 && setting <= mostConcurrentTransfers)
        return static_cast<int>(setting);
    if (setting == 0)
        return static_cast<int>(mostConcurrentTransfers);
    return defaultFileTransferConcurrency;
}

DownloadSerializer::DownloadSerializer(UserDefaults& defaults) : defaults_(defaults) {
    updateWidth();
    // The width is read once before observing, so it matches the setting even if the defaults
    // never change.
    observation_ = defaults_.observeChanges([this] { updateWidth(); });
}

DownloadSerializer& DownloadSerializer::shared() {
    static DownloadSerializer serializer(UserDefaults::standard());
    return serializer;
}

void DownloadSerializer::updateWidth() {
    int width = fileTransferConcurrency(defaults_.integerForKey("FileTransferConcurrency"));
    {
        std::lock_guard lock(mutex_);
        // An unchanged width wakes nobody.
        if (width == width_)
            return;
        width_ = width;
    }
    changed_.notify_all();
}

std::optional<DownloadSerializer::Slot>
DownloadSerializer::acquire(const std::function<bool()>& stillWanted) {
    std::unique_lock lock(mutex_);
    const auto ticket = nextTicket_++;
    waiting_.insert(ticket);
    // First come, first served: only the oldest waiter may take a free slot.
    auto mayStart = [&] { return active_ < width_ && *waiting_.begin() == ticket; };
    // A width lowered below active_ stops no running transfer; new ones wait until active_ drops
    // under it.
    while (!mayStart()) {
        // The wait is at most 100 ms, so stillWanted is asked even when nothing notifies.
        changed_.wait_for(lock, waitPollInterval);
        if (mayStart())
            break;
        // stillWanted runs without the lock, so it may call width() or the counters without
        // deadlocking.
        lock.unlock();
        bool wanted = stillWanted();
        lock.lock();
        if (!wanted) {
            waiting_.erase(ticket);
            lock.unlock();
            // Leaving may make the next ticket the oldest, so the other waiters look again.
            changed_.notify_all();
            return std::nullopt;
        }
    }
    waiting_.erase(ticket);
    ++active_;
    lock.unlock();
    changed_.notify_all(); // the next waiter may fit as well
    return Slot(this);
}

void DownloadSerializer::release() {
    {
        std::lock_guard lock(mutex_);
        --active_;
    }
    changed_.notify_all();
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

// The moved-from Slot's owner becomes null, so its destructor releases nothing.
DownloadSerializer::Slot::Slot(Slot&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

DownloadSerializer::Slot& DownloadSerializer::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        // A slot already held is released before the other one's is taken, so active_ counts it
        // only once.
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

} // namespace tandrel
