#pragma once
// A brightness control that records the levels it is asked for.
#include "runtime/ScreenDimming.h"

#include <vector>

namespace tandrel::testing {

class RecordingBrightness final : public BrightnessControl {
public:
    double standardBrightness() override { return standard; }
    void setBrightness(double level) override { levels.push_back(level); }

    double standard = 0.8;
    std::vector<double> levels;
};

} // namespace tandrel::testing
