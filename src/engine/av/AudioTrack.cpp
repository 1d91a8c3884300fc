/*
 * Keeps one item's sound decoded about half a second ahead on a worker thread and mixes it into a
 * sink's buffer at the item time the clock gives. The constructor starts the worker, which opens
 * an AudioDecoder and then loops: it repositions the decoder whenever restart bumps the
 * generation, and otherwise decodes chunks into the deque until the deque holds aheadSeconds of
 * output or the sound ends. read, on the main thread, drops or waits out drifted frames, mixes the
 * rest and wakes the worker to refill. The deque, its head time and the generation are changed
 * only under Shared's mutex.
 */
#include "engine/av/AudioTrack.h"

#include "engine/av/AudioDecoder.h"
#include "engine/av/OpeningWorker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace tandrel::av {

namespace {

// Sound decoded ahead of the play position, in seconds of output.
constexpr double aheadSeconds = 0.5;
// Sound further than this from the pictures' clock is dropped or waited out (under one picture).
constexpr double driftTolerance = 0.02;

// The part of `chunk` before media time `end`; none when nothing is left.
std::optional<AudioChunk> endingAt(AudioChunk chunk, double end, double tempo, AudioFormat format) {
    // Media seconds per output frame. At tempo 1 and 48000 Hz, a chunk at 10 with end 10.01 keeps
    // round(0.01 × 48000) = 480 frames, which is 960 samples in stereo.
    const double frameSeconds = tempo / format.sampleRate;
    const auto channels = std::size_t(format.channels);
    const double kept = std::max(0.0, std::round((end - chunk.time) / frameSeconds));
    if (kept <= 0)
        return std::nullopt;
    // This only shortens: a chunk lying wholly before `end` comes back whole.
    if (kept * double(channels) < double(chunk.samples.size()))
        chunk.samples.resize(std::size_t(kept) * channels);
    return chunk;
}

// Atomic because worker threads load it while it may be set from another thread.
std::atomic<void (*)()> beforeWorkerWaits = nullptr;

} // namespace

struct AudioTrack::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopping = false;
    OpeningWorker worker;
    // What the sound of a network source is read through (see StreamConnection).
    std::shared_ptr<StreamConnection> connection;
    std::function<void(const std::string&)> notFollowed;
    // Bumped by each restart. The worker compares it with the generation it served, to reposition
    // its decoder and to drop a chunk decoded across a restart.
    std::uint64_t generation = 0;
    double target = 0;
    double tempo = 1;
    // Interleaved frames from `headTime` (item time) on.
    std::deque<float> samples;
    double headTime = 0;
    // Set when the decoder gives no chunk, at the end or on a decoding error. Cleared by restart.
    bool exhausted = false;
    // Counted only once the first sound was read: a start waits for none.
    std::size_t corrected = 0;
    bool started = false;
};

AudioTrack::AudioTrack(std::string url, std::optional<double> start, std::optional<double> duration,
                       AudioFormat format, std::shared_ptr<StreamConnection> connection,
                       std::function<void(const std::string&)> notFollowed)
    : shared_(std::make_shared<Shared>()), liveWorker_(shared_), format_(format) {
    shared_->connection = std::move(connection);
    shared_->notFollowed = std::move(notFollowed);
    shared_->worker.thread =
        WorkerThread("Clip sound", [s = shared_, url = std::move(url), start, duration, format] {
            std::unique_ptr<AudioDecoder> decoder;
            try {
                decoder = s->worker.open(url, s->stopping, [&] {
                    return std::make_unique<AudioDecoder>(
                        url, [raw = s.get()] { return raw->stopping.load(); }, format, s->connection);
                });
                if (!decoder)
                    return;
            } catch (const DecodeError&) {
                // No sound: the track stays silent.
                return;
            }
            const double origin = decoder->origin(start);
            // In floats, not frames: 0.5 × 48000 × 2 = 48000 at 48000 Hz stereo.
            const std::size_t capacity =
                std::size_t(aheadSeconds * format.sampleRate) * std::size_t(format.channels);
            // Starts unequal to generation 0, so the first pass positions the decoder at origin +
            // target, which is origin + 0 before any restart.
            std::uint64_t served = std::numeric_limits<std::uint64_t>::max();
            for (;;) {
                std::unique_lock lock(s->mutex);
                // The worker sleeps until it is stopping, a restart came, or the buffer has room
                // and the sound has not ended.
                while (!(s->stopping || s->generation != served ||
                         (!s->exhausted && s->samples.size() < capacity))) {
                    if (auto hook = beforeWorkerWaits.load())
                        hook();
                    s->wake.wait(lock);
                }
                if (s->stopping)
                    return;
                if (s->generation != served) {
                    served = s->generation;
                    const double target = s->target;
                    const double tempo = s->tempo;
                    // The decoder is used unlocked, so read never waits on a decode.
                    lock.unlock();
                    try {
                        decoder->restart(origin + target, tempo);
                    } catch (const DecodeError&) {
                        return;
                    }
                    continue;
                }
                lock.unlock();
                std::optional<AudioChunk> chunk;
                try {
                    chunk = decoder->next();
                } catch (const SourceNotFollowed& error) {
                    if (s->notFollowed)
                        s->notFollowed(error.what());
                } catch (const DecodeError&) {
                }
                if (chunk && duration)
                    chunk = endingAt(std::move(*chunk), origin + *duration, s->tempo, format);
                lock.lock();
                // A chunk from before a restart is discarded, and the next pass repositions the
                // decoder.
                if (s->generation != served)
                    continue;
                if (!chunk) {
                    s->exhausted = true;
                    continue;
                }
                // The head time is taken only when the buffer is empty; later chunks are appended
                // as following on directly.
                if (s->samples.empty())
                    s->headTime = chunk->time - origin;
                s->samples.insert(s->samples.end(), chunk->samples.begin(), chunk->samples.end());
            }
        });
}

void AudioTrack::setBeforeWorkerWaits(void (*hook)()) {
    beforeWorkerWaits = hook;
}

AudioTrack::~AudioTrack() {
    OpeningWorker::stop(std::move(shared_));
}

void AudioTrack::restart(double time, double tempo) {
    // Kept on the caller's side, so read can derive the frame length without waiting for the
    // worker.
    tempo_ = tempo;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        shared_->target = time;
        shared_->tempo = tempo;
        shared_->samples.clear();
        shared_->exhausted = false;
        shared_->corrected = 0;
        shared_->started = false;
    }
    // Wakes the worker to reposition its decoder.
    shared_->wake.notify_all();
}

std::size_t AudioTrack::bufferedFrames() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->samples.size() / std::size_t(format_.channels);
}

bool AudioTrack::isExhausted() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->exhausted;
}

std::size_t AudioTrack::correctedFrames() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->corrected;
}

void AudioTrack::read(float* samples, std::size_t frames, double time, float volume) {
    const auto channels = std::size_t(format_.channels);
    const double frameSeconds = tempo_ / format_.sampleRate;
    {
        std::lock_guard lock(shared_->mutex);
        Shared& s = *shared_;
        std::size_t available = s.samples.size() / channels;
        if (available == 0)
            return;
        // A positive value means the buffered sound is ahead of the clock; a negative value means
        // it is behind.
        const double drift = s.headTime - time;
        // The first sound mixed (at the start, after a restart, or sound that starts after the
        // pictures) starts on its own sample; after that only drift past the tolerance is followed.
        const double tolerance = s.started ? driftTolerance : frameSeconds / 2;
        // Frames behind the clock are dropped, at most as many as are buffered. For example, once
        // started at 48000 Hz and tempo 1, a drift of -0.03 drops 1440 frames.
        if (drift < -tolerance) {
            const auto late = std::min(available, std::size_t(std::llround(-drift / frameSeconds)));
            s.samples.erase(s.samples.begin(), s.samples.begin() + std::ptrdiff_t(late * channels));
            s.headTime += double(late) * frameSeconds;
            available -= late;
            s.corrected += s.started ? late : 0;
        }
        std::size_t offset = 0;
        // The first `offset` frames of `samples` are left untouched, so the sound starts later in
        // this buffer. A drift of 0.025 gives 1200 frames.
        if (drift > tolerance) {
            offset = std::min(frames, std::size_t(std::llround(drift / frameSeconds)));
            s.corrected += s.started ? offset : 0;
        }
        const std::size_t count = std::min(frames - offset, available);
        s.started = s.started || count > 0;
        auto from = s.samples.begin();
        // Samples are added rather than written, so sound already mixed into `samples` is kept.
        for (std::size_t i = 0; i < count * channels; ++i)
            samples[offset * channels + i] += *from++ * volume;
        s.samples.erase(s.samples.begin(), from);
        s.headTime += double(count) * frameSeconds;
    }
    // Reading freed room in the buffer, so the worker is woken to decode more.
    shared_->wake.notify_all();
}

} // namespace tandrel::av
