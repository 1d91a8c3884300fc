#include "media/http/HTTPBodyArrivals.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tandrel {

HTTPBodyArrivals::Arrival::Arrival(HTTPBodyArrivals& arrivals, std::function<void()> cutOff,
                                   Clock::time_point began)
    : arrivals_(arrivals), cutOff_(std::move(cutOff)), began_(began) {
    std::lock_guard lock(arrivals_.mutex_);
    arrivals_.arrivals_.insert(this);
}

HTTPBodyArrivals::Arrival::~Arrival() {
    std::lock_guard lock(arrivals_.mutex_);
    arrivals_.arrivals_.erase(this);
}

void HTTPBodyArrivals::Arrival::progressed(std::size_t received, std::size_t held) {
    std::lock_guard lock(arrivals_.mutex_);
    received_ = received;
    held_ = held;
}

bool HTTPBodyArrivals::Arrival::isCutOff() const {
    std::lock_guard lock(arrivals_.mutex_);
    return cut_;
}

std::size_t HTTPBodyArrivals::Arrival::roomBeingMade() const {
    std::lock_guard lock(arrivals_.mutex_);
    std::size_t room = 0;
    for (const auto* arrival : arrivals_.arrivals_)
        if (arrival->cut_)
            room += arrival->held_;
    return room;
}

namespace {
// Only a body arriving at least this fast (bytes a second, on average since its head) makes others
// give way: slow bodies that make room for one another would only keep cutting each other off.
constexpr double fullSpeedBytesPerSecond = 1u << 20;
} // namespace

std::size_t HTTPBodyArrivals::Arrival::makeRoom(std::size_t needed, Clock::time_point now) {
    // Paces compared as bytes over time, crossed so that a body just begun (no time yet) is the
    // fastest.
    auto age = [now](const Arrival& arrival) {
        return static_cast<double>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - arrival.began_).count());
    };
    auto slower = [&](const Arrival& a, const Arrival& b) {
        return static_cast<double>(a.received_) * age(b) < static_cast<double>(b.received_) * age(a);
    };
    std::lock_guard lock(arrivals_.mutex_);
    if (static_cast<double>(received_) * 1e6 < fullSpeedBytesPerSecond * age(*this))
        return 0;
    std::vector<Arrival*> candidates;
    for (auto* other : arrivals_.arrivals_)
        if (other != this && !other->cut_ && other->held_ > 0 && slower(*other, *this))
            candidates.push_back(other);
    std::sort(candidates.begin(), candidates.end(), [&](Arrival* a, Arrival* b) { return slower(*a, *b); });
    std::size_t freed = 0;
    std::size_t taken = 0;
    while (taken < candidates.size() && freed < needed)
        freed += candidates[taken++]->held_;
    if (freed < needed)
        return 0;
    for (std::size_t index = 0; index < taken; ++index) {
        candidates[index]->cut_ = true;
        candidates[index]->cutOff_();
    }
    return freed;
}

} // namespace tandrel
