#pragma once
// What layer sources need of the source that plays video: a queue of items (each one a trimmed
// video asset) played one after another, so that looping and running on into the next item need
// neither a seek nor a gap. The video player's frame source implements it; the layer media builder
// makes one through the installed factory.

#include "engine/FrameSource.h"
#include "model/VideoAsset.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tandrel {

class VideoQueueSource : public FrameSource {
public:
    // Posted with the source as object after its current item changed, possibly on another thread.
    static constexpr std::string_view changedItemNotification = "frameSourceAVQueueChangedItem";

    using Item = std::shared_ptr<const VideoAsset>;

    virtual std::size_t itemCount() const = 0;
    // The item playing now; none when the queue is empty.
    virtual Item currentItem() const = 0;
    // The last queued item; none when the queue is empty.
    virtual Item lastItem() const = 0;
    // Appends `item` to the queue.
    virtual void insert(Item item) = 0;
    // Removes every item after the current one.
    virtual void removeItemsAfterCurrent() = 0;
    // Seconds queued after the current item; infinite when one of them has no end.
    virtual double queuedDuration() const = 0;
};

// The duration of an item in seconds: none while unknown or for a stream without end.
std::optional<double> itemDuration(const VideoQueueSource::Item& item);

using VideoSourceFactory = std::function<std::shared_ptr<VideoQueueSource>(VideoQueueSource::Item first)>;

} // namespace tandrel
