#pragma once
// Waits on work that other threads or processes do. A loaded machine holds them back for as long as
// it likes while they still work towards what the test waits for, so no fixed bound fits such a
// wait. This one goes on while what the test observes of them keeps changing (the CPU time they
// spend, what they answer), fails once that stood still for the usual bound (stopped, hung or gone)
// or after a ceiling (busy forever without ever getting there), and tells what it last saw.
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace tandrel {

// The longest a program that keeps making progress is waited for.
inline std::chrono::milliseconds progressCeiling() {
    return eventuallyBound() * 9;
}

// The CPU time the process `pid` has spent (user and system, in clock ticks), as text; "gone" when
// it is not running. It changes for as long as the process works.
inline std::string processCpuTime(long long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), {}};
    // Fields after the command's name (which may hold spaces), closed by the last ')': state is the
    // first of them, utime the 12th and stime the 13th.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return "gone";
    std::istringstream fields(stat.substr(close + 1));
    std::string state, field;
    fields >> state;
    if (state == "Z" || state == "X")
        return "gone";
    long long user = 0, system = 0;
    for (int index = 2; index <= 13 && fields >> field; ++index)
        if (index == 12)
            user = std::stoll(field);
        else if (index == 13)
            system = std::stoll(field);
    return std::to_string(user + system) + " ticks";
}

// Succeeds as soon as `condition()` holds. `observe()` answers what the test sees of the programs
// now (a string): the wait fails when that has not changed for eventuallyBound(), or after
// progressCeiling(), saying what it last saw. It is asked a few times a second. `condition()` is
// asked at once, then ever less often, up to every 16 ms: a condition that asks a program (its
// widget probe, xdotool, its files) asked every millisecond takes a share of the processor from the
// very programs it waits on.
template <class Condition, class Observe>
::testing::AssertionResult eventuallyWhileProgressing(Condition condition, Observe observe) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::string seen = observe();
    auto changed = Clock::now(), observed = changed;
    auto pause = std::chrono::milliseconds(1);
    while (!condition()) {
        const auto now = Clock::now();
        if (now - observed >= std::chrono::milliseconds(250)) {
            std::string seenNow = observe();
            observed = Clock::now();
            if (seenNow != seen) {
                seen = std::move(seenNow);
                changed = observed;
            }
        }
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
        if (now - changed > eventuallyBound())
            return ::testing::AssertionFailure()
                   << "nothing changed for "
                   << std::chrono::duration_cast<std::chrono::seconds>(eventuallyBound()).count() << " s ("
                   << waited << " s in all); last saw: " << seen;
        if (now - start > progressCeiling())
            return ::testing::AssertionFailure() << "still not after " << waited << " s; last saw: " << seen;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
    return ::testing::AssertionSuccess();
}

} // namespace tandrel
