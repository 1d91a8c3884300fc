/*
 * Ties a playback manager to a document window's selection. make() builds the compositor, starts
 * playback, then registers it as the player's preview and watches for slide-list edits; that step
 * needs shared_from_this(), so it runs after construction. Choosing items moves the player, and
 * slide changes call back into selectSlideHeadedFor() and currentSlideDidChange() so that the item
 * and layer selections follow. The margins are fractions of the canvas, which contentRect() and
 * setContentRect() convert to and from pixels.
 */
#include "engine/playback/Compositor.h"

#include "engine/playback/FrameSourcePlayer.h"
#include "model/Composition.h"
#include "model/CueMark.h"
#include "model/Layer.h"
#include "model/Player.h"
#include "model/PlayerItem.h"
#include "model/Slide.h"

#include <cmath>

namespace tandrel {

namespace {

// The 1-based number of `slide` in its own composition; none when it has none or is not listed.
std::optional<std::int64_t> numberInOwnComposition(const Slide& slide) {
    auto composition = slide.composition();
    if (!composition)
        return std::nullopt;
    auto index = composition->indexOfSlide(slide);
    // Indices start at 0, so index 0 becomes slide number 1.
    return index ? std::optional<std::int64_t>(std::int64_t(*index) + 1) : std::nullopt;
}

} // namespace

std::optional<Compositor::View> Compositor::viewFromRaw(int raw) {
    // Each enumerator is checked explicitly, so no raw value yields a View outside the two that
    // are declared.
    if (raw == int(View::player) || raw == int(View::slide))
        return View(raw);
    return std::nullopt;
}

std::shared_ptr<Compositor> Compositor::make(std::shared_ptr<PlayerItem> player,
                                             std::shared_ptr<MediaResolver> mediaContainer) {
    std::shared_ptr<Composition> composition =
        player ? player->composition() : Composition::make(std::move(mediaContainer), {}, CompositionState{});
    std::shared_ptr<Compositor> compositor(new Compositor(std::move(player), std::move(composition)));
    // Both calls happen here rather than in the constructor because startPreview() calls
    // shared_from_this(), which needs the shared_ptr above to own the object already.
    compositor->start();
    compositor->startPreview();
    return compositor;
}

Compositor::Compositor(std::shared_ptr<PlayerItem> player, std::shared_ptr<Composition> composition)
    : PlaybackManager(std::move(composition), 0), player_(std::move(player)) {}

Compositor::~Compositor() = default;

void Compositor::startPreview() {
    // Only a Player, not just any PlayerItem, gives the playback a player ID.
    const bool isScreen = player_ && dynamic_cast<const Player*>(player_.get());
    setPlayerID(isScreen ? std::optional(player_->identifier()) : std::nullopt);
    std::optional<std::int64_t> slideNumber;
    if (player_) {
        // The player holds only a weak pointer, so the player does not keep the compositor alive.
        player_->setPreviewPlayback(
            std::weak_ptr<PreviewPlayback>(std::static_pointer_cast<Compositor>(shared_from_this())));
        slideNumber = player_->slideNumber();
    }
    // Without a player the slide number stays empty.
    goToSlide(slideNumber, std::nullopt);
    // A cue mark's slide is the one after it, which an edit of the list can change.
    slideListObserver_ =
        ScopedObserver(std::string(Composition::slideListDidChangeNotification), composition().get(),
                       [weak = std::weak_ptr(std::static_pointer_cast<Compositor>(shared_from_this()))](
                           const Notification&) {
                           // The weak capture keeps the observer from holding the compositor
                           // alive; once the compositor is gone, the lock fails and nothing
                           // happens.
                           if (auto self = weak.lock())
                               self->selectSlideHeadedFor();
                       });
}

std::shared_ptr<Slide> Compositor::slideOf(const std::shared_ptr<Item>& item) const {
    if (auto slide = std::dynamic_pointer_cast<Slide>(item))
        return slide;
    // An item that is neither a slide nor a cue mark leads nowhere.
    if (!std::dynamic_pointer_cast<CueMark>(item))
        return nullptr;
    bool fromMark = false;
    // Walks the items in the composition's order and returns the first slide met from the mark
    // onward, so a mark with no slide after it gives null.
    for (const auto& [identifier, entry] : composition()->items()) {
        fromMark = fromMark || entry == item;
        if (auto slide = fromMark ? std::dynamic_pointer_cast<Slide>(entry) : nullptr)
            return slide;
    }
    return nullptr;
}

void Compositor::setSelectedItems(Items items) {
    auto slide = items.empty() ? nullptr : slideOf(items.front());
    auto number = slide ? numberInOwnComposition(*slide) : std::nullopt;
    // Stored first: the slide change it makes finds the selection leading there.
    selectedItems_ = std::move(items);
    // Nothing is sent to the player when the first item leads to no listed slide, but the
    // notification is posted anyway.
    if (number && player_)
        player_->setSlide(number, std::nullopt);
    NotificationCenter::defaultCenter().post(currentItemDidChangeNotification, this);
}

void Compositor::goToSlide(std::optional<std::int64_t> slideNumber, std::optional<double> seek) {
    PlaybackManager::goToSlide(slideNumber, seek);
    // Runs after the base call, so the selection follows the slide just requested.
    selectSlideHeadedFor();
}

void Compositor::selectSlideHeadedFor() {
    auto target = targetSlide();
    // An empty selection stays empty, a target missing from the slide list is ignored, and a
    // selection already leading to the target is left alone; in each of these cases no
    // notification is posted.
    if (selectedItems_.empty() || !target || !composition()->indexOfSlide(*target) ||
        slideOf(selectedItems_.front()) == target)
        return;
    selectedItems_ = {target};
    NotificationCenter::defaultCenter().post(currentItemDidChangeNotification, this);
}

void Compositor::setSelectedLayers(Layers layers) {
    // Compared before the move, because afterwards `layers` has been moved from.
    const bool changed = layers != selectedLayers_;
    selectedLayers_ = std::move(layers);
    if (changed)
        NotificationCenter::defaultCenter().post(currentLayerDidChangeNotification, this);
}

void Compositor::currentSlideDidChange() {
    PlaybackManager::currentSlideDidChange();
    selectSlideHeadedFor();
    // With nothing selected, the selection falls back to the layer the slide queue plays.
    if (selectedLayers_.empty()) {
        setSelectedLayers(playingLayerSelection());
        return;
    }
    const std::shared_ptr<Layer>& first = selectedLayers_.front();
    auto slide = first->slide();
    // An overlay stays selected; so does a base layer of the slide now playing, which the operator
    // may have chosen among that slide's layers.
    if (!slide || slide == currentSlide())
        return;
    // The first selected layer belongs to another slide, so the selection moves to the playing
    // layer, or empties when the queue plays none.
    setSelectedLayers(playingLayerSelection());
}

Compositor::Layers Compositor::playingLayerSelection() const {
    FrameSourceSlideQueue* queue = slideQueue();
    // With no queue or no layer the result is empty, and currentSlideDidChange() then stores an
    // empty selection.
    if (!queue || !queue->layer())
        return {};
    return {queue->layer()};
}

double Compositor::canvasAspect(bool insideMargins) const {
    PlayerItem::Size size = player_ ? player_->canvasSize() : PlayerItem::Size{16, 9};
    if (insideMargins) {
        const PlayerMargin margins =
            player_ ? player_->effectiveMargins().value_or(PlayerMargin{}) : PlayerMargin{};
        // Margins are fractions of the canvas: a left and a right margin of 0.1 each keep 80% of
        // the width.
        size.width *= 1 - margins.left - margins.right;
        size.height *= 1 - margins.top - margins.bottom;
    }
    std::optional<ImageOrientation> orientation;
    if (player_) {
        orientation = player_->orientation();
        // A player without its own orientation takes its parent group's.
        if (!orientation)
            if (auto group = player_->parent())
                orientation = group->orientation();
    }
    const int value = int(orientation.value_or(ImageOrientation::up));
    // From raw value 5 up the ratio is height over width: a 1920 × 1080 canvas gives 0.5625
    // instead of about 1.78.
    const double ratio = value >= 5 ? size.height / size.width : size.width / size.height;
    // A zero or non-finite ratio, such as from a zero width or from margins covering the whole
    // canvas, becomes 1.
    return ratio == 0 || !std::isfinite(ratio) ? 1 : ratio;
}

Rect Compositor::contentRect() const {
    const Rect canvas = canvasRect();
    const PlayerMargin margins =
        player_ ? player_->effectiveMargins().value_or(PlayerMargin{}) : PlayerMargin{};
    // The bottom margin moves y because y runs upwards in image space.
    const double x = canvas.x + margins.left * canvas.width;
    const double y = canvas.y + margins.bottom * canvas.height;
    // The origin is floored and the size ceiled: a canvas 1000 wide with left and right margins of
    // 0.25 gives x 250 and width 500.
    return {std::floor(x), std::floor(y), std::ceil((1 - margins.left - margins.right) * canvas.width),
            std::ceil((1 - margins.top - margins.bottom) * canvas.height)};
}

void Compositor::setContentRect(const Rect& rect) {
    const Rect canvas = canvasRect();
    // An empty canvas would divide by zero, and without a player there are no margins to write.
    if (!player_ || !(canvas.width > 0) || !(canvas.height > 0))
        return;
    PlayerMargin margins;
    // The inverse of contentRect(): each margin is the gap on its side divided by the canvas size,
    // with the top gap measured down from maxY because y runs upwards.
    margins.top = (canvas.maxY() - rect.maxY()) / canvas.height;
    margins.left = (rect.minX() - canvas.minX()) / canvas.width;
    margins.bottom = (rect.minY() - canvas.minY()) / canvas.height;
    margins.right = (canvas.maxX() - rect.maxX()) / canvas.width;
    player_->setMargins(margins);
}

} // namespace tandrel
