#pragma once
// One entry of a queue player: a media URL and the part of it that plays. Once activated, a worker
// thread opens the media and decodes a bounded number of pictures ahead of the play position, in
// the direction of play (backwards a group of pictures at a time, handed out in reverse). What the
// worker learns reaches the main thread through the main queue; the item's own fields are read on
// the main thread. Releasing the item stops its worker without waiting for it (while the program's
// owner of retired workers lives); the worker frees what it decoded on its way out (see
// OpeningWorker and RetiredWorkers). Local media must be regular files.

#include "engine/av/AudioSink.h"
#include "engine/av/OpeningWorker.h"
#include "engine/av/VideoPicture.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel::av {

class AudioTrack;
class StreamConnection;
class VideoOutput;

class PlayerItem {
public:
    enum class Status { unknown, readyToPlay, failed };
    enum class Direction { forward, backward };

    // `start` and `duration`: the part of the media that plays, in seconds from the file's start
    // (its earliest stream's first time, where a prober's range counts from); without them, all of
    // it from its first picture (an infinite duration, a length the media's header does not give,
    // plays until the pictures end). A part that reaches the end the header gives the track plays
    // until the pictures end too: that end may come before the last picture shows.
    explicit PlayerItem(std::string url, std::optional<double> start = {},
                        std::optional<double> duration = {});
    ~PlayerItem();
    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;

    const std::string& url() const { return url_; }
    Status status() const { return status_; }
    // Why the item failed.
    const std::string& error() const { return error_; }
    // Seconds; not a number while unknown, infinite for a stream without end.
    double duration() const { return duration_; }
    // Ticks per second of the video track's times (600 until known).
    int timescale() const { return timescale_; }
    double frameDuration() const { return frameDuration_; }
    bool highDynamicRange() const { return highDynamicRange_; }
    // The worker holds a picture for the play position, or knows it never will.
    bool isPrimed() const;
    // The worker holds the few pictures ahead that playing starts with, or all there are.
    bool isDecodedAhead() const;
    // The time of the earliest picture the worker holds; none while it holds none.
    std::optional<double> earliestPictureTime() const;

    void addOutput(std::shared_ptr<VideoOutput> output);
    const std::vector<std::shared_ptr<VideoOutput>>& outputs() const { return outputs_; }

    // Starts the worker (once); it decodes forward from time 0 unless told otherwise.
    void activate();
    // Starts decoding the sound (once) in `format` at `tempo`. A live source's sound that cannot be
    // followed fails the item (see movedSoundSeconds).
    void activateSound(AudioFormat format, double tempo);
    // None until activated.
    AudioTrack* sound() const { return sound_.get(); }
    // Decodes from `time` (item seconds) in `direction`, dropping what was decoded ahead.
    void restart(double time, Direction direction);
    Direction direction() const { return direction_; }

    // Called on the main thread when the status, facts, priming or decoding ahead changed.
    std::function<void()> onChange;
    // The image orientation (1 up, 3 down, 6 right, 8 left) that shows the pictures upright.
    int orientation = 1;

    // Worker threads alive in the process (they end with their items).
    static int runningWorkers();

    // What the item shares with its worker thread (private to the player).
    struct Shared;

private:
    friend class VideoOutput;

    void absorbNews();

    std::string url_;
    std::optional<double> start_;
    std::optional<double> requestedDuration_;
    Status status_ = Status::unknown;
    std::string error_;
    double duration_;
    int timescale_ = 600;
    double frameDuration_ = 1.0 / 30;
    bool highDynamicRange_ = false;
    Direction direction_ = Direction::forward;
    std::vector<std::shared_ptr<VideoOutput>> outputs_;
    std::unique_ptr<AudioTrack> sound_;
    // What the pictures and the sound of a network source are read through (see StreamConnection).
    std::shared_ptr<StreamConnection> connection_;
    std::shared_ptr<Shared> shared_;
    LiveWorkers::Entry liveWorker_;
};

} // namespace tandrel::av
