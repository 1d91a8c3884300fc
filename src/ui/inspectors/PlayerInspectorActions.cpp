/*
 * Carries out the player inspector's edits on the selected item item_, which may be a single
 * player or a group. Each action returns early without an item, ignores non-finite numbers and
 * holds the others in the row's range. It then writes through the item's setters or through
 * setPlayerValue, which takes a property descriptor and an undo name. Where a setter is called
 * directly, nameUndoStep names the undo step first. Pop-up tags and segment indices become enum
 * cases by their position in a fixed list. Attach and detach act on the concrete players behind
 * the item, and attach is deferred through coalesce while a coalescing scope is open.
 */
#include "ui/inspectors/PlayerInspectorActions.h"

#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/foundation/CoalescingTask.h"
#include "model/records/RefreshRate.h"
#include "ui/editing/PlayerSettingSetters.h"

#include <algorithm>
#include <cmath>

namespace tandrel {
namespace {

// Member-function pointers for one colour setting (its own value, its effective value including
// what is inherited, and its setter) let changeColor serve all six settings with one body.
struct PlayerColorAccess {
    double (PlayerItem::*own)() const;
    double (PlayerItem::*effective)() const;
    void (PlayerItem::*set)(double);
    // The undo step's name, as every other edit of the inspector names its own.
    const char* actionName;
};

PlayerColorAccess playerColorAccess(ColorSetting setting) {
    switch (setting) {
    case ColorSetting::temperature:
        return {&PlayerItem::temperature, &PlayerItem::effectiveTemperature, &PlayerItem::setTemperature,
                "Change Temperature"};
    case ColorSetting::tint:
        return {&PlayerItem::tint, &PlayerItem::effectiveTint, &PlayerItem::setTint, "Change Tint"};
    case ColorSetting::saturation:
        return {&PlayerItem::saturation, &PlayerItem::effectiveSaturation, &PlayerItem::setSaturation,
                "Change Saturation"};
    case ColorSetting::brightness:
        return {&PlayerItem::brightness, &PlayerItem::effectiveBrightness, &PlayerItem::setBrightness,
                "Change Brightness"};
    case ColorSetting::contrast:
        return {&PlayerItem::contrast, &PlayerItem::effectiveContrast, &PlayerItem::setContrast,
                "Change Contrast"};
    case ColorSetting::vibrance:
        return {&PlayerItem::vibrance, &PlayerItem::effectiveVibrance, &PlayerItem::setVibrance,
                "Change Vibrance"};
    }
    // Handles a value outside the enumerators; the recursion ends because temperature has its own
    // case.
    return playerColorAccess(ColorSetting::temperature);
}

// A number the row could not show changes nothing; any other is held in the row's range.
std::optional<double> heldInRow(double value, double minimum, double maximum) {
    // Example: in a 0 to 1 row, 1.4 becomes 1, while NaN and either infinity give nothing rather
    // than being clamped.
    if (!std::isfinite(value))
        return std::nullopt;
    return std::clamp(value, minimum, maximum);
}

std::vector<std::shared_ptr<Player>> attachTargets(const std::shared_ptr<PlayerItem>& item) {
    // A single player yields itself and a group yields its members. Any other kind of item yields
    // no players, so attach and detach do nothing for it.
    if (auto player = std::dynamic_pointer_cast<Player>(item))
        return {player};
    if (auto group = std::dynamic_pointer_cast<PlayerGroup>(item))
        return group->players();
    return {};
}

template <class E> std::optional<E> playerCaseOfTag(int tag, std::initializer_list<E> cases) {
    // The tag is a position in cases: a tag of 1 with {a, b, c} gives b; a negative tag or one
    // past the end gives none.
    if (tag < 0 || std::size_t(tag) >= cases.size())
        return std::nullopt;
    return *(cases.begin() + tag);
}

CanvasSize canvasSizeOf(const PlayerItem::Size& size) {
    return {size.width, size.height};
}

bool allNumbersFinite(const std::vector<double>& values) {
    // An empty list counts as all finite.
    return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

} // namespace

// --- Numeric rows ---

// The row shows the effective value, which adds the group's deviation from neutral to the own
// value: the own value stored is the typed one less that deviation.
void PlayerInspectorActions::changeColor(ColorSetting setting, double shownValue) {
    const ColorRow row = colorRow(setting);
    // Clamping happens on the shown value before the inherited part is taken off, so the stored
    // own value may lie outside the row's range.
    const auto shown = heldInRow(shownValue, row.minimum, row.maximum);
    if (!item_ || !shown)
        return;
    const PlayerColorAccess access = playerColorAccess(setting);
    // Example for saturation (neutral 1): own 1.2 and effective 1.5 give inherited 1.3. Typing 1.8
    // stores 1.8 - 1.3 + 1 = 1.5, and the effective value becomes the 1.8 typed.
    const double inherited = ((*item_).*access.effective)() - ((*item_).*access.own)() + row.neutral;
    nameUndoStep(*item_, access.actionName);
    ((*item_).*access.set)(*shown - inherited + row.neutral);
}

void PlayerInspectorActions::resetColorIntensity() {
    if (!item_)
        return;
    // The setters skip a value already stored as the item's own, so only the others change.
    item_->setSaturation(1);
    item_->setBrightness(0);
    item_->setContrast(1);
    item_->setVibrance(0);
    item_->setTemperature(0);
    item_->setTint(0);
}

void PlayerInspectorActions::changeVideoDelay(double frames) {
    const auto held = heldInRow(frames, 0, videoDelayMaximum);
    if (item_ && held)
        item_->setVideoDelay(std::int64_t(std::trunc(*held)));
}

void PlayerInspectorActions::resetVideoDelay() {
    if (item_)
        item_->setVideoDelay(0);
}

void PlayerInspectorActions::changeBlurRadius(double radius) {
    const auto held = heldInRow(radius, 0, blurRadiusMaximum);
    if (item_ && held)
        item_->setBlurRadius(*held);
}

void PlayerInspectorActions::resetBlur() {
    if (!item_)
        return;
    item_->setBlurRadius(0);
    // The blur type is cleared only when one is set; the radius and the border are always written.
    if (item_->blurType())
        item_->setBlurType(std::nullopt);
    item_->setBlurBorder(BlurBorder::stretch);
}

// --- Pop-ups and segments ---

void PlayerInspectorActions::chooseLayout(int tag) {
    if (item_)
        setPlayerValue(
            *item_, playerProperties::layout,
            playerCaseOfTag(tag, {CanvasLayout::fillScreen, CanvasLayout::marginBox, CanvasLayout::skewBox}),
            "Change Layout");
}

void PlayerInspectorActions::chooseSlice(int tag) {
    if (item_)
        setPlayerValue(*item_, playerProperties::slicing,
                       playerCaseOfTag(tag, {ScreenSlicing::no, ScreenSlicing::grid}), "Change Slice");
}

void PlayerInspectorActions::chooseFillMode(int tag) {
    if (item_)
        setPlayerValue(
            *item_, playerProperties::fillMode,
            playerCaseOfTag(tag, {FillMode::aspectFit, FillMode::aspectFill, FillMode::stretchFill}),
            "Change Fill Mode");
}

void PlayerInspectorActions::chooseOrientation(int tag) {
    // A tag of 0 or above 8 is refused. A negative tag passes with no orientation, which is handed
    // to storedOrientation as empty.
    if (!item_ || tag == 0 || tag > 8)
        return;
    std::optional<ImageOrientation> orientation;
    if (tag > 0)
        orientation = ImageOrientation(tag);
    setPlayerValue(*item_, playerProperties::orientation, storedOrientation(orientation),
                   "Change Orientation");
}

void PlayerInspectorActions::chooseBlurType(int tag) {
    if (!item_)
        return;
    std::optional<BlurType> type;
    // -2 is the explicit none. 0 and 1 pick lens and fog, and any other tag gives the empty type
    // that resetBlur also stores.
    if (tag == -2)
        type = BlurType::no;
    else
        type = playerCaseOfTag(tag, {BlurType::lens, BlurType::fog});
    item_->setBlurType(type);
}

void PlayerInspectorActions::chooseBlurBorder(int segment) {
    if (auto border = playerCaseOfTag(segment, {BlurBorder::transparent, BlurBorder::stretch});
        item_ && border)
        item_->setBlurBorder(*border);
}

void PlayerInspectorActions::chooseRefreshRate(int index) {
    // A negative index is raised to 0 before the size_t conversion, so it cannot wrap to a huge
    // index.
    const std::size_t choice = std::size_t(std::max(index, 0));
    if (item_ && choice < refreshRateChoices.size())
        item_->setRefreshRate(refreshRateChoices[choice]);
}

void PlayerInspectorActions::resetRefreshRate() {
    if (item_)
        item_->setRefreshRate(RefreshRate::default_);
}

void PlayerInspectorActions::chooseDisplayMode(const std::optional<DisplayMode>& mode) {
    if (item_ && mode)
        item_->setDisplayMode(mode);
}

// --- Geometry grids ---

void PlayerInspectorActions::editRectBox(const std::vector<double>& values) {
    if (!item_ || !allNumbersFinite(values))
        return;
    nameUndoStep(*item_, "Change Screen Box");
    item_->setMargins(
        PlayerMargin::fromBoxValues(values, CanvasExtent::of(canvasSizeOf(item_->canvasSize()))));
}

void PlayerInspectorActions::editSkewBox(const std::vector<double>& values) {
    if (!item_ || !allNumbersFinite(values))
        return;
    // At most eight numbers, the four corners, are read; a shorter list is passed on as it is.
    const std::span<const double> points(values.data(), std::min<std::size_t>(values.size(), 8));
    setPlayerValue(*item_, playerProperties::skew,
                   LayerPlane::fromScaledPoints(points, canvasSizeOf(item_->canvasSize())),
                   "Change Screen Box");
}

void PlayerInspectorActions::editSliceGrid(const std::vector<double>& values) {
    if (!item_ || !allNumbersFinite(values))
        return;
    std::vector<double> held = values;
    for (std::size_t i = 0; i < held.size(); ++i)
        held[i] = i < 2 ? std::clamp(held[i], 1.0, sliceGridMaximum) : std::max(held[i], 0.0);
    setPlayerValue(*item_, playerProperties::grid,
                   SliceGrid::fromEditorValues(held, CanvasExtent::of(canvasSizeOf(item_->screenSize()))),
                   "Change Slice Grid");
}

// --- Margins ---

void PlayerInspectorActions::setMargins(const std::array<double, 4>& values) {
    // Own margins count only under the item's own margin box: stored elsewhere they would wait
    // unseen until that layout is chosen.
    if (!item_ || item_->layout() != CanvasLayout::marginBox ||
        !allNumbersFinite({values.begin(), values.end()}))
        return;
    // Each margin is held between 0 and 1, in the order top, left, bottom, right.
    std::array<double, 4> held = values;
    for (double& value : held)
        value = std::clamp(value, 0.0, 1.0);
    item_->setMargins({.top = held[0], .left = held[1], .bottom = held[2], .right = held[3]});
}

void PlayerInspectorActions::moveMarginSlider(MarginEdge sender, const std::array<double, 4>& sliders,
                                              KeyModifiers keys) {
    const auto edge = std::size_t(sender);
    const double value = sliders[edge];
    // Option with command sets all four margins to the moved slider's value. Option alone also
    // moves the opposite edge, and any other mix of keys moves only the one slider.
    const bool onlyOption = keys.option && !keys.command && !keys.shift && !keys.control;
    const bool onlyOptionCommand = keys.option && keys.command && !keys.shift && !keys.control;
    if (onlyOptionCommand)
        return setMargins({value, value, value, value});
    std::array<double, 4> values = sliders;
    // Top pairs with bottom, left with right.
    if (onlyOption)
        values[(edge + 2) % 4] = value;
    setMargins(values);
}

void PlayerInspectorActions::stepMargin(MarginEdge sender, const std::array<double, 4>& steppers,
                                        KeyModifiers keys) {
    const double value = steppers[std::size_t(sender)];
    // Option, whatever other keys are held, copies the stepped value to all four edges.
    setMargins(keys.option ? std::array<double, 4>{value, value, value, value} : steppers);
}

void PlayerInspectorActions::resetMargin() {
    setMargins({0, 0, 0, 0});
}

// --- Orientation and fill ---

void PlayerInspectorActions::stepOrientation(OrientationStep step) {
    if (!item_)
        return;
    auto parent = item_->parent();
    // The step starts from the shown orientation: the item's own, else its parent's, else up. The
    // result is stored as the item's own, so stepping an inheriting item fixes its orientation.
    ImageOrientation orientation = item_->orientation().value_or(
        (parent ? parent->orientation() : std::nullopt).value_or(ImageOrientation::up));
    switch (step) {
    case OrientationStep::mirrorHorizontally:
        mirrorHorizontally(orientation);
        break;
    case OrientationStep::mirrorVertically:
        mirrorVertically(orientation);
        break;
    case OrientationStep::rotateLeft:
        rotateLeft(orientation);
        break;
    case OrientationStep::rotateRight:
        rotateRight(orientation);
        break;
    }
    setPlayerValue(*item_, playerProperties::orientation, storedOrientation(orientation), {});
}

void PlayerInspectorActions::resetFillMode() {
    if (!item_)
        return;
    // Clears both the fill mode and the orientation, two separate writes under the same undo name.
    setPlayerValue(*item_, playerProperties::fillMode, std::nullopt, "Reset Fill Mode");
    setPlayerValue(*item_, playerProperties::orientation, std::nullopt, "Reset Fill Mode");
}

// --- Screen brightness ---

void PlayerInspectorActions::changeScreenBrightness(double value) {
    const auto held = heldInRow(value, 0, 1);
    if (item_ && held)
        item_->setScreenBrightness(*held);
}

void PlayerInspectorActions::changeScreenBrightnessApply(bool apply) {
    if (item_)
        item_->setScreenBrightnessApply(apply);
}

void PlayerInspectorActions::changeAutoDim(bool autoDim) {
    if (item_)
        item_->setAutoDim(autoDim);
}

void PlayerInspectorActions::resetScreenBrightness() {
    // The reset only stops applying the brightness; the stored brightness value is kept.
    changeScreenBrightnessApply(false);
}

// --- Gamma ---

void PlayerInspectorActions::applyGamma(const GammaCurve& curve) {
    if (item_)
        setPlayerValue(*item_, playerProperties::gamma, curve, {});
}

void PlayerInspectorActions::resetCurve() {
    applyGamma(GammaCurve::identity());
}

// --- Commands ---

void PlayerInspectorActions::play() {
    if (item_)
        item_->setIsPlaying(!item_->isPlaying());
}

void PlayerInspectorActions::rewind() {
    if (item_)
        item_->setSlide(0, 0.0);
}

void PlayerInspectorActions::toggleMute() {
    if (item_)
        item_->setMute(!item_->mute());
}

void PlayerInspectorActions::clearCacheAndReload() {
    if (item_)
        item_->sendCommand("/clearCacheAndReload");
}

// --- Name and network link ---

std::string PlayerInspectorActions::rename(const std::string& text) {
    // Empty text renames nothing; the field shows the current name again, or "--" without an item.
    if (text.empty())
        return item_ ? item_->name() : "--";
    // An unchanged name makes no undo step.
    if (!item_ || text == item_->name())
        return text;
    setPlayerValue(*item_, playerProperties::name, text, renameActionName(*item_));
    return text;
}

void PlayerInspectorActions::attach(const std::vector<GScreenData>& screens) {
    // The targets are taken when attach is called. Players and screens pair by position, and any
    // surplus on the longer list is left out.
    auto link = [players = attachTargets(item_), screens] {
        for (std::size_t pair = 0; pair < std::min(players.size(), screens.size()); ++pair)
            players[pair]->attachToPlayer(screens[pair]);
    };
    // Runs at once outside a coalescing scope or without an item, in which case there are no
    // targets; inside a scope the link is handed to coalesce with the item.
    if (coalescingDepth() == 0 || !item_)
        return link();
    coalesce(item_, link);
}

void PlayerInspectorActions::detach() {
    for (const auto& player : attachTargets(item_)) {
        // Players with no network identifier are skipped. For the others, the undo is registered
        // before the link and the server are cleared.
        if (!player->data().networkIdentifier)
            continue;
        player->registerUndoNetworkLink();
        player->applyNetworkLink(std::nullopt, std::nullopt);
        player->setServer(std::nullopt);
    }
}

} // namespace tandrel
