#pragma once
// Drives a scene document window's playback: it plays the composition of whichever player or group
// the window has selected and keeps the window's editing selection (slides or cue marks, and
// layers). Choosing a slide or cue mark moves the player there, and a slide change made elsewhere
// (a cue, an edit of the slide list) moves the selection to that slide; the content rectangle is the canvas
// within the margins, so editing it edits the margins, with undo. The window makes a fresh one on
// each change of selected player. Main thread only.

#include "engine/playback/PlaybackManager.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tandrel {

class Item;
class Layer;
class MediaResolver;
class PlayerItem;

class Compositor final : public PlaybackManager {
public:
    // Each posted with the compositor as object.
    // The selected layers changed (not posted for an equal selection).
    static constexpr std::string_view currentLayerDidChangeNotification = "currentLayerDidChange";
    // The selected items were set, even to an equal selection.
    static constexpr std::string_view currentItemDidChangeNotification = "currentItemDidChange";

    // What the preview shows: the player's output or the selected slide.
    enum class View { player = 0, slide = 1 };
    // None for a raw value other than 0 or 1.
    static std::optional<View> viewFromRaw(int raw);
    static constexpr View defaultView = View::player;

    // Plays `player`'s composition, or without one a new stand-alone composition over
    // `mediaContainer`, from the player's slide. The compositor becomes the player's preview.
    static std::shared_ptr<Compositor> make(std::shared_ptr<PlayerItem> player,
                                            std::shared_ptr<MediaResolver> mediaContainer);
    ~Compositor() override;

    const std::shared_ptr<PlayerItem>& player() const { return player_; }

    using Items = std::vector<std::shared_ptr<Item>>;
    const Items& selectedItems() const { return selectedItems_; }
    // The first item decides: a slide sends the player to it, a cue mark to the first slide from
    // it on; then "currentItemDidChange" is posted.
    void setSelectedItems(Items items);
    using Layers = std::vector<std::shared_ptr<Layer>>;
    const Layers& selectedLayers() const { return selectedLayers_; }
    void setSelectedLayers(Layers layers);

    // The width-to-height ratio of the player's canvas for previews and slide thumbnails, inside
    // its margins when `insideMargins`; 16/9 without a player; a quarter-turned player answers
    // height over width.
    double canvasAspect(bool insideMargins) const;
    // The canvas inside the player's effective margins; setting it writes the margins with undo.
    Rect contentRect() const override;
    void setContentRect(const Rect& rect) override;

    // Also selects the slide it heads for when the selection leads elsewhere.
    void goToSlide(std::optional<std::int64_t> slideNumber, std::optional<double> seek) override;

protected:
    void currentSlideDidChange() override;

private:
    Compositor(std::shared_ptr<PlayerItem> player, std::shared_ptr<Composition> composition);
    void startPreview();
    // The layer the slide queue plays, as the selection to fall back to.
    Layers playingLayerSelection() const;
    // The slide an item sends the player to: a slide itself, a cue mark the first slide after it.
    std::shared_ptr<Slide> slideOf(const std::shared_ptr<Item>& item) const;
    // Selects the slide the player heads for when the selection leads elsewhere, so that choosing
    // any row sends the player there again.
    void selectSlideHeadedFor();

    std::shared_ptr<PlayerItem> player_;
    ScopedObserver slideListObserver_;
    Items selectedItems_;
    Layers selectedLayers_;
};

} // namespace tandrel
