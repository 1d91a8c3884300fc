#pragma once
// What the transport bar moves and reads, apart from the layers themselves: the selected player,
// which takes seeks and the play switch (and passes them on to the networked players and the
// preview), and the preview's frame sources, which tell a layer's media time and step it by frames.
#include <functional>
#include <optional>
#include <string>

namespace tandrel {

class Layer;

class TransportPlayer {
public:
    virtual ~TransportPlayer() = default;
    virtual std::string name() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void setPlaying(bool playing) = 0;
    // A seek within the current slide (its base layer).
    virtual void seekSlide(double seconds) = 0;
    // A seek of one overlay layer.
    virtual void seekLayer(const std::string& layerIdentifier, double seconds) = 0;
};

// Seconds of a layer's media, from the source that plays it in the preview; none where unknown.
struct MediaTiming {
    std::optional<double> currentTime;
    std::optional<double> duration;
};

class TransportMedia {
public:
    virtual ~TransportMedia() = default;
    // None when the preview plays no source for the layer.
    virtual std::optional<MediaTiming> timing(const Layer& layer) const = 0;
    // Steps the layer's media by `count` frames; `completion` gets the time reached, on the main
    // queue, or never for media that cannot step.
    virtual void step(const Layer& layer, long count, std::function<void(double seconds)> completion) = 0;
    // Moves the preview's current slide to `seconds`.
    virtual void seekCurrentSlide(double seconds) = 0;
    // The preview's own hold, apart from the player's play switch; none without a preview.
    virtual std::optional<bool> isFrozen() const = 0;
    virtual void setFrozen(bool frozen) = 0;
};

} // namespace tandrel
