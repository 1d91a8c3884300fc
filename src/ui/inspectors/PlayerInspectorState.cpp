/*
 * Builds the player inspector's state from one screen or group, without changing the model. Four
 * helpers each fill their own fields of a single PlayerInspectorState: the header, content and
 * margins, colour, timing and blur, and display and brightness. The presenter then adds gamma and
 * the transport fields. Every inheritable pop-up goes through inheritablePopUp, which selects the
 * item's own tag or the inherit tag and labels the inherit item with the parent's effective value
 * or a fixed default. With no item, the presenter returns defaults with each pop-up on inherit and
 * zero-filled grids.
 */
#include "ui/inspectors/PlayerInspectorState.h"

#include "gateway/wire/Recipient.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/records/RefreshRate.h"
#include "players/PlayerItemDisplay.h"
#include "ui/inspectors/LayerInspectorState.h"

#include <algorithm>
#include <cstdio>

namespace tandrel {
namespace {

// Returns the enum's underlying value as the menu tag.
template <class E> int tagOfCase(E value) {
    return int(value);
}

// Lens maps to 0, fog to 1 and "no" to -2. A value outside these cases falls through to
// inheritTag.
int blurTypeMenuTag(BlurType type) {
    switch (type) {
    case BlurType::no:
        return -2;
    case BlurType::lens:
        return 0;
    case BlurType::fog:
        return 1;
    }
    return inheritTag;
}

// The inherit item names the value the item would get without its own: "Default (…)" where no
// group stands above it, "Inherited (…)" under a group.
PopUpState inheritablePopUp(const PlayerItem* item, std::optional<int> ownItemTag, int inheritedTag,
                            const PopUpMenu& menu) {
    // A null item counts as not under a group, so the empty state's inherit items read "Default
    // (…)".
    const bool underGroup = item && item->parent();
    return {.selectedTag = ownItemTag.value_or(inheritTag),
            .inheritItem = fallbackItem(menu, inheritedTag,
                                        underGroup ? FallbackKind::inherited : FallbackKind::defaultValue)};
}

// Gives none when the item has no value of its own, so the pop-up selects its inherit item.
template <class E> std::optional<int> ownValueTag(const std::optional<E>& value) {
    return value ? std::optional(tagOfCase(*value)) : std::nullopt;
}

void fillPlayerHeader(const PlayerItem& item, PlayerInspectorState& state) {
    // Only a Player is treated as a screen. Any other PlayerItem is shown as a group, with no link
    // control, profile or address.
    const auto* player = dynamic_cast<const Player*>(&item);
    state.showsItem = true;
    state.nameEnabled = true;
    state.name = item.name();
    state.isGroup = player == nullptr;
    state.associationShown = player != nullptr;
    state.details = item.data().networkIdentifier.value_or("");
    state.icon = kindSymbol(item);
    state.iconLinked = item.isLinked();
    // Detach is enabled only while a network identifier is set. Otherwise the details are empty.
    state.detachEnabled = item.data().networkIdentifier.has_value();
    if (!player)
        return;
    state.profile = item.profileDescription().value_or("");
    // The address stays empty unless the player has a server whose endpoint parses as a Recipient.
    if (const auto& server = player->server())
        if (auto recipient = Recipient::fromRawValue(server->endpoint))
            state.address = recipient->ipv4String() + " (" + server->name + ")";
}

void fillPlayerContent(const PlayerItem& item, PlayerInspectorState& state) {
    const auto parent = item.parent();
    // Only the item's own fill mode or orientation marks the section active; layout and slicing do
    // not.
    state.contentActive = item.fillMode() || item.orientation();
    // The inherit item shows the parent's effective layout, or Fill Screen for an item with no
    // parent.
    state.layout = inheritablePopUp(&item, ownValueTag(item.layout()),
                                    tagOfCase(parent ? parent->effectiveLayout() : CanvasLayout::fillScreen),
                                    PlayerInspectorMenus::layout());
    state.slice = inheritablePopUp(&item, ownValueTag(item.slicing()),
                                   tagOfCase(parent ? parent->effectiveSlicing() : ScreenSlicing::no),
                                   PlayerInspectorMenus::slice());
    state.fillMode = inheritablePopUp(&item, ownValueTag(item.fillMode()),
                                      tagOfCase(parent ? parent->effectiveFillMode() : FillMode::aspectFit),
                                      fillModeMenu());
    // Orientation reads the parent's own value rather than an effective one, and falls back to up.
    const auto parentOrientation = parent ? parent->orientation() : std::nullopt;
    state.orientation =
        inheritablePopUp(&item, ownValueTag(item.orientation()),
                         intValue(parentOrientation.value_or(ImageOrientation::up)), orientationMenu());

    const auto canvas = item.canvasSize();
    const CanvasExtent canvasExtent = CanvasExtent::of(CanvasSize{canvas.width, canvas.height});
    const auto box = item.margins().boxValues(canvasExtent);
    // Each grid shows only when the item's own setting selects it, so an inherited Margin Box
    // keeps the rect box hidden.
    state.rectBox = {item.layout() == CanvasLayout::marginBox, {box.begin(), box.end()}};
    const auto corners = item.skew().scaledPoints(CanvasSize{canvas.width, canvas.height});
    state.skewBox = {item.layout() == CanvasLayout::skewBox, {corners.begin(), corners.end()}};
    const auto screen = item.screenSize();
    // The slice grid is measured against the screen size, while the rect and skew boxes use the
    // canvas size.
    const auto grid = item.grid().editorValues(CanvasExtent::of(CanvasSize{screen.width, screen.height}));
    state.sliceGrid = {item.slicing() == ScreenSlicing::grid, {grid.begin(), grid.end()}};

    state.marginsEnabled = item.layout() == CanvasLayout::marginBox;
    if (!state.marginsEnabled)
        state.marginsHint = "Set this item's own Layout to Margin Box to edit its margins.";
    const auto margins = item.effectiveMargins();
    // The section is active when no effective margins are given, or when they differ from a
    // default PlayerMargin.
    state.marginActive = !margins || *margins != PlayerMargin{};
    if (margins)
        state.margins = {margins->top, margins->left, margins->bottom, margins->right};
}

void fillPlayerColorTimingAndBlur(const PlayerItem& item, PlayerInspectorState& state) {
    state.color = {item.effectiveTemperature(), item.effectiveTint(),     item.effectiveSaturation(),
                   item.effectiveBrightness(),  item.effectiveContrast(), item.effectiveVibrance()};
    // Saturation and contrast are neutral at 1 and the other four at 0. Any difference marks the
    // colour section active.
    const std::array<double, 6> neutral{0, 0, 1, 0, 1, 0};
    state.colorActive = state.color != neutral;
    state.videoDelay = double(item.videoDelay());
    state.timingActive = item.videoDelay() != 0;

    state.blurRadius = item.effectiveBlurRadius();
    state.blurActive = state.blurRadius != 0;
    const auto parent = item.parent();
    // The inherited tag is the parent's effective blur type, or "no" (tag -2) at the top level.
    state.blurType = inheritablePopUp(
        &item, item.blurType() ? std::optional(blurTypeMenuTag(*item.blurType())) : std::nullopt,
        blurTypeMenuTag(parent ? parent->effectiveBlurType() : BlurType::no), blurTypeMenu());
    state.blurBorderSegment = tagOfCase(item.effectiveBlurBorder());
    // Only the item's own blur type, other than "no", shows the blur controls. An inherited blur
    // type leaves them hidden.
    state.blurControlsShown = item.blurType() && *item.blurType() != BlurType::no;
}

// Output longer than the 63-character buffer is truncated by snprintf.
std::string formattedNumber(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void fillPlayerDisplay(const PlayerItem& item, PlayerInspectorState& state) {
    const auto kinds = profiles(item);
    const bool appleTV = kinds.contains(Profile::appleTVPlayer);
    const bool mac = kinds.contains(Profile::macPlayer);
    const auto rate = item.effectiveRefreshRate();
    state.displayActive = rate.has_value();
    state.refreshRateIndex = refreshRateChoiceIndex(rate);
    state.refreshRateShown = appleTV;
    // The warning shows only for an Apple TV player that has an effective refresh rate.
    state.refreshRateWarningShown = appleTV && rate;
    state.displayModesShown = mac;
    state.displaySectionShown = appleTV || mac;

    auto modes = item.availableModes().value_or(std::vector<DisplayMode>{});
    // The stable sort keeps equal modes in their reported order. displayModeIndex indexes this
    // sorted list, matching displayModes.
    std::stable_sort(modes.begin(), modes.end());
    const auto current = item.commonDisplayMode();
    for (std::size_t i = 0; i < modes.size(); ++i) {
        // A mode is marked default when its 0x4 flag bit is set.
        state.displayModes.push_back({modes[i].description(), (modes[i].ioFlags & 0x4) != 0, modes[i]});
        // If several sorted modes equal the current one, the last of them sets the index.
        if (current && *current == modes[i])
            state.displayModeIndex = int(i);
    }

    const auto* player = dynamic_cast<const Player*>(&item);
    // The label stays "--" unless a Player reports a measured rate, for example 59.94 gives
    // "59.94".
    if (player && player->measuredRefreshRate())
        state.displayModeLabel = formattedNumber("%.02f", *player->measuredRefreshRate());
    // The size is shown only for a Player. Its parts are joined with ×, so {1920, 1080} gives
    // "1920×1080", followed by any render stack in parentheses.
    if (auto size = player ? item.measuredScreenSize() : std::nullopt) {
        std::string text;
        for (std::size_t i = 0; i < size->size(); ++i)
            text += (i ? "×" : "") + std::to_string((*size)[i]);
        if (item.data().renderStack)
            text += " (" + *item.data().renderStack + ")";
        state.renderingSize = text;
    }

    state.screenBrightnessShown =
        mac || kinds.contains(Profile::iPadPlayer) || kinds.contains(Profile::iPhonePlayer);
    const auto apply = item.effectiveScreenBrightnessApply();
    const auto autoDim = item.effectiveAutoDim();
    // The section is active when apply is true or none, and inactive only when it is false.
    state.screenBrightnessActive = apply != false;
    state.screenBrightness = item.screenBrightness();
    // For example 0.5 gives "50%", and no brightness gives "--". The label stays empty while the
    // section is inactive.
    if (state.screenBrightnessActive)
        state.screenBrightnessLabel = percentString(state.screenBrightness).value_or("--");
    // None, meaning no single value, shows as a mixed checkbox.
    const auto check = [](std::optional<bool> value) {
        return value ? (*value ? CheckState::on : CheckState::off) : CheckState::mixed;
    };
    state.screenBrightnessApply = check(apply);
    state.autoDim = check(autoDim);
    // Auto-dim stays enabled while apply is on or mixed.
    state.autoDimEnabled = state.screenBrightnessApply != CheckState::off;
}

} // namespace

// Each menu is built once on first call, with tags in menu order.
const PopUpMenu& PlayerInspectorMenus::layout() {
    static const PopUpMenu choices{{0, "Fill Screen"}, {1, "Margin Box"}, {2, "Skew Box"}};
    return choices;
}

const PopUpMenu& PlayerInspectorMenus::slice() {
    static const PopUpMenu choices{{0, "No Slicing"}, {1, "Grid"}};
    return choices;
}

const std::vector<std::string>& PlayerInspectorMenus::refreshRates() {
    static const std::vector<std::string> titles = [] {
        std::vector<std::string> list;
        // The titles follow refreshRateChoices one for one, so refreshRateIndex indexes this list.
        for (RefreshRate rate : refreshRateChoices) {
            if (rate == RefreshRate::default_)
                list.emplace_back("Default");
            else if (rate == RefreshRate::auto_)
                list.emplace_back("Auto");
            else
                list.push_back(std::string(rawValue(rate)) + " Hz");
        }
        return list;
    }();
    return titles;
}

PlayerInspectorState PlayerInspectorPresenter::state(const PlayerItem* item) {
    PlayerInspectorState state;
    // The empty state puts every pop-up on inherit and sizes the grids at 4, 8 and 4 values, as
    // their editors expect. The blur inherit tag -2 is the one blurTypeMenuTag gives for "no".
    if (!item) {
        state.layout = inheritablePopUp(nullptr, std::nullopt, 0, PlayerInspectorMenus::layout());
        state.slice = inheritablePopUp(nullptr, std::nullopt, 0, PlayerInspectorMenus::slice());
        state.fillMode = inheritablePopUp(nullptr, std::nullopt, 0, fillModeMenu());
        state.orientation = inheritablePopUp(nullptr, std::nullopt, 1, orientationMenu());
        state.blurType = inheritablePopUp(nullptr, std::nullopt, -2, blurTypeMenu());
        state.rectBox.values.assign(4, 0);
        state.skewBox.values.assign(8, 0);
        state.sliceGrid.values.assign(4, 0);
        // This overrides the field's default of true, so the margin section shows inactive with no
        // selection.
        state.marginActive = false;
        return state;
    }
    fillPlayerHeader(*item, state);
    fillPlayerContent(*item, state);
    fillPlayerColorTimingAndBlur(*item, state);
    fillPlayerDisplay(*item, state);
    state.gamma = item->gamma();
    // The gamma section is active whenever the curve differs from the identity curve.
    state.gammaActive = item->gamma() != GammaCurve::identity();
    state.gammaEnabled = true;
    state.playSymbol = item->isPlaying() ? "pause.fill" : "play.fill";
    state.muted = item->mute();
    return state;
}

// Scales by 100 and rounds to no decimals, so 0.123 gives "12%" and 0.125 gives "12%" or "13%"
// depending on printf's rounding.
std::optional<std::string> percentString(std::optional<double> value) {
    if (!value)
        return std::nullopt;
    return formattedNumber("%.0f%%", *value * 100);
}

} // namespace tandrel
