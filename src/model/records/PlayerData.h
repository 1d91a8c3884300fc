#pragma once
// The record of one entry of a scene's player list, a screen or a group of screens: its settings
// (absent means inherited from the group) and what a networked player reports about itself.
// Stored in scene documents and pasteboard data; it never travels on the network.
#include "model/records/CompositionFileData.h"
#include "model/records/CompositionState.h"
#include "model/records/DisplayMode.h"
#include "model/records/GScreenData.h"
#include "model/records/GammaCurve.h"
#include "model/records/LayerPlane.h"
#include "model/records/MendedRecord.h"
#include "model/records/ModelEnumerations.h"
#include "model/records/OrientationOptions.h"
#include "model/records/PlayerMargin.h"
#include "model/records/RefreshRate.h"
#include "model/records/ScreenLayoutEnumerations.h"
#include "model/records/SliceGrid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

struct PlayerData {
    std::optional<std::string> identifier;
    std::optional<std::string> networkIdentifier; // the linked networked screen
    std::optional<std::string> remoteIdentifier;  // that screen's key on its node
    std::optional<std::string> name;
    GammaCurve gamma;
    std::optional<std::vector<SavedGammaCurve>> gammaPresets;
    std::optional<std::vector<SavedGammaCurve>> saves;
    std::optional<ContentMode> content;
    std::optional<CompositionFileData> composition; // a group's composition, legacy form
    std::optional<CompositionState> compstate;      // a group's composition, current form
    std::optional<CanvasLayout> layout;
    std::optional<PlayerMargin> margins;
    std::optional<LayerPlane> skew;
    std::optional<FillMode> fillMode;
    std::optional<OrientationOptions> orient;
    std::optional<ScreenSlicing> slice;
    std::optional<SliceGrid> grid;
    std::optional<std::int64_t> gridPos;
    std::optional<double> temp;
    std::optional<double> tint;
    std::optional<double> saturation;
    std::optional<double> brightness;
    std::optional<double> contrast;
    std::optional<double> vibrance;
    std::optional<std::int64_t> videoDelay; // milliseconds
    std::optional<double> blurRadius;
    std::optional<BlurType> blurType;
    std::optional<BlurBorder> blurBorder;
    std::optional<bool> mute;
    std::optional<RefreshRate> refreshRate;
    std::optional<std::vector<std::int64_t>> measuredScreenSize;
    std::optional<std::vector<DisplayMode>> availableModes;
    std::optional<DisplayMode> displayMode;
    std::optional<double> screenBrightness;
    std::optional<bool> screenBrightnessApply;
    std::optional<bool> autoDim;
    std::optional<std::vector<std::string>> availableVInputs;
    std::optional<bool> playing;
    std::optional<std::int64_t> slideNumber;
    std::optional<std::string> trackID;
    std::optional<std::string> profile; // raw text, kept whatever it says
    std::optional<std::string> version;
    std::optional<std::string> build;
    std::optional<std::string> renderStack;
    std::optional<std::int64_t> capabilities;

    // The identifier, else the network identifier, else the empty text.
    std::string id() const { return identifier.value_or(networkIdentifier.value_or("")); }

    // The record of a networked screen the user adds to the scene: identifiers, name, gamma,
    // content, profile and capabilities from the report (assumed where it has none).
    static PlayerData fromScreenData(const GScreenData& screen);

    // Reals from files and peers must be finite: a NaN or infinity fails the record.
    void mend() { mendNonFiniteNumbers(*this); }

    friend bool operator==(const PlayerData&, const PlayerData&) = default;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("identifier", self.identifier);
        v("networkIdentifier", self.networkIdentifier);
        v("remoteIdentifier", self.remoteIdentifier);
        v("name", self.name);
        v("gamma", self.gamma);
        v("gammaPresets", self.gammaPresets);
        v("saves", self.saves);
        v("content", self.content);
        v("composition", self.composition);
        v("compstate", self.compstate);
        v("layout", self.layout);
        v("margins", self.margins);
        v("skew", self.skew);
        v("fillMode", self.fillMode);
        v("orient", self.orient);
        v("slice", self.slice);
        v("grid", self.grid);
        v("gridPos", self.gridPos);
        v("temp", self.temp);
        v("tint", self.tint);
        v("saturation", self.saturation);
        v("brightness", self.brightness);
        v("contrast", self.contrast);
        v("vibrance", self.vibrance);
        v("videoDelay", self.videoDelay);
        v("blurRadius", self.blurRadius);
        v("blurType", self.blurType);
        v("blurBorder", self.blurBorder);
        v("mute", self.mute);
        v("refreshRate", self.refreshRate);
        v("measuredScreenSize", self.measuredScreenSize);
        v("availableModes", self.availableModes);
        v("displayMode", self.displayMode);
        v("screenBrightness", self.screenBrightness);
        v("screenBrightnessApply", self.screenBrightnessApply);
        v("autoDim", self.autoDim);
        v("availableVInputs", self.availableVInputs);
        v("playing", self.playing);
        v("slideNumber", self.slideNumber);
        v("trackID", self.trackID);
        v("profile", self.profile);
        v("version", self.version);
        v("build", self.build);
        v("renderStack", self.renderStack);
        v("capabilities", self.capabilities);
    }
};

// Coded once, in PlayerData.cpp.
extern template struct Coding<PlayerData>;

} // namespace tandrel
