#pragma once
// Where the preview plays a layer, for the inspector's trim buttons: the time and duration of the
// source that plays that very layer (an overlay's own source, not the slide's), and a move of the
// preview and the players to a time of it.
namespace tandrel {

class Layer;

class LayerPlaybackPosition {
public:
    virtual ~LayerPlaybackPosition() = default;
    // Seconds into the layer's trimmed media; 0 when nothing plays it.
    virtual double currentTime(const Layer& layer) const = 0;
    // Seconds; 0, or infinite until its pictures end, when the media gives no length.
    virtual double duration(const Layer& layer) const = 0;
    virtual void moveTo(const Layer& layer, double seconds) = 0;
};

} // namespace tandrel
