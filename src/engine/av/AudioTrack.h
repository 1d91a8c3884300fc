#pragma once
// The sound of one player item: a worker thread decodes it a little ahead of the play position at
// the player's tempo, and the player's sink reads it on the main thread at the item time its
// clock says, dropping or waiting out what has drifted by more than a small part of a picture, so
// that sound and pictures stay within one picture of each other. Media without sound plays
// silence. Releasing the track stops its worker without waiting for it, while the program's owner
// of retired workers lives (see OpeningWorker and RetiredWorkers).

#include "engine/av/AudioSink.h"
#include "engine/av/OpeningWorker.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tandrel::av {

class StreamConnection;

class AudioTrack {
public:
    // `start`: where item time 0 is, in seconds from the file's start (none: where the media
    // starts, as for its pictures; see itemOrigin); `duration`: where the item's sound ends (none:
    // at the end of the media). A network source is read through `connection` when given.
    // `notFollowed` hears, on the worker thread, why a live source's sound cannot be followed (see
    // SourceNotFollowed): the source is to be reported and opened anew, not left silent.
    AudioTrack(std::string url, std::optional<double> start, std::optional<double> duration,
               AudioFormat format, std::shared_ptr<StreamConnection> connection = nullptr,
               std::function<void(const std::string&)> notFollowed = {});
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    // Decodes from item time `time` at `tempo` (item seconds per second of sound), dropping what
    // was decoded ahead.
    void restart(double time, double tempo);
    double tempo() const { return tempo_; }

    // Mixes `frames` frames for item time `time` into `samples`, scaled by `volume`.
    void read(float* samples, std::size_t frames, double time, float volume);
    // Frames decoded and not yet read.
    std::size_t bufferedFrames() const;
    // The worker reached the end of the item's sound.
    bool isExhausted() const;
    // Frames dropped or waited out to follow the clock since the last restart.
    std::size_t correctedFrames() const;

    // Run by every worker, under its lock, once it found nothing to do and before it waits (none by
    // default): a test holds a worker there, where a release that does not take the lock is lost.
    static void setBeforeWorkerWaits(void (*hook)());

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    LiveWorkers::Entry liveWorker_;
    AudioFormat format_;
    double tempo_ = 1;
};

} // namespace tandrel::av
