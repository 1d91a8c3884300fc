/*
 * Gives the program its audio sink: an installed factory's, or one with no device that pulls
 * samples on a main-queue timer as a device would. start zeroes the count and takes a first batch
 * before arming the timer. Each turn takes what plays until one period ahead and rearms while a
 * pull is set, so stop, dropping the pull, ends the turns.
 */
#include "engine/av/NullAudioSink.h"

#include "model/foundation/HostClock.h"
#include "model/foundation/MainQueue.h"

#include <chrono>
#include <cmath>

namespace tandrel::av {

namespace {

// How often the sink takes samples, as a device's period would.
constexpr double period = 0.01;

double hostNow() {
    return std::chrono::duration<double>(hostClock().now()).count();
}

AudioSinkFactory& installedFactory() {
    static AudioSinkFactory factory;
    return factory;
}

} // namespace

void setAudioSinkFactory(AudioSinkFactory factory) {
    installedFactory() = std::move(factory);
}

std::unique_ptr<AudioSink> makeAudioSink() {
    if (installedFactory())
        return installedFactory()();
    return std::make_unique<NullAudioSink>();
}

void NullAudioSink::start(Pull pull) {
    pull_ = std::move(pull);
    startTime_ = hostNow();
    framesTaken_ = 0;
    consume();
    schedule();
}

void NullAudioSink::stop() {
    timer_.cancel();
    pull_ = nullptr;
}

void NullAudioSink::schedule() {
    timer_ = mainQueue().scheduleTimer(Seconds(period), [this] {
        consume();
        if (pull_)
            schedule();
    });
}

void NullAudioSink::consume() {
    // What plays from now until the next turn.
    const double now = hostNow();
    // At 48000 frames a second, the first call finds floor(0.01 × 48000) = 480 frames due, and the
    // turn ten milliseconds on finds 960, so 480 more. The 1e-6 keeps a product a hair under a
    // whole number from losing a frame.
    const auto due =
        static_cast<long long>(std::floor((now + period - startTime_) * format_.sampleRate + 1e-6));
    const auto frames = static_cast<std::size_t>(std::max(0LL, due - framesTaken_));
    if (frames == 0 || !pull_)
        return;
    buffer_.assign(frames * std::size_t(format_.channels), 0.0f);
    pull_(buffer_.data(), frames, startTime_ + double(framesTaken_) / format_.sampleRate);
    framesTaken_ = due;
    if (listener)
        listener(buffer_.data(), frames);
}

} // namespace tandrel::av
