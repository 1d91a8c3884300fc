#pragma once
// What the layer list and its cells use of the document window's compositor: the previewed item,
// the slide the preview is on, the editing selection of layers, and the notifications it posts
// when the selection or the slide changes. Main thread only.
#include "model/foundation/ObjectIdentity.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class Layer;
class PlayerItem;
class Slide;

class LayerListCompositor {
public:
    // Posted with notificationSender() as object.
    static constexpr std::string_view currentLayerDidChangeNotification = "currentLayerDidChange";
    static constexpr std::string_view currentSlideDidChangeNotification = "currentSlideDidChange";

    virtual ~LayerListCompositor() = default;

    // The previewed group or player; none for the stand-alone preview.
    virtual std::shared_ptr<PlayerItem> player() const = 0;
    // The slide the preview shows; none without one.
    virtual std::shared_ptr<Slide> currentSlide() const = 0;
    // The previewed player's identifier; none for a group or without player.
    virtual std::optional<std::string> playerID() const = 0;
    virtual const std::vector<std::shared_ptr<Layer>>& selectedLayers() const = 0;
    // Posts "currentLayerDidChange" when the selection differs.
    virtual void setSelectedLayers(std::vector<std::shared_ptr<Layer>> layers) = 0;
    // New layers may need loading before the preview plays on.
    virtual void updateLoadingState() = 0;
    virtual ObjectIdentity notificationSender() const = 0;
};

} // namespace tandrel
