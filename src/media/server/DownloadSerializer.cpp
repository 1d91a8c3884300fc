#include "media/server/DownloadSerializer.h"

#include <utility>
#include <vector>

namespace tandrel {

namespace {
constexpr std::int64_t mostConcurrentTransfers = 8;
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
        if (width == width_)
            return;
        width_ = width;
    }
    dispatch();
}

std::optional<DownloadSerializer::Slot> DownloadSerializer::tryAcquire() {
    std::lock_guard lock(mutex_);
    if (active_ >= width_ || !waiting_.empty())
        return std::nullopt;
    ++active_;
    return Slot(this);
}

std::unique_ptr<DownloadSerializer::Place> DownloadSerializer::request(std::function<void(Slot)> granted,
                                                                       std::uint64_t waiting) {
    std::unique_ptr<Place> place;
    {
        std::lock_guard lock(mutex_);
        const Order order{waiting, nextTicket_++};
        waiting_.emplace(order, std::move(granted));
        place.reset(new Place(this, order));
    }
    dispatch();
    return place;
}

HTTPTransferTurns::Turn DownloadSerializer::tryTake() {
    auto slot = tryAcquire();
    return slot ? std::make_shared<const Slot>(std::move(*slot)) : nullptr;
}

HTTPTransferTurns::Ticket DownloadSerializer::queue(std::function<void(Turn)> granted,
                                                    std::uint64_t waiting) {
    return request(
        [granted = std::move(granted)](Slot slot) { granted(std::make_shared<const Slot>(std::move(slot))); },
        waiting);
}

void DownloadSerializer::dispatch() {
    // Least waiting to be taken first, then first come. The callbacks run outside the lock: they may release
    // at once.
    std::vector<std::function<void(Slot)>> granted;
    {
        std::lock_guard lock(mutex_);
        while (active_ < width_ && !waiting_.empty()) {
            granted.push_back(std::move(waiting_.begin()->second));
            waiting_.erase(waiting_.begin());
            ++active_;
        }
    }
    for (auto& grant : granted)
        grant(Slot(this));
}

void DownloadSerializer::withdraw(Order order) {
    std::lock_guard lock(mutex_);
    waiting_.erase(order);
}

void DownloadSerializer::release() {
    {
        std::lock_guard lock(mutex_);
        --active_;
    }
    dispatch();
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
