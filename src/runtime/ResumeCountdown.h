#pragma once
// The countdown a player shows before it applies the state it had before a restart: the panel
// appears at once without a digit, then counts 5 down to 1 (the seconds left, rounded), shows
// "rays" in the last half second and goes when the time has come. Host-clock seconds.
#include <optional>
#include <string>

namespace tandrel {

// How the panel's symbol looks `sinceChange` seconds after its text became `text`: each new symbol
// pops, a damped spring from 1.15 times its size cut after 0.2 s; "rays" also fades out over 0.6 s.
struct CountdownSymbolLook {
    double scale = 1;
    double opacity = 1;
    bool operator==(const CountdownSymbolLook&) const = default;
};
CountdownSymbolLook countdownSymbolLook(const std::string& text, double sinceChange);

class ResumeCountdown {
public:
    // Counts down to `resumeTime`.
    void start(double resumeTime) { resumeTime_ = resumeTime; }
    // The panel's text at `now`: "" (no digit) from 6 s left, "5" … "1", then "rays"; none without
    // a countdown or once the time has come (which ends the countdown).
    std::optional<std::string> panel(double now);

private:
    std::optional<double> resumeTime_;
};

} // namespace tandrel
