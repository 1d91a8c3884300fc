#include "model/PlayerGroup.h"

#include "model/Composition.h"
#include "model/Player.h"
#include "model/Scene.h"
#include "model/UuidString.h"
#include "model/foundation/CoalescingTask.h"

#include <algorithm>
#include <utility>

namespace tandrel {

namespace {

// The record's composition state, else the one made from its legacy composition, else none.
std::optional<CompositionState> initialComposition(const PlayerData& data) {
    if (data.compstate)
        return data.compstate;
    if (data.composition)
        return data.composition->makeContents();
    return std::nullopt;
}

std::vector<std::string> slideIdentifiers(const Composition& composition) {
    std::vector<std::string> identifiers;
    for (const auto& slide : composition.slides())
        identifiers.push_back(slide->identifier());
    return identifiers;
}

// The number in `after` of the slide numbered `number` in `before`, else of the first slide after it
// that is left, else of the last slide; none when no slide is left from it on and none before it
// either (the list was replaced, not edited) or the number counted no slide.
std::optional<std::int64_t> keptNumber(const std::vector<std::string>& before,
                                       const std::vector<std::string>& after, std::int64_t number) {
    if (after.empty() || number < 1 || number > std::int64_t(before.size()))
        return std::nullopt;
    const auto numberIn = [&](const std::string& identifier) -> std::optional<std::int64_t> {
        auto found = std::find(after.begin(), after.end(), identifier);
        return found == after.end() ? std::nullopt : std::optional(std::int64_t(found - after.begin()) + 1);
    };
    for (auto slide = before.begin() + (number - 1); slide != before.end(); ++slide)
        if (auto kept = numberIn(*slide))
            return kept;
    const bool edited = std::any_of(before.begin(), before.begin() + (number - 1),
                                    [&](const std::string& identifier) { return numberIn(identifier); });
    return edited ? std::optional(std::int64_t(after.size())) : std::nullopt;
}

} // namespace

std::shared_ptr<PlayerGroup> PlayerGroup::make(const std::shared_ptr<Scene>& scene, PlayerData data) {
    auto group = std::make_shared<PlayerGroup>(Private{}, scene, std::move(data));
    // Taken in as a read state: the composition's first state is not written back into the record.
    group->composition_ =
        Composition::make(scene ? scene->mediaContainer() : nullptr, std::weak_ptr<EnclosingScene>(scene),
                          initialComposition(group->data()), group->identifier());
    group->observeComposition();
    return group;
}

PlayerGroup::PlayerGroup(Private, std::weak_ptr<Scene> scene, PlayerData data)
    : PlayerItem(std::move(scene), std::move(data)) {}

PlayerGroup::~PlayerGroup() = default;

PlayerData PlayerGroup::makeRecord(std::optional<std::string> name) {
    PlayerData record;
    record.identifier = makeUuidString();
    record.name = std::move(name);
    record.gammaPresets.emplace();
    return record;
}

std::optional<std::size_t> PlayerGroup::indexOfPlayer(const Player& player) const {
    auto found = std::find_if(players_.begin(), players_.end(),
                              [&](const auto& entry) { return entry.get() == &player; });
    if (found == players_.end())
        return std::nullopt;
    return std::size_t(found - players_.begin());
}

PlayerItem::Size PlayerGroup::canvasSize() const {
    const Size screen = screenSize();
    if (data().slice != ScreenSlicing::grid || !data().grid)
        return screen;
    const SliceGrid& grid = *data().grid;
    return {screen.width * grid.cols + grid.hGap * screen.width * std::max(grid.cols - 1, 0.0),
            screen.height * grid.rows + grid.vGap * screen.height * std::max(grid.rows - 1, 0.0)};
}

void PlayerGroup::observeComposition() {
    countedSlides_ = slideIdentifiers(*composition_);
    std::weak_ptr<PlayerGroup> weak = std::static_pointer_cast<PlayerGroup>(shared_from_this());
    compositionObserver_ = ScopedObserver(std::string(Composition::contentDidChangeNotification),
                                          composition_.get(), [weak](const Notification&) {
                                              if (auto group = weak.lock())
                                                  group->handleCompositionChange();
                                          });
}

// The change goes into the group's next state at once; the players take it on the next main-queue
// turn while a coalescing level is open, so a compound edit reaches each screen once. It counts as
// an edit now, once for what is handed on together, and only when the composition no longer holds
// what the record does (a list announced unchanged is no edit).
void PlayerGroup::handleCompositionChange() {
    keepSlidesInPlace();
    const CompositionState& change = composition_->newState();
    auto& pending = nextPlayerState().compstate;
    if (pending)
        pending->coalesce(change);
    else
        pending = change;
    if (!pendingEditCounted_ && data().compstate != composition_->state())
        if (auto owner = scene()) {
            pendingEditCounted_ = true;
            owner->countEdit();
        }
    deferToMainQueue(shared_from_this(), [this] { applyCompositionChange(); });
}

void PlayerGroup::keepSlidesInPlace() {
    auto after = slideIdentifiers(*composition_);
    if (after == countedSlides_)
        return;
    const auto before = std::exchange(countedSlides_, std::move(after));
    // A screen on no slide number shows the first slide, whichever it is; a preview follows whatever
    // the number does.
    const auto keep = [&](PlayerItem& item) {
        const auto number = item.data().slideNumber;
        item.keepSlide(number ? keptNumber(before, countedSlides_, *number) : std::nullopt);
    };
    for (const auto& player : std::vector<std::shared_ptr<Player>>(players_))
        keep(*player);
    keep(*this);
}

void PlayerGroup::handOnContentChange() {
    if (nextPlayerState().compstate)
        applyCompositionChange();
}

void PlayerGroup::applyCompositionChange() {
    // Handed on already, ahead of a slide number that counts in it.
    if (!nextPlayerState().compstate)
        return;
    const auto writeState = [&](PlayerData& record) { record.compstate = composition_->state(); };
    if (std::exchange(pendingEditCounted_, false))
        modifyDataOfCountedEdit(writeState);
    else
        modifyData(writeState);
    for (const auto& player : std::vector<std::shared_ptr<Player>>(players_))
        player->updateComposition(true, "groupCompositionDidChange");
    // Handed on to every screen: what is pending now starts from the next change.
    nextPlayerState().compstate.reset();
    postStateChange();
}

} // namespace tandrel
