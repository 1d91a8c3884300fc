#pragma once
// Refreshes from main-queue timers at a fixed period, on the host clock: for windows that are not
// shown and for headless outputs (and, on the fake clock, for tests). A late timer does not catch
// up with the refreshes it missed.

#include "engine/DisplayLink.h"
#include "model/foundation/TimerHandle.h"

namespace tandrel {

class TimerDisplayLinkDriver final : public DisplayLinkDriver {
public:
    explicit TimerDisplayLinkDriver(double period = 1.0 / 60) : period_(period) {}

    void start(std::function<void(double hostTime)> refresh) override;
    void stop() override;
    double refreshPeriod() const override { return period_; }

private:
    void scheduleAfter(double hostTime);

    double period_;
    std::function<void(double)> refresh_;
    double due_ = 0;
    TimerHandle timer_;
};

} // namespace tandrel
