#pragma once
// The window's compositor over the engine's compositor: it plays the selected item's composition
// (a stand-alone one without an item), previews the item and follows its slide changes.
#include "ui/editing/WindowCompositor.h"

namespace tandrel {

class Compositor;

class PlaybackCompositor final : public WindowCompositor {
public:
    PlaybackCompositor(std::shared_ptr<PlayerItem> player, const std::shared_ptr<SceneDocument>& document);
    ~PlaybackCompositor() override;

    static CompositorFactory factory();

    std::shared_ptr<PlayerItem> player() const override { return player_; }
    std::shared_ptr<Slide> currentSlide() const override;
    std::shared_ptr<Slide> slideAfter(const std::shared_ptr<Slide>& slide) const override;
    std::shared_ptr<Slide> slideBefore(const std::shared_ptr<Slide>& slide) const override;
    void goToSlide(std::optional<std::int64_t> slideNumber, std::optional<double> seek) override;
    std::shared_ptr<Composition> playedComposition() const override;
    const std::vector<std::shared_ptr<Item>>& selectedItems() const override;
    void setSelectedItems(std::vector<std::shared_ptr<Item>> items) override;
    void showSlide(const std::shared_ptr<Slide>& slide) override;
    double canvasAspect() const override;
    std::optional<std::string> playerID() const override;
    const std::vector<std::shared_ptr<Layer>>& selectedLayers() const override;
    void setSelectedLayers(std::vector<std::shared_ptr<Layer>> layers) override;
    void updateLoadingState() override;
    // The engine's compositor posts the notifications.
    ObjectIdentity notificationSender() const override;

    const std::shared_ptr<Compositor>& manager() const { return manager_; }

private:
    std::shared_ptr<PlayerItem> player_;
    std::shared_ptr<Compositor> manager_;
};

} // namespace tandrel
