#pragma once
// What the gamma panel holds apart from its widgets: the edited curve, the point shown (black,
// middle or white, remembered for every panel under "SelectedGammaPoint") and the operator's edits
// of one channel at that point, held in the point's range. A colour channel edited with the
// linking modifier moves the other two colour channels by the same amount; the master channel
// moves alone. Only the operator's edits are reported: a curve loaded by the owner changes what
// shows and nothing else. Main thread only.
#include "model/records/GammaCurve.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

class UserDefaults;

enum class GammaPoint { black = 0, middle = 1, white = 2 };
enum class GammaChannel { master = 0, red = 1, green = 2, blue = 3 };

struct GammaPointRange {
    float minimum;
    float maximum;

    friend bool operator==(const GammaPointRange&, const GammaPointRange&) = default;
};

GammaPointRange gammaPointRange(GammaPoint point);

// What the panel shows.
struct GammaEditorState {
    std::string title; // the master row's name: the point's title
    int selectedSegment = 0;
    GammaPointRange range{};
    std::array<std::string, 3> rangeLabels; // minimum, middle, maximum
    bool enabled = true;
    std::array<float, 4> values{};         // master, red, green, blue at the point
    std::array<std::string, 4> valueTexts; // empty while disabled

    friend bool operator==(const GammaEditorState&, const GammaEditorState&) = default;
};

class GammaEditorModel {
public:
    static constexpr std::string_view selectedPointKey = "SelectedGammaPoint";

    // Opens on the stored point; white when none, or no point, is stored.
    explicit GammaEditorModel(UserDefaults& defaults);

    const GammaCurve& gamma() const { return gamma_; }
    // The owner's load: reported to no one.
    void setGamma(const GammaCurve& gamma) { gamma_ = gamma; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    GammaPoint selectedPoint() const { return point_; }
    // A segment outside 0 to 2 selects white. The choice is stored for every panel.
    void selectSegment(int segment);

    // The operator's edit: true when the curve changed, so the owner is to be told.
    bool takeValue(GammaChannel channel, double value, bool linked);

    GammaEditorState state() const;

    // The C-locale text of a value as the rows show it ("1.00").
    static std::string valueText(float value);

private:
    float& valueAt(GammaChannel channel);
    float held(double value) const;

    UserDefaults& defaults_;
    GammaCurve gamma_;
    GammaPoint point_ = GammaPoint::white;
    bool enabled_ = true;
};

} // namespace tandrel
