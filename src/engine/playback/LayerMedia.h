#pragma once
// The playback half of a layer: the key of the media it plays, the frame source that plays that
// media, the next queue item of a looping video, and the source of its row preview. Video sources
// and live inputs come from factories the application installs (the video player, the NDI and
// capture inputs); video plays through the queue player unless another factory is installed,
// live inputs only through an installed factory. Main thread only.

#include "engine/FrameSource.h"
#include "engine/playback/VideoQueueSource.h"
#include "media/MediaKey.h"

#include <memory>
#include <optional>

namespace tandrel {

class Layer;

// Makes the frame source of a live input (an NDI or capture key); none for any other key.
using LiveSourceFactory = std::function<std::shared_ptr<FrameSource>(const MediaKey& key)>;

class LayerMedia {
public:
    // Installs the factories; an empty video factory restores the queue player, an empty live one
    // opens no input.
    static void setVideoSourceFactory(VideoSourceFactory factory);
    static void setLiveSourceFactory(LiveSourceFactory factory);
    static const LiveSourceFactory& liveSourceFactory();

    // The key of the layer's effective media; none for blank and info layers and without media.
    static std::optional<MediaKey> mediaKey(const Layer& layer);

    // Whether the layer's media file is still on its way (a download runs, or a video file's
    // facts are being read): neither ready nor failed. Asking starts fetching or reading it when
    // nobody has yet.
    static bool awaitsMedia(Layer& layer);
    // Whether the layer is a still of another host that is being read from there: neither shown nor
    // failed yet. Asking starts nothing.
    static bool stillOnItsWay(Layer& layer);
    // Whether the layer's media file is not at hand (it gave way on a full cache, or is still on its
    // way): a source made for it before is let go, so that its room comes free.
    static bool fileGone(Layer& layer);

    // Whether `source`, made for `layer`, failed on the file at `location`: a video that could not
    // be opened or read, a still that gave no picture.
    static bool failedOn(const FrameSource& source, Layer& layer, const MediaResolver::Location& location);

    // By the layer's effective kind: a video source holding the layer's asset and prerolling (video
    // file, stream), a user of the composition's shared input (NDI, capture), an image source
    // loading through the media container when the file is there (image file), a new blank source
    // (blank), the one shared blank source (info); none when the media is missing.
    static std::shared_ptr<FrameSource> makeFrameSource(Layer& layer);
    // Another copy of the layer's video for a queue; none without one.
    static VideoQueueSource::Item makePlayerItem(Layer& layer);
    // The source of the layer's row preview: the media container's still thumbnail for file
    // layers, the shared input for live layers, a blank source for a blank layer; none for streams
    // and info layers, and when the media or the container is missing.
    static std::shared_ptr<FrameSource> thumbnailSource(Layer& layer);
};

} // namespace tandrel
