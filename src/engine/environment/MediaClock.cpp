/*
 * Smooths the controller-minus-local offset and the controller-to-local rate from sampled time
 * pairs. Each new raw value goes through a median of the latest three before an exponential blend.
 */
#include "engine/environment/MediaClock.h"

#include <cmath>

namespace tandrel {

namespace {
constexpr double minimumSampleInterval = 0.2;
constexpr double keep = 0.95;
constexpr double take = 0.05;
} // namespace

double median(double a, double b, double c) {
    // For median(3, 1, 2), b does not lie between a and c, and a does not lie between b and c, so
    // c (2) is returned.
    if ((a <= b && b <= c) || (c <= b && b <= a))
        return b;
    if ((b <= a && a <= c) || (c <= a && a <= b))
        return a;
    return c;
}

MediaClock::MediaClock(double ref, double local)
    : initialTargetDiff(ref - local), refTime(ref), localTime(local), targetDiff(ref - local),
      lastTargetDiff0(ref - local), lastTargetDiff1(ref - local), lastDiff0(ref - local),
      lastDiff1(ref - local), targetRate(1), lastRate0(1), lastRate1(1), lastTargetRate0(1),
      lastTargetRate1(1) {}

void MediaClock::update(double ref, double local) {
    if (!std::isfinite(ref) || !std::isfinite(local))
        return;
    if (!(local > localTime + minimumSampleInterval))
        return;
    const double rate = (ref - refTime) / (local - localTime);
    const double diff = ref - local;
    refTime = ref;
    localTime = local;
    // Each sample moves the estimate 5% toward the median, so a single outlier among the latest
    // three is never chosen.
    targetDiff = targetDiff * keep + median(diff, lastDiff0, lastDiff1) * take;
    targetRate = targetRate * keep + median(rate, lastRate0, lastRate1) * take;
    lastDiff1 = lastDiff0;
    lastDiff0 = diff;
    lastRate1 = lastRate0;
    lastRate0 = rate;
}

} // namespace tandrel
