#pragma once
// What a node reports about one of its screens in its announcement.
#include "model/records/DisplayMode.h"
#include "model/records/GBatteryState.h"
#include "model/records/GammaCurve.h"
#include "model/records/MendedRecord.h"
#include "model/records/ModelEnumerations.h"
#include "model/records/ThermalState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

struct GScreenInfo {
    std::optional<std::int64_t> number; // the screen's number on its node
    bool local = false;                 // the announcing node drives the screen itself
    std::optional<std::string> name;
    std::optional<GammaCurve> gamma;
    std::optional<bool> mute;
    std::optional<ContentMode> content;
    std::optional<FillMode> fillMode;
    std::optional<std::string> trackID;
    std::optional<std::int64_t> slideNumber; // from 0
    std::optional<double> seek;
    std::optional<bool> playing;
    std::optional<double> refreshRate; // hertz, as the output view measures it
    std::optional<std::vector<std::int64_t>> size;
    std::optional<double> seqclock;       // of the last state accepted for this screen
    std::optional<std::int64_t> seqrealm; // 0 when none was accepted
    std::optional<std::string> profile;   // raw text of a Profile, kept whatever it says
    std::optional<std::string> version;
    std::optional<std::string> build;
    std::optional<std::string> renderStack;
    std::optional<std::int64_t> capabilities;
    std::optional<std::vector<DisplayMode>> availableModes;
    std::optional<DisplayMode> displayMode;
    std::optional<double> screenBrightness;
    std::optional<GBatteryState> battery;
    std::optional<std::int64_t> temp; // thermal level: read it through thermalState()
    std::optional<std::vector<std::string>> vinputs;
    std::optional<bool> isLoading;
    std::optional<std::vector<std::string>> loadFailures;

    std::optional<ThermalState> thermal() const { return temp ? thermalState(*temp) : std::nullopt; }

    // Reals from files and peers must be finite: a NaN or infinity fails the record.
    void mend() { mendNonFiniteNumbers(*this); }

    friend bool operator==(const GScreenInfo&, const GScreenInfo&) = default;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("number", self.number);
        v("local", self.local);
        v("name", self.name);
        v("gamma", self.gamma);
        v("mute", self.mute);
        v("content", self.content);
        v("fillMode", self.fillMode);
        v("trackID", self.trackID);
        v("slideNumber", self.slideNumber);
        v("seek", self.seek);
        v("playing", self.playing);
        v("refreshRate", self.refreshRate);
        v("size", self.size);
        v("seqclock", self.seqclock);
        v("seqrealm", self.seqrealm);
        v("profile", self.profile);
        v("version", self.version);
        v("build", self.build);
        v("renderStack", self.renderStack);
        v("capabilities", self.capabilities);
        v("availableModes", self.availableModes);
        v("displayMode", self.displayMode);
        v("screenBrightness", self.screenBrightness);
        v("battery", self.battery);
        v("temp", self.temp);
        v("vinputs", self.vinputs);
        v("isLoading", self.isLoading);
        v("loadFailures", self.loadFailures);
    }
};

// Coded once, in GScreenInfo.cpp.
extern template struct Coding<GScreenInfo>;

} // namespace tandrel
