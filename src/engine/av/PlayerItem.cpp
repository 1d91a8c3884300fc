#include "engine/av/PlayerItem.h"

#include "engine/av/AudioTrack.h"
#include "engine/av/MediaDecoder.h"
#include "engine/av/PlayerItemShared.h"
#include "engine/av/SameInstant.h"
#include "engine/av/StreamConnection.h"
#include "engine/av/VideoOutput.h"
#include "model/foundation/MainQueue.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tandrel::av {

namespace {

// How far short of the header's length the pictures may end (an audio track a little longer, a
// last picture's nominal length) before the file counts as cut off.
constexpr double truncationTolerance = 1.0;

std::atomic<int> workersRunning{0};

// How far a range may end before the track's end as the header gives it and still reach it: ranges
// are carried in seconds, not in the track's ticks.
constexpr double rangeRounding = 1e-4;

// A software decoder's frame threads each hold a picture in flight and a context of their own: the
// codec's choice (one per core) held some 30 MB more per playing 1080p video on an eight-core
// player; four still decode 1080p far ahead of real time.
constexpr int decoderThreads = 4;

using Shared = PlayerItem::Shared;

// Decodes for one item until it stops. Runs on the item's worker thread.
class Worker {
public:
    Worker(std::shared_ptr<Shared> shared, std::string url, std::optional<double> start,
           std::optional<double> duration, std::shared_ptr<StreamConnection> connection)
        : s_(std::move(shared)), url_(std::move(url)), start_(start), wantedDuration_(duration),
          connection_(std::move(connection)) {}

    // Counted as running from its start by activate().
    void run() {
        if (open())
            decodeUntilStopped();
        --workersRunning;
    }

private:
    void postNews() { s_->postNews(); }

    void fail(const std::string& error) { s_->fail(error); }

    bool open() {
        try {
            decoder_ = s_->worker.open(url_, s_->stopping, [&] {
                return std::make_unique<MediaDecoder>(
                    url_, [s = s_.get()] { return s->stopping.load(); }, decoderThreads, connection_);
            });
            if (!decoder_)
                return false;
        } catch (const DecodeError& error) {
            fail(error.what());
            return false;
        }
        const MediaFacts& facts = decoder_->facts();
        origin_ = decoder_->origin(start_);
        trackEnd_ = facts.start + facts.duration - origin_;
        if (wantedDuration_ && *wantedDuration_ >= trackEnd_ - rangeRounding)
            wantedDuration_.reset();
        duration_ = wantedDuration_.value_or(trackEnd_);
        frameDuration_ = facts.frameDuration;
        decoder_->setTimeOrigin(origin_);
        {
            std::lock_guard lock(s_->mutex);
            // Its sound may have failed first.
            if (s_->status == PlayerItem::Status::failed)
                return false;
            s_->status = PlayerItem::Status::readyToPlay;
            s_->duration = duration_;
            s_->timescale = facts.timescale;
            s_->frameDuration = facts.frameDuration;
            s_->highDynamicRange = facts.highDynamicRange;
        }
        postNews();
        return true;
    }

    // A newer request (or the end of the item) makes the decode under way useless.
    bool superseded() const { return s_->stopping || s_->generation != served_; }

    // Only a part asked for ends before the media does: a container's length may end before its
    // last picture (a last sample without a duration).
    bool pastEnd(const VideoPicture& picture) const {
        return wantedDuration_ && picture.time >= duration_ - sameInstant;
    }

    // The item lasts at least until its pictures end; true when that made it longer.
    bool lengthenedFor(const std::vector<VideoPicturePointer>& batch) {
        if (wantedDuration_ || !std::isfinite(duration_))
            return false;
        const double before = duration_;
        for (const VideoPicturePointer& picture : batch)
            duration_ = std::max(duration_, picture->time + picture->duration);
        return duration_ > before + sameInstant;
    }

    // The next picture that ends after the target; the last one before the end when none does
    // (a seek to the very end shows the last picture).
    std::vector<VideoPicturePointer> decodeForward(bool& exhausted) {
        for (;;) {
            VideoPicturePointer picture = decoder_->nextPicture();
            if (picture)
                readableEnd_ = std::max(readableEnd_, picture->time + picture->duration);
            if (!picture || pastEnd(*picture)) {
                exhausted = true;
                if (fallback_)
                    return {std::exchange(fallback_, nullptr)};
                return {};
            }
            if (picture->time + picture->duration <= floor_ + sameInstant) {
                fallback_ = std::move(picture);
                if (superseded())
                    return {};
                continue;
            }
            fallback_ = nullptr;
            return {std::move(picture)};
        }
    }

    // The pictures ended well short of the item's length.
    bool endsShort() const {
        const double tolerance = std::max(truncationTolerance, 3 * frameDuration_);
        return readableEnd_ > 0 && std::isfinite(duration_) &&
               std::max(readableEnd_, floor_) + tolerance < std::min(duration_, trackEnd_);
    }

    // The readable data ran out short of the track's length the header gives (a file cut off, its
    // index whole): the clock would run on over the last picture. Only the data ending short shows
    // a cut, the track's own packets where the header gives its length, the file's otherwise (its
    // sound may run on after the pictures): pictures lost to damage before the data ends are no
    // cut. Nor is a file with another joined on cut.
    bool endsEarly() const {
        const double tolerance = std::max(truncationTolerance, 3 * frameDuration_);
        return endsShort() && !decoder_->endedAtJoin() &&
               decoder_->dataEnd() - origin_ + tolerance < trackEnd_;
    }

    // The item lasts as long as its pictures, in every container: one whose pictures end well
    // before the item's length, and that was not cut off, ends with them, as does one whose length
    // is unknown (a file recorded live, a bare stream) or not cut by a range (a header's length may
    // run on past the last picture, as sound does). True when that made it shorter.
    bool shortenedToPictures() {
        const bool lengthUnknown = !std::isfinite(duration_) && readableEnd_ > 0;
        const bool uncut = !wantedDuration_ && readableEnd_ > 0 && readableEnd_ < duration_ - sameInstant;
        if (!endsShort() && !lengthUnknown && !uncut)
            return false;
        duration_ = readableEnd_;
        return true;
    }

    // The group of pictures before the cursor, latest first.
    std::vector<VideoPicturePointer> decodeBackward(bool& exhausted) {
        for (;;) {
            if (cursor_ <= sameInstant) {
                exhausted = true;
                return {};
            }
            const double from = std::max(0.0, cursor_ - backwardSpan_);
            decoder_->seek(origin_ + from);
            std::deque<VideoPicturePointer> group;
            while (VideoPicturePointer picture = decoder_->nextPicture()) {
                if (picture->time >= cursor_ - sameInstant || pastEnd(*picture))
                    break;
                group.push_back(std::move(picture));
                if (group.size() > Shared::backwardCapacity)
                    group.pop_front();
                if (superseded())
                    return {};
            }
            if (group.empty()) {
                if (from <= 0) {
                    exhausted = true;
                    return {};
                }
                backwardSpan_ *= 2;
                continue;
            }
            cursor_ = group.front()->time;
            return {group.rbegin(), group.rend()};
        }
    }

    void restart(double target, PlayerItem::Direction direction) {
        direction_ = direction;
        fallback_ = nullptr;
        awaitingFirst_ = true;
        awaitingAhead_ = true;
        if (direction == PlayerItem::Direction::forward) {
            floor_ = target;
            decoder_->skipBefore(origin_ + target);
            decoder_->seek(origin_ + target);
        } else {
            decoder_->skipBefore(-std::numeric_limits<double>::infinity());
            // The picture showing at the target comes first.
            cursor_ = target + 2 * sameInstant;
            backwardSpan_ = std::max(1.0, 8 * frameDuration_);
        }
    }

    void decodeUntilStopped() {
        bool decodedAny = false;
        for (;;) {
            std::unique_lock lock(s_->mutex);
            s_->wake.wait(lock, [&] {
                return s_->stopping || s_->status == PlayerItem::Status::failed ||
                       s_->generation != served_ || (!s_->exhausted && s_->pictures.size() < s_->capacity());
            });
            if (s_->stopping || s_->status == PlayerItem::Status::failed)
                return;
            if (s_->generation != served_) {
                served_ = s_->generation;
                const double target = s_->target;
                const PlayerItem::Direction direction = s_->direction;
                lock.unlock();
                restart(target, direction);
                continue;
            }
            lock.unlock();

            bool exhausted = false;
            std::vector<VideoPicturePointer> batch;
            try {
                batch = direction_ == PlayerItem::Direction::forward ? decodeForward(exhausted)
                                                                     : decodeBackward(exhausted);
            } catch (const SourceNotFollowed& error) {
                // Told as the item's failure, so that its source is reported and opened anew.
                fail(error.what());
                return;
            } catch (const DecodeError& error) {
                // A stream broken part-way plays what came before the break.
                exhausted = true;
                brokenBy_ = error.what();
            }
            // Overwritten while it played, a file ends or breaks where it would not have, or (a
            // transport stream, which finds its way into any bytes) goes on with another's pictures:
            // none read after the change is handed out.
            if (decoder_->mediaChanged()) {
                fail(url_ + " changed while it played");
                return;
            }
            if (exhausted && direction_ == PlayerItem::Direction::forward && endsEarly()) {
                fail(url_ + " ends at " + std::to_string(readableEnd_) + " s, before its length of " +
                     std::to_string(duration_) + " s");
                return;
            }
            const bool shortened =
                exhausted && direction_ == PlayerItem::Direction::forward && shortenedToPictures();
            decodedAny = decodedAny || !batch.empty();
            const bool fromStart = direction_ == PlayerItem::Direction::forward && floor_ <= 0;
            if (exhausted && !decodedAny && fromStart) {
                fail(brokenBy_.empty() ? url_ + " has no picture that can be decoded" : brokenBy_);
                return;
            }

            const bool lengthChanged = lengthenedFor(batch) || shortened;
            lock.lock();
            if (lengthChanged)
                s_->duration = duration_;
            if (s_->generation != served_ || s_->status == PlayerItem::Status::failed) {
                lock.unlock();
                if (lengthChanged)
                    postNews();
                continue;
            }
            s_->pictures.insert(s_->pictures.end(), batch.begin(), batch.end());
            s_->exhausted = exhausted;
            // For a reader waiting on the pictures (VideoOutput::waitUntilDecodedThrough).
            s_->wake.notify_all();
            const bool primed = awaitingFirst_ && (!s_->pictures.empty() || exhausted);
            const bool ahead = awaitingAhead_ && (s_->pictures.size() >= Shared::startingAhead || exhausted);
            lock.unlock();
            awaitingFirst_ = awaitingFirst_ && !primed;
            awaitingAhead_ = awaitingAhead_ && !ahead;
            if (primed || ahead || lengthChanged)
                postNews();
        }
    }

    std::shared_ptr<Shared> s_;
    std::string url_;
    std::optional<double> start_;
    std::optional<double> wantedDuration_;
    std::shared_ptr<StreamConnection> connection_;
    std::unique_ptr<MediaDecoder> decoder_;
    // Why the decoding broke off, when it did.
    std::string brokenBy_;
    double origin_ = 0;
    double duration_ = 0;
    // Where the video track ends by its header (or the file, without the track's own length), in
    // item time.
    double trackEnd_ = 0;
    double frameDuration_ = 1.0 / 30;

    PlayerItem::Direction direction_ = PlayerItem::Direction::forward;
    std::uint64_t served_ = std::numeric_limits<std::uint64_t>::max();
    bool awaitingFirst_ = true;
    bool awaitingAhead_ = true;
    double floor_ = 0;
    // The end of the latest picture decoded forward since the last restart.
    double readableEnd_ = 0;
    VideoPicturePointer fallback_;
    double cursor_ = 0;
    double backwardSpan_ = 1;
};

} // namespace

void Shared::postNews() {
    // A worker let go has no item to tell, and may outlive the main queue: the item stops it under
    // the mutex, so no post starts after that nor is still under way.
    std::lock_guard lock(mutex);
    if (stopping)
        return;
    mainQueue().post([weak = weak_from_this()] {
        if (auto shared = weak.lock(); shared && shared->owner)
            shared->owner->absorbNews();
    });
}

void Shared::fail(const std::string& reason) {
    {
        std::lock_guard lock(mutex);
        status = PlayerItem::Status::failed;
        error = reason;
        exhausted = true;
    }
    wake.notify_all();
    postNews();
}

std::size_t Shared::dueIndex(double time) const {
    std::size_t due = 0;
    if (direction == Direction::forward) {
        while (due + 1 < pictures.size() && pictures[due + 1]->time <= time + sameInstant)
            ++due;
    } else {
        while (due + 1 < pictures.size() && pictures[due]->time > time + sameInstant)
            ++due;
    }
    return due;
}

PlayerItem::PlayerItem(std::string url, std::optional<double> start, std::optional<double> duration)
    : url_(std::move(url)), start_(start),
      requestedDuration_(duration && std::isfinite(*duration) ? duration : std::nullopt),
      duration_(requestedDuration_.value_or(std::numeric_limits<double>::quiet_NaN())),
      // Its pictures and its sound.
      connection_(StreamConnection::carries(url_) ? std::make_shared<StreamConnection>(url_, 2) : nullptr),
      shared_(std::make_shared<Shared>()), liveWorker_(shared_) {
    shared_->owner = this;
}

PlayerItem::~PlayerItem() {
    sound_.reset();
    shared_->owner = nullptr;
    // The worker frees its decoder and the pictures decoded ahead off this thread.
    OpeningWorker::stop(std::move(shared_));
}

void PlayerItem::activate() {
    if (shared_->worker.thread.joinable())
        return;
    ++workersRunning;
    shared_->worker.thread = WorkerThread(
        "Clip decoding", [worker = std::make_shared<Worker>(shared_, url_, start_, requestedDuration_,
                                                            connection_)] { worker->run(); });
}

void PlayerItem::activateSound(AudioFormat format, double tempo) {
    if (sound_)
        return;
    sound_ = std::make_unique<AudioTrack>(url_, start_, requestedDuration_, format, connection_,
                                          [weak = std::weak_ptr(shared_)](const std::string& reason) {
                                              if (const auto shared = weak.lock())
                                                  shared->fail(reason);
                                          });
    if (tempo != 1)
        sound_->restart(0, tempo);
}

void PlayerItem::restart(double time, Direction direction) {
    direction_ = direction;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        shared_->target = time;
        shared_->direction = direction;
        shared_->pictures.clear();
        shared_->exhausted = shared_->status == Status::failed;
    }
    shared_->wake.notify_all();
}

bool PlayerItem::isPrimed() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->pictures.empty() || shared_->exhausted;
}

bool PlayerItem::isDecodedAhead() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->pictures.size() >= Shared::startingAhead || shared_->exhausted;
}

std::optional<double> PlayerItem::earliestPictureTime() const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->pictures.empty())
        return std::nullopt;
    return shared_->pictures.front()->time;
}

void PlayerItem::addOutput(std::shared_ptr<VideoOutput> output) {
    outputs_.push_back(std::move(output));
}

void PlayerItem::absorbNews() {
    {
        std::lock_guard lock(shared_->mutex);
        status_ = shared_->status;
        error_ = shared_->error;
        if (status_ == Status::readyToPlay) {
            duration_ = shared_->duration;
            timescale_ = shared_->timescale;
            frameDuration_ = shared_->frameDuration;
            highDynamicRange_ = shared_->highDynamicRange;
        }
    }
    if (onChange)
        onChange();
}

int PlayerItem::runningWorkers() {
    return workersRunning.load();
}

} // namespace tandrel::av
