// The settings of a player item: reads with their inheritance rules, the setters' shared protocol
// (change test, players first, undo, write, report) and the state writers.

#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/PlayerItem.h"
#include "model/Scene.h"
#include "model/foundation/UndoManager.h"
#include "model/records/OrientationStorage.h"

#include <algorithm>
#include <unordered_set>

namespace tandrel {

// One record per setting, used by its setter, its undo and its report. `field` points at the
// optional member of PlayerData that holds the item's own value. `key` becomes the change reason,
// and `writer` recomputes the matching field of the outgoing screen state. The three flags steer
// writeSetting.
template <class T> struct PlayerItem::Setting {
    // An empty optional means the item holds no value of its own and reads fall back to its group
    // or a default.
    std::optional<T> PlayerData::*field;
    std::string_view key;
    StateWriter writer;
    bool skipsUnchanged = false;   // an equal own value changes nothing, not even undo
    bool appliesToPlayers = false; // a group sets the value on each of its players first
    bool broadcasts = false;       // reported as a playback command
};

namespace {

using W = PlayerItem::StateWriters;
template <class T> using S = PlayerItem::Setting<T>;

// The colour, delay and blur settings skip unchanged values. The test compares optionals, so
// setting 0 on an item with no own temperature still writes, registers undo and reports, while
// setting the stored value again does nothing at all.
const S<double> temperatureSetting{
    .field = &PlayerData::temp,
    .key = "player.temperatureShift",
    .writer = W::temperature,
    .skipsUnchanged = true,
};
const S<double> tintSetting{
    .field = &PlayerData::tint,
    .key = "player.tintShift",
    .writer = W::tint,
    .skipsUnchanged = true,
};
const S<double> saturationSetting{
    .field = &PlayerData::saturation,
    .key = "player.saturation",
    .writer = W::saturation,
    .skipsUnchanged = true,
};
const S<double> brightnessSetting{
    .field = &PlayerData::brightness,
    .key = "player.brightness",
    .writer = W::brightness,
    .skipsUnchanged = true,
};
const S<double> contrastSetting{
    .field = &PlayerData::contrast,
    .key = "player.contrast",
    .writer = W::contrast,
    .skipsUnchanged = true,
};
const S<double> vibranceSetting{
    .field = &PlayerData::vibrance,
    .key = "player.vibrance",
    .writer = W::vibrance,
    .skipsUnchanged = true,
};
const S<std::int64_t> videoDelaySetting{
    .field = &PlayerData::videoDelay,
    .key = "player.videoDelay",
    .writer = W::videoDelay,
    .skipsUnchanged = true,
};
const S<double> blurRadiusSetting{
    .field = &PlayerData::blurRadius,
    .key = "player.blurRadius",
    .writer = W::blurRadius,
    .skipsUnchanged = true,
};
const S<BlurType> blurTypeSetting{
    .field = &PlayerData::blurType,
    .key = "player.blurType",
    .writer = W::blurType,
    .skipsUnchanged = true,
};
const S<BlurBorder> blurBorderSetting{
    .field = &PlayerData::blurBorder,
    .key = "player.blurBorder",
    .writer = W::blurBorder,
    .skipsUnchanged = true,
};
// The display settings reach the players but do not skip unchanged values. Every call registers
// undo and reports, even with an equal value, and on a group each player is written first.
const S<RefreshRate> refreshRateSetting{
    .field = &PlayerData::refreshRate,
    .key = "player.refreshRate",
    .writer = W::refreshRate,
    .appliesToPlayers = true,
};
const S<DisplayMode> displayModeSetting{
    .field = &PlayerData::displayMode,
    .key = "player.displayMode",
    .writer = W::displayMode,
    .appliesToPlayers = true,
};
const S<double> screenBrightnessSetting{
    .field = &PlayerData::screenBrightness,
    .key = "player.screenBrightness",
    .writer = W::screenBrightness,
    .appliesToPlayers = true,
};
const S<bool> screenBrightnessApplySetting{
    .field = &PlayerData::screenBrightnessApply,
    .key = "player.playerBrightnessApply",
    .writer = W::screenBrightnessApply,
    .appliesToPlayers = true,
};
const S<bool> autoDimSetting{
    .field = &PlayerData::autoDim,
    .key = "player.autoDim",
    .writer = W::autoDim,
    .appliesToPlayers = true,
};
// Margins have no flag set: they are written on this item only, and every call registers undo and
// reports.
const S<PlayerMargin> marginsSetting{
    .field = &PlayerData::margins,
    .key = "player.margins",
    .writer = W::margins,
};
// Mute is the only setting that goes out through broadcastStateChange rather than updatePlayers.
const S<bool> muteSetting{
    .field = &PlayerData::mute,
    .key = "player.mute",
    .writer = W::mute,
    .appliesToPlayers = true,
    .broadcasts = true,
};

// The item's own read when it has no players, else its players' common value.
template <class Read> std::optional<bool> commonChildValue(const PlayerItem& item, Read read) {
    // With no children the item's own read decides. Otherwise every child's read is collected and
    // commonValue gives the result, so the item's own stored value plays no part.
    auto players = item.children();
    if (players.empty())
        return read(item);
    std::vector<bool> values;
    values.reserve(players.size());
    for (const auto& player : players)
        values.push_back(read(*player));
    return commonValue(values);
}

// The group's read, or `top` for an item without group.
template <class T> T fromGroup(const PlayerItem& item, T (PlayerItem::*read)() const, T top) {
    auto group = item.parent();
    // `read` is an effective or inheriting method, so the group's answer itself falls back to its
    // own group and reaches `top` only at the root.
    return group ? ((*group).*read)() : top;
}

// The own value, else the group's read, else `top`.
template <class T>
T ownOrGroup(const PlayerItem& item, const std::optional<T>& own, T (PlayerItem::*read)() const, T top) {
    return own ? *own : fromGroup(item, read, top);
}

} // namespace

// --- The setters' protocol ---

template <class T>
void PlayerItem::writeSetting(const Setting<T>& setting, std::optional<T> value, bool applyToPlayers) {
    // Because the test compares optionals, an item that inherits (empty) never equals an explicit
    // value, so the first explicit set always goes through.
    if (setting.skipsUnchanged && data_.*setting.field == value)
        return;
    // Players are written before the item, with applyToPlayers true. The loop walks a copy of the
    // children list, and each player registers its own undo for its own old value.
    if (setting.appliesToPlayers && applyToPlayers)
        for (const auto& player : std::vector<std::shared_ptr<Player>>(children().begin(), children().end()))
            player->writeSetting(setting, value, true);
    // Undo is registered before modifyData because it captures the old value still held in data_.
    registerSettingUndo(setting);
    modifyData([&](PlayerData& record) { record.*setting.field = value; });
    // The key serves as the reason and the writer as the field to refresh, for mute's playback
    // command and for the players' update alike.
    if (setting.broadcasts)
        broadcastStateChange(std::string(setting.key), setting.writer);
    else
        updatePlayers(false, true, std::string(setting.key), setting.writer);
}

// The undo restores the own optional value, so an item that inherited inherits again. It finds the
// item again by identifier and writes through the setter, which registers the redo. A group's
// players restore their own values through their own undo actions.
template <class T> void PlayerItem::registerSettingUndo(const Setting<T>& setting) {
    // Without an undo manager or an owning scene the change is still made but cannot be undone.
    auto undoManager = documentUndoManager();
    auto owner = scene();
    if (!undoManager || !owner)
        return;
    // Players and groups are found through different scene lookups, so the kind is recorded now
    // for the undo to use later.
    const bool isPlayer = dynamic_cast<const Player*>(this) != nullptr;
    // The action holds the scene weakly and the item only by identifier, so an undo after the
    // scene or item is gone does nothing. `setting` is captured by reference; every Setting passed
    // here is a namespace-level constant.
    undoManager->registerUndo(owner.get(), [scene = scene_, isPlayer, identifier = identifier_,
                                            previous = data_.*setting.field, &setting](UndoManager&) {
        auto owner = scene.lock();
        if (!owner)
            return;
        std::shared_ptr<PlayerItem> item;
        if (isPlayer)
            item = owner->player(identifier);
        else
            item = owner->group(identifier);
        if (item)
            item->writeSetting(setting, previous, false);
    });
}

// These setters wrap the value, so they always store an own value. Only setBlurType and
// setDisplayMode take an optional and can return an item to inheriting.
void PlayerItem::setMargins(const PlayerMargin& value) {
    writeSetting(marginsSetting, std::optional(value), true);
}
void PlayerItem::setTemperature(double value) {
    writeSetting(temperatureSetting, std::optional(value), true);
}
void PlayerItem::setTint(double value) {
    writeSetting(tintSetting, std::optional(value), true);
}
void PlayerItem::setSaturation(double value) {
    writeSetting(saturationSetting, std::optional(value), true);
}
void PlayerItem::setBrightness(double value) {
    writeSetting(brightnessSetting, std::optional(value), true);
}
void PlayerItem::setContrast(double value) {
    writeSetting(contrastSetting, std::optional(value), true);
}
void PlayerItem::setVibrance(double value) {
    writeSetting(vibranceSetting, std::optional(value), true);
}
void PlayerItem::setVideoDelay(std::int64_t value) {
    writeSetting(videoDelaySetting, std::optional(value), true);
}
void PlayerItem::setBlurRadius(double value) {
    writeSetting(blurRadiusSetting, std::optional(value), true);
}
void PlayerItem::setBlurType(std::optional<BlurType> value) {
    writeSetting(blurTypeSetting, value, true);
}
void PlayerItem::setBlurBorder(BlurBorder value) {
    writeSetting(blurBorderSetting, std::optional(value), true);
}
void PlayerItem::setRefreshRate(RefreshRate value) {
    writeSetting(refreshRateSetting, std::optional(value), true);
}
void PlayerItem::setDisplayMode(std::optional<DisplayMode> value) {
    writeSetting(displayModeSetting, value, true);
}
void PlayerItem::setScreenBrightness(double value) {
    writeSetting(screenBrightnessSetting, std::optional(value), true);
}
void PlayerItem::setScreenBrightnessApply(bool value) {
    writeSetting(screenBrightnessApplySetting, std::optional(value), true);
}
void PlayerItem::setAutoDim(bool value) {
    writeSetting(autoDimSetting, std::optional(value), true);
}
void PlayerItem::setMute(bool value) {
    writeSetting(muteSetting, std::optional(value), true);
}

// --- Reads ---

GammaCurve PlayerItem::combinedGamma() const {
    // Starts from the item's own curves and combines each channel with the group's gamma(). It
    // reads one level up through gamma(), not through combinedGamma.
    GammaCurve curve = data_.gamma;
    if (auto group = parent()) {
        const GammaCurve& groupCurve = group->gamma();
        curve.master.combine(groupCurve.master);
        curve.red.combine(groupCurve.red);
        curve.green.combine(groupCurve.green);
        curve.blue.combine(groupCurve.blue);
    }
    return curve;
}

FillMode PlayerItem::effectiveFillMode() const {
    // No own fill mode: the group's effective mode, which in turn climbs the tree, and aspectFit
    // for an item without a group.
    return ownOrGroup(*this, data_.fillMode, &PlayerItem::effectiveFillMode, FillMode::aspectFit);
}

CanvasLayout PlayerItem::effectiveLayout() const {
    return ownOrGroup(*this, data_.layout, &PlayerItem::effectiveLayout, CanvasLayout::fillScreen);
}

std::optional<PlayerMargin> PlayerItem::effectiveMargins() const {
    // Margins follow whichever item sets the layout. With no own layout the group's answer counts.
    // With an own layout, only marginBox yields this item's margins, so a fillScreen player in a
    // marginBox group gets none.
    if (!data_.layout) {
        return fromGroup(*this, &PlayerItem::effectiveMargins, std::optional<PlayerMargin>());
    }
    if (*data_.layout == CanvasLayout::marginBox)
        return margins();
    return std::nullopt;
}

std::optional<LayerPlane> PlayerItem::effectiveSkew() const {
    if (!data_.layout) {
        return fromGroup(*this, &PlayerItem::effectiveSkew, std::optional<LayerPlane>());
    }
    // Same rule as margins: only an own skewBox layout yields this item's skew.
    if (*data_.layout == CanvasLayout::skewBox)
        return skew();
    return std::nullopt;
}

ScreenSlicing PlayerItem::effectiveSlicing() const {
    return ownOrGroup(*this, data_.slice, &PlayerItem::effectiveSlicing, ScreenSlicing::no);
}

SliceGrid PlayerItem::effectiveGrid() const {
    if (!data_.slice) {
        return fromGroup(*this, &PlayerItem::effectiveGrid, SliceGrid{});
    }
    // The grid counts only where an own slicing mode is set, and only for grid; any other own mode
    // yields an empty SliceGrid.
    return *data_.slice == ScreenSlicing::grid ? grid() : SliceGrid{};
}

// Offsets add up through the tree.
double PlayerItem::effectiveTemperature() const {
    // A player at +200 in a group at -50 under a root group at +10 sends +160. An item without a
    // group adds 0.
    return temperature() + fromGroup(*this, &PlayerItem::effectiveTemperature, 0.0);
}
double PlayerItem::effectiveTint() const {
    return tint() + fromGroup(*this, &PlayerItem::effectiveTint, 0.0);
}
double PlayerItem::effectiveBrightness() const {
    return brightness() + fromGroup(*this, &PlayerItem::effectiveBrightness, 0.0);
}
double PlayerItem::effectiveVibrance() const {
    return vibrance() + fromGroup(*this, &PlayerItem::effectiveVibrance, 0.0);
}
std::int64_t PlayerItem::effectiveVideoDelay() const {
    return videoDelay() + fromGroup(*this, &PlayerItem::effectiveVideoDelay, std::int64_t(0));
}
// Deviations from the neutral 1 add up: a player at 1.2 in a group at 0.9 shows 1.1.
double PlayerItem::effectiveSaturation() const {
    // The root adds 1.0, so a chain of deviations ends on the neutral value. An item at 1.0 with
    // no group sends 1.0.
    return (saturation() - 1) + fromGroup(*this, &PlayerItem::effectiveSaturation, 1.0);
}
double PlayerItem::effectiveContrast() const {
    return (contrast() - 1) + fromGroup(*this, &PlayerItem::effectiveContrast, 1.0);
}

BlurType PlayerItem::effectiveBlurType() const {
    return ownOrGroup(*this, data_.blurType, &PlayerItem::effectiveBlurType, BlurType::no);
}

// The radius belongs to the item that sets the blur type, as the border does; no blur has none.
double PlayerItem::effectiveBlurRadius() const {
    // The type is checked first, so a chain whose effective type is no sends radius 0 even if a
    // radius is stored.
    if (effectiveBlurType() == BlurType::no)
        return 0;
    // An own blur type makes this item's radius count, even if its group sets another one.
    if (data_.blurType)
        return blurRadius();
    return fromGroup(*this, &PlayerItem::effectiveBlurRadius, 0.0);
}

BlurBorder PlayerItem::effectiveBlurBorder() const {
    // Unlike the radius, the border does not test for no blur; without an own type it climbs to
    // the group, and at the top it is stretch.
    if (data_.blurType)
        return blurBorder();
    return fromGroup(*this, &PlayerItem::effectiveBlurBorder, BlurBorder::stretch);
}

std::optional<RefreshRate> PlayerItem::effectiveRefreshRate() const {
    // A group reports its players' common rate and ignores any rate stored on itself. An item
    // without children reports its own refreshRate().
    auto players = children();
    if (players.empty())
        return refreshRate();
    std::vector<RefreshRate> rates;
    rates.reserve(players.size());
    for (const auto& player : players)
        rates.push_back(player->refreshRate());
    return commonValue(rates);
}

std::optional<std::vector<DisplayMode>> PlayerItem::availableModes() const {
    // This is the intersection of the item's own list, if set, and each child's list. An item or
    // child without a list does not restrict it. Own {A,B,C} and a player {B,C,D} give {B,C},
    // sorted. No list anywhere gives nullopt; lists with nothing in common give an empty vector.
    std::vector<std::vector<DisplayMode>> lists;
    if (data_.availableModes)
        lists.push_back(*data_.availableModes);
    for (const auto& player : children())
        if (auto modes = player->availableModes())
            lists.push_back(std::move(*modes));
    if (lists.empty())
        return std::nullopt;
    std::unordered_set<DisplayMode> common(lists.front().begin(), lists.front().end());
    for (std::size_t i = 1; i < lists.size(); ++i) {
        std::unordered_set<DisplayMode> listed(lists[i].begin(), lists[i].end());
        std::erase_if(common, [&](const DisplayMode& mode) { return !listed.contains(mode); });
    }
    std::vector<DisplayMode> modes(common.begin(), common.end());
    std::sort(modes.begin(), modes.end());
    return modes;
}

std::optional<DisplayMode> PlayerItem::commonDisplayMode() const {
    auto players = children();
    // The reference is the first player's mode when it has one, else the own mode. If any player
    // differs, the result is nullopt. With own mode X and a first player without a mode, the
    // reference stays X, that player's empty mode differs, and the result is nullopt.
    std::optional<DisplayMode> reference = data_.displayMode;
    if (!players.empty() && players.front()->displayMode())
        reference = players.front()->displayMode();
    for (const auto& player : players)
        if (player->displayMode() != reference)
            return std::nullopt;
    return reference;
}

double PlayerItem::screenBrightness() const {
    // Inherits through the tree, with 0.5 for an item without group or own value.
    return ownOrGroup(*this, data_.screenBrightness, &PlayerItem::screenBrightness, 0.5);
}

bool PlayerItem::screenBrightnessApply() const {
    return ownOrGroup(*this, data_.screenBrightnessApply, &PlayerItem::screenBrightnessApply, false);
}

std::optional<bool> PlayerItem::effectiveScreenBrightnessApply() const {
    // For an item without children the read still inherits from the group, so a childless group
    // reports the value it inherits.
    return commonChildValue(*this, [](const PlayerItem& item) { return item.screenBrightnessApply(); });
}

bool PlayerItem::autoDim() const {
    return ownOrGroup(*this, data_.autoDim, &PlayerItem::autoDim, true);
}

std::optional<bool> PlayerItem::effectiveAutoDim() const {
    return commonChildValue(*this, [](const PlayerItem& item) { return item.autoDim(); });
}

bool PlayerItem::mute() const {
    auto players = children();
    // No inheritance: a group is muted only when all its players are, and a childless item uses
    // its own value, defaulting to false.
    if (players.empty())
        return data_.mute.value_or(false);
    return std::all_of(players.begin(), players.end(), [](const auto& player) { return player->mute(); });
}

std::optional<ImageOrientation> PlayerItem::orientation() const {
    // No group fallback here, unlike orientationToSend; an item without its own options reports
    // nullopt.
    if (!data_.orient)
        return std::nullopt;
    return applyingOrientationOptions(*data_.orient);
}

std::int64_t PlayerItem::orientationToSend() const {
    // Looks only one level up, at the group's own stored options, not at the group's group. With
    // neither set, the orientation is up.
    std::optional<OrientationOptions> options = data_.orient;
    if (!options)
        if (auto group = parent())
            options = group->data().orient;
    return orientationOptions(options ? applyingOrientationOptions(*options) : ImageOrientation::up).rawValue;
}

std::optional<bool> PlayerItem::usesContentMode(ContentMode mode) const {
    // nullopt for an item without children. Otherwise true when any child's content mode,
    // transparent when unset, equals `mode`.
    auto players = children();
    if (players.empty())
        return std::nullopt;
    return std::any_of(players.begin(), players.end(), [mode](const auto& player) {
        return player->data().content.value_or(ContentMode::transparent) == mode;
    });
}

// --- State writers ---

void PlayerItem::StateWriters::gamma(PlayerItem& item) {
    item.nextPlayerState().gamma = item.combinedGamma();
}
void PlayerItem::StateWriters::fillMode(PlayerItem& item) {
    item.nextPlayerState().fillMode = item.effectiveFillMode();
}
void PlayerItem::StateWriters::layout(PlayerItem& item) {
    item.nextPlayerState().layout = item.effectiveLayout();
}
void PlayerItem::StateWriters::margins(PlayerItem& item) {
    item.nextPlayerState().margins = item.effectiveMargins();
}
void PlayerItem::StateWriters::skew(PlayerItem& item) {
    item.nextPlayerState().skew = item.effectiveSkew();
}
void PlayerItem::StateWriters::slicing(PlayerItem& item) {
    item.nextPlayerState().slice = item.effectiveSlicing();
}
void PlayerItem::StateWriters::grid(PlayerItem& item) {
    item.nextPlayerState().grid = item.effectiveGrid();
}
void PlayerItem::StateWriters::temperature(PlayerItem& item) {
    item.nextPlayerState().temp = item.effectiveTemperature();
}
void PlayerItem::StateWriters::tint(PlayerItem& item) {
    item.nextPlayerState().tint = item.effectiveTint();
}
void PlayerItem::StateWriters::saturation(PlayerItem& item) {
    item.nextPlayerState().saturation = item.effectiveSaturation();
}
void PlayerItem::StateWriters::brightness(PlayerItem& item) {
    item.nextPlayerState().brightness = item.effectiveBrightness();
}
void PlayerItem::StateWriters::contrast(PlayerItem& item) {
    item.nextPlayerState().contrast = item.effectiveContrast();
}
void PlayerItem::StateWriters::vibrance(PlayerItem& item) {
    item.nextPlayerState().vibrance = item.effectiveVibrance();
}
void PlayerItem::StateWriters::videoDelay(PlayerItem& item) {
    item.nextPlayerState().videoDelay = item.effectiveVideoDelay();
}
void PlayerItem::StateWriters::blurRadius(PlayerItem& item) {
    item.nextPlayerState().blurRadius = item.effectiveBlurRadius();
}
// The screen state knows lens and fog only: no blur goes out as lens with radius 0.
void PlayerItem::StateWriters::blurType(PlayerItem& item) {
    item.nextPlayerState().blurType =
        item.effectiveBlurType() == BlurType::fog ? BlurType_v1::fog : BlurType_v1::lens;
}
void PlayerItem::StateWriters::blurBorder(PlayerItem& item) {
    item.nextPlayerState().blurBorder = item.effectiveBlurBorder();
}
void PlayerItem::StateWriters::refreshRate(PlayerItem& item) {
    // A group's rate is its players' common one, so this can set an empty optional.
    item.nextPlayerState().refreshRate = item.effectiveRefreshRate();
}
void PlayerItem::StateWriters::displayMode(PlayerItem& item) {
    item.nextPlayerState().displayMode = item.commonDisplayMode();
}
void PlayerItem::StateWriters::screenBrightness(PlayerItem& item) {
    item.nextPlayerState().screenBrightness = item.screenBrightness();
}
void PlayerItem::StateWriters::screenBrightnessApply(PlayerItem& item) {
    item.nextPlayerState().screenBrightnessApply = item.effectiveScreenBrightnessApply();
}
void PlayerItem::StateWriters::autoDim(PlayerItem& item) {
    item.nextPlayerState().autoDim = item.effectiveAutoDim();
}
void PlayerItem::StateWriters::orientation(PlayerItem& item) {
    item.nextPlayerState().orient = OrientationOptions(item.orientationToSend());
}
void PlayerItem::StateWriters::mute(PlayerItem& item) {
    item.nextPlayerState().mute = item.mute();
}

} // namespace tandrel
