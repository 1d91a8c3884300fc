#pragma once
// The pace of every moving picture: a display link calls its observers once per refresh of the
// display it stands for, on the main thread, and tells them when the coming refresh will be shown.
// Its refreshes come from a driver (the window's update requests, or a timer for windows that are
// not shown and headless outputs) on any thread. At most one refresh waits on the main queue: a
// busy main thread meets one refresh, with the latest time, instead of a burst of stale ones.

#include <functional>
#include <memory>
#include <vector>

namespace tandrel {

class DisplayLink;

class DisplayLinkVSyncObserver {
public:
    virtual ~DisplayLinkVSyncObserver() = default;
    // Main thread.
    virtual void displayLinkDidRefresh(DisplayLink& link) = 0;
};

// Where the refreshes come from.
class DisplayLinkDriver {
public:
    virtual ~DisplayLinkDriver() = default;
    // Calls `refresh` with the host time (seconds) of each refresh until stopped; any thread.
    virtual void start(std::function<void(double hostTime)> refresh) = 0;
    virtual void stop() = 0;
    // Seconds from one refresh to the next.
    virtual double refreshPeriod() const = 0;
};

class DisplayLink {
public:
    explicit DisplayLink(std::unique_ptr<DisplayLinkDriver> driver);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Appends `observer` (not owned; it removes itself before it goes); the first one starts the
    // link. Added twice, it is called twice per refresh.
    void add(DisplayLinkVSyncObserver& observer);
    // Removes every entry of `observer`; removing the last stops the link.
    void remove(DisplayLinkVSyncObserver& observer);
    bool isRunning() const { return running_; }

    // The host time of the refresh being delivered.
    double hostTime() const { return hostTime_; }
    double refreshPeriod() const { return driver_->refreshPeriod(); }
    // When the coming refresh will show: host time + refresh period; the largest finite time while
    // the link does not run.
    double targetTime() const;
    // Refreshes a second, 0 when the period is not a positive number.
    double measuredRefreshRate() const;

private:
    struct Mailbox;
    void deliver(double hostTime);

    std::unique_ptr<DisplayLinkDriver> driver_;
    std::vector<DisplayLinkVSyncObserver*> observers_;
    std::shared_ptr<Mailbox> mailbox_;
    bool running_ = false;
    double hostTime_ = 0;
};

// Keeps one observer on at most one link: moving it to another link (or none) takes it off the one
// it was on, and so does destroying the subscription.
class DisplayLinkSubscription {
public:
    explicit DisplayLinkSubscription(DisplayLinkVSyncObserver& observer) : observer_(observer) {}
    ~DisplayLinkSubscription() { moveTo(nullptr); }
    DisplayLinkSubscription(const DisplayLinkSubscription&) = delete;
    DisplayLinkSubscription& operator=(const DisplayLinkSubscription&) = delete;

    void moveTo(DisplayLink* link);
    DisplayLink* link() const { return link_; }

private:
    DisplayLinkVSyncObserver& observer_;
    DisplayLink* link_ = nullptr;
};

} // namespace tandrel
