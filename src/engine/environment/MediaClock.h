#pragma once
// The controller's clock as a player follows it from the time stamps of the controller's
// subscriptions: a smoothed offset and rate against the local host clock, so that the player can
// show the controller's time.
namespace tandrel {

struct MediaClock {
    double initialTargetDiff; // controller time minus local time at the first sample
    double refTime;           // controller time of the last accepted sample, seconds
    double localTime;         // local host time of the last accepted sample, seconds
    double targetDiff;        // smoothed controller time minus local time
    double lastTargetDiff0;
    double lastTargetDiff1;
    double lastDiff0; // the two latest raw differences, newest first
    double lastDiff1;
    double targetRate; // smoothed rate of the controller's clock against the local one
    double lastRate0;  // the two latest raw rates, newest first
    double lastRate1;
    double lastTargetRate0;
    double lastTargetRate1;

    MediaClock(double ref, double local);

    // One (controller time, local host time) pair. Pairs within 0.2 s of the last accepted one are
    // dropped, and so are non-finite ones: they come off the network and would spoil the smoothing
    // for good.
    void update(double ref, double local);

    // The controller's time at local host time `local`.
    double controllerTime(double local) const { return local + targetDiff; }
};

// The middle value of three.
double median(double a, double b, double c);

} // namespace tandrel
