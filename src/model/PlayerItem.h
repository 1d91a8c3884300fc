#pragma once

// One node of a scene's player tree: a group of screens (PlayerGroup) or one screen (Player). Its
// PlayerData record holds the screen settings as optional fields; an unset field inherits from the
// group. Readers ask for the own value (with a fixed fallback) or the effective value, which
// combines the own value with the group's. A setter registers its undo (restoring the own optional
// value), writes the record and reports the change: a state writer copies the new value into the
// next screen state of the item and each of its players, which prepare and push (Player). Main
// thread only.

#include "model/records/GScreenState.h"
#include "model/records/PlayerData.h"
#include "model/records/Profile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandrel {

class Composition;
class Player;
class PreviewPlayback;
class Scene;
class UndoManager;

class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
public:
    // Posted with the item as object when its record changed.
    static constexpr std::string_view dataDidChangeNotification = "playerDataDidChange";
    // Posted with the item as object when what it shows or reports changed (link, loading,
    // failures, battery, composition, player list).
    static constexpr std::string_view stateDidChangeNotification = "playerStateDidChange";

    // Writes one field of an item's next screen state (the StateWriters below, or one that
    // writes nothing for commands that wrote the state themselves).
    using StateWriter = void (*)(PlayerItem&);

    virtual ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    // --- Tree ---
    const std::string& identifier() const { return identifier_; }
    std::shared_ptr<Scene> scene() const { return scene_.lock(); }
    // A group's players; none for a player.
    virtual std::span<const std::shared_ptr<Player>> children() const { return {}; }
    // A player's group; none for a group.
    virtual std::shared_ptr<PlayerItem> parent() const { return nullptr; }
    // The composition the item plays: a group's own, a player's group's.
    virtual std::shared_ptr<Composition> composition() const = 0;
    // "Group" or "Player".
    virtual std::string_view kindDisplayName() const = 0;
    // The record's name, else the kind's default.
    std::string name() const;

    // --- Record ---
    const PlayerData& data() const { return data_; }
    void setData(PlayerData data);
    // Edits the stored record in place; the change handling runs once, after the edit.
    template <class Edit> void modifyData(Edit&& edit) {
        PlayerData previous = data_;
        std::forward<Edit>(edit)(data_);
        dataDidSet(previous);
    }

    // --- Next screen state ---
    GScreenState& nextPlayerState() { return nextPlayerState_; }
    const GScreenState& nextPlayerState() const { return nextPlayerState_; }

    // A setting change: runs `writer` on the item and each of its players, which then prepare
    // (unless skipPrepare), take the acknowledgement wish and push with `key` as reason.
    virtual void updatePlayers(bool skipPrepare, bool needsAck, const std::string& key, StateWriter writer);
    // A playback command: like updatePlayers with acknowledgement and without preparing, and the
    // players' states go out in the broadcast message.
    virtual void broadcastStateChange(const std::string& key, StateWriter writer);
    // Pushes the players without writing anything.
    void pushPlayers(bool skipPrepare, bool needsAck, const std::string& key);
    // Writes each player's position in its group into its next state and pushes it.
    void updateGridPosition(bool skipPrepare, bool needsAck, const std::string& key);

    // Stores the values a group shows from its players (mute, playing, slide, track...) in its
    // record; inside a coalescing level once, at its end.
    void scheduleDataRefresh();
    void refreshData();

    // --- Playback commands (each applied to the players first) ---
    bool isPlaying() const;
    void setIsPlaying(bool playing);
    std::string trackID() const;
    void setTrackID(const std::string& trackID);
    // From 1.
    std::optional<std::int64_t> slideNumber() const;
    // Returns the screens to the playback track.
    void setSlide(std::optional<std::int64_t> slide, std::optional<double> seek);
    // An edit of the slide list chose where the screens go: another slide, on the track and at the
    // place in it they play now.
    void moveToSlide(std::int64_t slide);
    // The slide list changed under the screens: `slide` is the number of the slide they stay on in
    // the new list (none: the number stays as it is). It goes out with the new list, so that a
    // screen counts it in that list; the preview follows now.
    void keepSlide(std::optional<std::int64_t> slide);
    void setLayer(const std::string& layerIdentifier, double seek, bool skipState);
    // A one-shot command word ("/continueLoading", "/clearCacheAndReload", ...).
    void sendCommand(const std::string& command);

    void setPreviewPlayback(std::weak_ptr<PreviewPlayback> preview) { preview_ = std::move(preview); }

    // --- Sizes and status ---
    std::optional<std::vector<std::int64_t>> measuredScreenSize() const;
    struct Size {
        double width;
        double height;
        friend bool operator==(const Size&, const Size&) = default;
    };
    // The measured size, else 1920 x 1080.
    Size screenSize() const;
    // A group multiplies its screen size out over its grid.
    virtual Size canvasSize() const { return screenSize(); }
    virtual bool isLinked() const;
    virtual bool isLoading() const;
    virtual std::optional<std::string> loadFailureMessage() const { return std::nullopt; }
    // The item's message and its players', one per line.
    std::optional<std::string> loadFailureDescription() const;
    // The profile the record names, when it names one of the known ones.
    std::optional<Profile> profile() const;
    // The kind label of that profile with the record's version ("Lorvane Player 2.1 — iPad"); none
    // without a known profile.
    std::optional<std::string> profileDescription() const;

    // --- Settings: own value (with fallback) and effective value ---
    const GammaCurve& gamma() const { return data_.gamma; }
    // The own curve with each channel combined with the group's.
    GammaCurve combinedGamma() const;

    std::optional<FillMode> fillMode() const { return data_.fillMode; }
    FillMode effectiveFillMode() const;
    std::optional<CanvasLayout> layout() const { return data_.layout; }
    CanvasLayout effectiveLayout() const;
    PlayerMargin margins() const { return data_.margins.value_or(PlayerMargin{}); }
    // Stores the four margins as the item's own, with undo.
    void setMargins(const PlayerMargin& value);
    // From the item that sets the layout: none unless that layout is the margin box.
    std::optional<PlayerMargin> effectiveMargins() const;
    LayerPlane skew() const { return data_.skew.value_or(LayerPlane{}); }
    std::optional<LayerPlane> effectiveSkew() const;
    std::optional<ScreenSlicing> slicing() const { return data_.slice; }
    ScreenSlicing effectiveSlicing() const;
    SliceGrid grid() const { return data_.grid.value_or(SliceGrid{}); }
    SliceGrid effectiveGrid() const;

    // Offsets add up through the tree; saturation and contrast add their deviations from 1.
    double temperature() const { return data_.temp.value_or(0); }
    double effectiveTemperature() const;
    void setTemperature(double value);
    double tint() const { return data_.tint.value_or(0); }
    double effectiveTint() const;
    void setTint(double value);
    double saturation() const { return data_.saturation.value_or(1); }
    double effectiveSaturation() const;
    void setSaturation(double value);
    double brightness() const { return data_.brightness.value_or(0); }
    double effectiveBrightness() const;
    void setBrightness(double value);
    double contrast() const { return data_.contrast.value_or(1); }
    double effectiveContrast() const;
    void setContrast(double value);
    double vibrance() const { return data_.vibrance.value_or(0); }
    double effectiveVibrance() const;
    void setVibrance(double value);
    std::int64_t videoDelay() const { return data_.videoDelay.value_or(0); }
    std::int64_t effectiveVideoDelay() const;
    void setVideoDelay(std::int64_t value);

    // Blur radius and border follow the item that sets the blur type; no blur has radius 0.
    double blurRadius() const { return data_.blurRadius.value_or(0); }
    double effectiveBlurRadius() const;
    void setBlurRadius(double value);
    std::optional<BlurType> blurType() const { return data_.blurType; }
    BlurType effectiveBlurType() const;
    void setBlurType(std::optional<BlurType> value);
    BlurBorder blurBorder() const { return data_.blurBorder.value_or(BlurBorder::stretch); }
    BlurBorder effectiveBlurBorder() const;
    void setBlurBorder(BlurBorder value);

    // The following setters apply the value to every player of a group first.
    RefreshRate refreshRate() const { return data_.refreshRate.value_or(RefreshRate::default_); }
    // A group's players' common rate; none when they differ.
    std::optional<RefreshRate> effectiveRefreshRate() const;
    void setRefreshRate(RefreshRate value);
    // The intersection of the item's and its players' lists, sorted; none when no one lists any.
    std::optional<std::vector<DisplayMode>> availableModes() const;
    std::optional<DisplayMode> displayMode() const { return data_.displayMode; }
    // The mode the item and its players agree on; none when they differ.
    std::optional<DisplayMode> commonDisplayMode() const;
    void setDisplayMode(std::optional<DisplayMode> value);
    // Own, else the group's, else 0.5.
    double screenBrightness() const;
    void setScreenBrightness(double value);
    // Own, else the group's, else false.
    bool screenBrightnessApply() const;
    // A group's players' common value; none when they differ.
    std::optional<bool> effectiveScreenBrightnessApply() const;
    void setScreenBrightnessApply(bool value);
    // Own, else the group's, else true.
    bool autoDim() const;
    std::optional<bool> effectiveAutoDim() const;
    void setAutoDim(bool value);
    // A group is muted when every player is.
    bool mute() const;
    void setMute(bool value);

    // The orientation the own options give; none when unset.
    std::optional<ImageOrientation> orientation() const;
    // The options value sent for the orientation of the own options, else the group's.
    std::int64_t orientationToSend() const;
    // Whether any player shows `mode`; none without players.
    std::optional<bool> usesContentMode(ContentMode mode) const;

    // Writers of one next-state field from the item's settings, for updatePlayers.
    struct StateWriters {
        static void none(PlayerItem&) {}
        static void gamma(PlayerItem& item);
        static void fillMode(PlayerItem& item);
        static void layout(PlayerItem& item);
        static void margins(PlayerItem& item);
        static void skew(PlayerItem& item);
        static void slicing(PlayerItem& item);
        static void grid(PlayerItem& item);
        static void temperature(PlayerItem& item);
        static void tint(PlayerItem& item);
        static void saturation(PlayerItem& item);
        static void brightness(PlayerItem& item);
        static void contrast(PlayerItem& item);
        static void vibrance(PlayerItem& item);
        static void videoDelay(PlayerItem& item);
        static void blurRadius(PlayerItem& item);
        static void blurType(PlayerItem& item);
        static void blurBorder(PlayerItem& item);
        static void refreshRate(PlayerItem& item);
        static void displayMode(PlayerItem& item);
        static void screenBrightness(PlayerItem& item);
        static void screenBrightnessApply(PlayerItem& item);
        static void autoDim(PlayerItem& item);
        static void orientation(PlayerItem& item);
        static void mute(PlayerItem& item);
    };

    template <class T> struct Setting;

protected:
    // An item without identifier gets a new one, stored in its record too.
    PlayerItem(std::weak_ptr<Scene> scene, PlayerData data);

    // Runs after every write of the record.
    virtual void dataDidSet(const PlayerData& previous);
    virtual std::string defaultName() const = 0;
    // A slide number counts the slides of the composition the screens hold: before one goes out, the
    // composition's change still waiting for the turn's end goes out first.
    virtual void handOnContentChange() {
        if (auto group = parent())
            group->handOnContentChange();
    }

    std::shared_ptr<UndoManager> documentUndoManager() const;
    void postStateChange();
    // Writes the record of an edit the document counted when it was made (Scene::countEdit): its
    // change is told as a counted edit, not counted again.
    template <class Edit> void modifyDataOfCountedEdit(Edit&& edit) {
        const bool outer = std::exchange(writingCountedEdit_, true);
        modifyData(std::forward<Edit>(edit));
        writingCountedEdit_ = outer;
    }
    // Takes in what the screen reports of itself (its size, profile, version): kept with the show,
    // yet no edit of it, as no operator chose it.
    void takeReportedData(PlayerData data);

private:
    template <class T>
    void writeSetting(const Setting<T>& setting, std::optional<T> value, bool applyToPlayers);
    template <class T> void registerSettingUndo(const Setting<T>& setting);

    const std::string identifier_;
    const std::weak_ptr<Scene> scene_;
    PlayerData data_;
    // While the record takes in what the screens show (refreshData) or report of themselves: no
    // edit of the show.
    bool takingScreensData_ = false;
    bool writingCountedEdit_ = false;
    GScreenState nextPlayerState_ = GScreenState::fresh();
    std::weak_ptr<PreviewPlayback> preview_;
};

// Common value of a list: the value when every entry equals the first, none when the list is empty
// or two entries differ.
template <class Range>
auto commonValue(const Range& values) -> std::optional<std::decay_t<decltype(*values.begin())>> {
    auto it = values.begin();
    if (it == values.end())
        return std::nullopt;
    auto first = *it;
    for (++it; it != values.end(); ++it)
        if (!(*it == first))
            return std::nullopt;
    return first;
}

} // namespace tandrel
