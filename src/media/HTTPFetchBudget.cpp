#include "media/HTTPFetchBudget.h"

#include <algorithm>
#include <utility>

namespace tandrel {

namespace {

// A claim takes room ahead of its body, as much again as it has (at most this many bytes), so that
// a body coming a few bytes at a time asks the budget once in a while, not for every few bytes, and
// a host that trickles holds about what it sent.
constexpr std::size_t largestStep = std::size_t(64) << 10;

} // namespace

HTTPFetchBudget::Claim::~Claim() {
    budget_->release(*this);
}

bool HTTPFetchBudget::Claim::take(std::size_t bytes) {
    if (bytes > most_ - used_)
        return false;
    if (bytes > reserved_ - used_) {
        const std::size_t extra =
            std::min(most_ - reserved_, std::max(used_ + bytes - reserved_, std::min(used_, largestStep)));
        std::lock_guard lock(budget_->mutex_);
        if (!budget_->staysFinishable(*this, extra))
            return false;
        reserved_ += extra;
        budget_->reserved_ += extra;
    }
    used_ += bytes;
    return true;
}

void HTTPFetchBudget::Claim::settle() {
    std::lock_guard lock(budget_->mutex_);
    budget_->reserved_ -= reserved_ - used_;
    reserved_ = used_;
    most_ = used_;
    ++budget_->generation_;
}

const std::shared_ptr<HTTPFetchBudget>& HTTPFetchBudget::processWide() {
    static const auto& budget =
        *new std::shared_ptr<HTTPFetchBudget>(std::make_shared<HTTPFetchBudget>(std::size_t(512) << 20));
    return budget;
}

std::unique_ptr<HTTPFetchBudget::Claim> HTTPFetchBudget::claim(std::size_t most) {
    if (most > capacity_)
        return nullptr;
    std::unique_ptr<Claim> made(new Claim(shared_from_this(), most));
    std::lock_guard lock(mutex_);
    claims_.push_back(made.get());
    return made;
}

std::size_t HTTPFetchBudget::reserved() const {
    std::lock_guard lock(mutex_);
    return reserved_;
}

std::uint64_t HTTPFetchBudget::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool HTTPFetchBudget::staysFinishable(const Claim& claim, std::size_t extra) const {
    if (extra > capacity_ - reserved_)
        return false;
    // Each claim's bytes still to come, and those it holds, after the grant.
    std::vector<std::pair<std::size_t, std::size_t>> claims;
    claims.reserve(claims_.size());
    for (const Claim* other : claims_) {
        const std::size_t held = other->reserved_ + (other == &claim ? extra : 0);
        claims.emplace_back(other->most_ - held, held);
    }
    std::sort(claims.begin(), claims.end());
    // Finishing the one that needs least gives back what it holds, and so on.
    std::size_t free = capacity_ - reserved_ - extra;
    for (const auto& [needs, holds] : claims) {
        if (needs > free)
            return false;
        free += holds;
    }
    return true;
}

void HTTPFetchBudget::release(Claim& claim) {
    std::lock_guard lock(mutex_);
    claims_.erase(std::find(claims_.begin(), claims_.end(), &claim));
    reserved_ -= claim.reserved_;
    ++generation_;
}

} // namespace tandrel
