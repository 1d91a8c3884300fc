#pragma once
// The transport bar's player and media over the real objects: the selected player item (whose
// seeks reach the networked players and the preview) and the preview's playback manager (whose
// slide queue and overlay sources play the layers).
#include "ui/transport/TransportPorts.h"

#include <memory>

namespace tandrel {

class FrameSourceLayer;
class PlaybackManager;
class PlayerItem;

class PlayerItemTransport final : public TransportPlayer {
public:
    explicit PlayerItemTransport(std::shared_ptr<PlayerItem> item) : item_(std::move(item)) {}
    std::string name() const override;
    bool isPlaying() const override;
    void setPlaying(bool playing) override;
    void seekSlide(double seconds) override;
    void seekLayer(const std::string& layerIdentifier, double seconds) override;

private:
    std::shared_ptr<PlayerItem> item_;
};

class PreviewTransportMedia final : public TransportMedia {
public:
    explicit PreviewTransportMedia(std::shared_ptr<PlaybackManager> manager) : manager_(std::move(manager)) {}
    std::optional<MediaTiming> timing(const Layer& layer) const override;
    void step(const Layer& layer, long count, std::function<void(double seconds)> completion) override;
    void seekCurrentSlide(double seconds) override;
    std::optional<bool> isFrozen() const override;
    void setFrozen(bool frozen) override;

private:
    // The slide queue when it plays `layer`, else the first overlay source that does.
    FrameSourceLayer* sourceOf(const Layer& layer) const;

    std::shared_ptr<PlaybackManager> manager_;
};

} // namespace tandrel
