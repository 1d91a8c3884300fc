/*
 * Hands refreshes from the driver's thread to the main thread through a shared Mailbox. The driver
 * callback records the latest time and posts at most one main-queue task, which clears the flag
 * and delivers to the observers. Both closures hold weak references, and the destructor clears the
 * owner, so refreshes that arrive after the link is gone do nothing.
 */
#include "engine/DisplayLink.h"

#include "model/foundation/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace tandrel {

// The refresh waiting for the main thread, shared with the driver's thread.
struct DisplayLink::Mailbox {
    std::mutex mutex;
    // Set while a task waits on the main queue; later refreshes only overwrite latest.
    bool posted = false;
    double latest = 0;
    DisplayLink* owner = nullptr; // main thread only
};

DisplayLink::DisplayLink(std::unique_ptr<DisplayLinkDriver> driver)
    : driver_(std::move(driver)), mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->owner = this;
}

DisplayLink::~DisplayLink() {
    if (running_)
        driver_->stop();
    // A refresh already posted finds no link and calls nobody.
    mailbox_->owner = nullptr;
}

void DisplayLink::add(DisplayLinkVSyncObserver& observer) {
    observers_.push_back(&observer);
    if (running_)
        return;
    running_ = true;
    driver_->start([weak = std::weak_ptr(mailbox_)](double hostTime) {
        auto mailbox = weak.lock();
        if (!mailbox)
            return;
        std::lock_guard lock(mailbox->mutex);
        mailbox->latest = hostTime;
        // Already posted: the waiting task will read the newer time.
        if (std::exchange(mailbox->posted, true))
            return;
        mainQueue().post([weak] {
            auto box = weak.lock();
            if (!box)
                return;
            double time;
            {
                std::lock_guard lock(box->mutex);
                // Cleared before delivery, so a refresh that arrives during delivery can post the
                // next task.
                box->posted = false;
                time = box->latest;
            }
            if (box->owner)
                box->owner->deliver(time);
        });
    });
}

void DisplayLink::remove(DisplayLinkVSyncObserver& observer) {
    std::erase(observers_, &observer);
    if (observers_.empty() && running_) {
        driver_->stop();
        running_ = false;
    }
}

void DisplayLink::deliver(double hostTime) {
    // A refresh posted before the link stopped is dropped.
    if (!running_)
        return;
    hostTime_ = hostTime;
    // A copy: observers may add or remove themselves while they are called.
    const std::vector<DisplayLinkVSyncObserver*> observers = observers_;
    // Observers removed by an earlier call in this pass are skipped; observers added during the
    // pass wait for the next refresh.
    for (DisplayLinkVSyncObserver* observer : observers)
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
            observer->displayLinkDidRefresh(*this);
}

double DisplayLink::targetTime() const {
    if (!running_)
        return std::numeric_limits<double>::max();
    return hostTime_ + refreshPeriod();
}

double DisplayLink::measuredRefreshRate() const {
    const double rate = 1 / refreshPeriod();
    // A period of 1/60 gives 60; a zero period gives infinity, and a negative or NaN one fails the
    // test, so all of these report 0.
    return std::isfinite(rate) && rate > 0 ? rate : 0;
}

void DisplayLinkSubscription::moveTo(DisplayLink* link) {
    // Adding to the same link again would register the observer twice.
    if (link == link_)
        return;
    if (link_)
        link_->remove(observer_);
    link_ = link;
    if (link_)
        link_->add(observer_);
}

} // namespace tandrel
