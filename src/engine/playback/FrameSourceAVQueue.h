#pragma once
// The frame source of video files and network streams: a queue player whose items each carry a
// video output. On each display tick it hands out the picture due at the tick's host time; it maps
// its rate and volume onto the player, seeks, steps and prerolls, stops cleanly at the end (or,
// backwards, the start) of its last item and tells its delegate, announces each change of item
// and reports a failed player as a stalled pipeline. Its owner decides what is queued.

#include "engine/av/QueuePlayer.h"
#include "engine/playback/VideoQueueSource.h"

#include <string_view>
#include <unordered_map>

namespace tandrel {

class FrameSourceAVQueue final : public VideoQueueSource {
public:
    // Posted with the source as object.
    static constexpr std::string_view pipelineStalledNotification = "frameSourceAVQueuePipelineStalled";
    // The first picture of the current item was handed out: its media is on screen.
    static constexpr std::string_view didShowMediaNotification = "frameSourceAVQueueDidShowMedia";

    FrameSourceAVQueue();
    ~FrameSourceAVQueue() override;
    // A source with `first` queued (the layer media builder's factory).
    static std::shared_ptr<FrameSourceAVQueue> make(Item first);

    // An item that plays `asset` (its trimmed range, or a stream as it comes).
    static std::shared_ptr<av::PlayerItem> makeItem(const VideoAsset& asset);

    std::size_t itemCount() const override { return player_.items().size(); }
    Item lastItem() const override;
    Item currentItem() const override;
    void insert(Item item) override;
    void removeItemsAfterCurrent() override;

    av::QueuePlayer& player() { return player_; }
    const av::QueuePlayer& player() const { return player_; }
    // Whether its player failed on the file or stream at `location`.
    bool failedOn(const MediaResolver::Location& location) const;

    // Queues `item` after `after` (at the end when none) with a video output.
    void insert(std::shared_ptr<av::PlayerItem> item, const av::PlayerItem* after);
    // The sum of the known durations of the items after the current one (infinite when one of
    // them has no end).
    double queuedDuration() const override;
    bool isPrerolling() const { return isPrerolling_; }
    // The tolerance of this source's seeks: 2 ticks of the current item's timescale, at least 600
    // ticks a second.
    double seekTolerance() const;

    void seek(double seconds) override;
    void step(long count, std::function<void(double seconds)> completion) override;
    std::optional<double> currentTime() const override;
    std::optional<double> duration() const override;
    void setVolume(float volume) override;
    void setRate(float rate) override;
    void setWantsPrerolling(bool wants) override;

protected:
    std::optional<Frame> aquireNextFrame(double hostTime) override;

private:
    void applyRate();
    void updateEndBehaviour();
    void checkBoundary(double end);
    void preroll();
    void statusDidChange();
    void currentItemDidChange();
    void forgetDepartedItems();

    av::QueuePlayer player_;
    // The asset each queued item was made from.
    std::unordered_map<const av::PlayerItem*, Item> assets_;
    av::TimeObserverToken stepObserver_;
    av::TimeObserverToken endBoundaryObserver_;
    bool isPrerolling_ = false;
    bool toldShown_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tandrel
