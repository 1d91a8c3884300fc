// A capture device's measured frame rate: the pictures of the last second over the time they span,
// started anew when the pictures' times go back.
#include "engine/capture/FrameRateMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace tandrel {
namespace {

// Adds `count` pictures `apart` seconds from each other, the first at `from`.
void addPictures(FrameRateMeter& meter, double from, double apart, int count) {
    for (int picture = 0; picture < count; ++picture)
        meter.add(from + picture * apart);
}

TEST(FrameRateMeter, MeasuresTheLastSecondOfPictures) {
    struct Case {
        const char* what;
        std::vector<std::tuple<double, double, int>> runs; // from, apart, count
        float rate;
    };
    const Case cases[] = {
        {"no picture", {}, 0},
        {"one picture", {{10, 0.04, 1}}, 0},
        {"40 ms apart for more than a second", {{10, 0.04, 41}}, 25},
        {"a slower second after a faster one", {{10, 0.02, 100}, {12, 0.1, 12}}, 10},
        {"a session started again counts from its own start", {{100, 0.04, 30}, {0, 0.02, 60}}, 50},
        {"pictures of one time span nothing", {{10, 0, 3}}, 0},
    };
    for (const Case& c : cases) {
        FrameRateMeter meter;
        for (const auto& [from, apart, count] : c.runs)
            addPictures(meter, from, apart, count);
        EXPECT_NEAR(meter.rate(), c.rate, 1e-4) << c.what;
        EXPECT_TRUE(std::isfinite(meter.rate())) << c.what;
    }
}

} // namespace
} // namespace tandrel
