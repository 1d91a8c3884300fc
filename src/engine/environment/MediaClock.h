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

    // Takes a sample (controller time, local host time). Samples less than 0.2 s after the last
    // accepted one are ignored, and so are samples that are no finite numbers (they come from the
    // network and would poison the smoothing for good).
    void update(double ref, double local);

    // The controller's time at local host time `local`.
    double controllerTime(double local) const { return local + targetDiff; }
};

// The middle value of three.
double median(double a, double b, double c);

} // namespace tandrel
