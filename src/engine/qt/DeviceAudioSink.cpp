/*
 * Plays a player's sound on the default output. makeDeviceAudioSink picks 48 kHz float stereo or a
 * silent sink. DeviceAudioSink::start builds a PullDevice and a QAudioSink that reads from it, and
 * each read asks the player's pull for samples stamped with the host time they will be heard. The
 * PullDevice holds a plain pointer to its output, so stop tears the output down before the device.
 */
#include "engine/qt/DeviceAudioSink.h"

#include "engine/av/NullAudioSink.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/SystemLog.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

namespace tandrel {

namespace {

// What the device reads: the player's samples, pulled as asked for.
class PullDevice final : public QIODevice {
public:
    PullDevice(av::AudioSink::Pull pull, const QAudioFormat& format)
        : pull_(std::move(pull)), format_(format) {}

    // The output, whose buffered sound comes before what is read now.
    QAudioSink* output = nullptr;

    bool isSequential() const override { return true; }
    // Reports more than any read asks for, so the sink always reads; samples are made on demand
    // and nothing is buffered here.
    qint64 bytesAvailable() const override { return std::numeric_limits<int>::max(); }

protected:
    qint64 readData(char* data, qint64 size) override {
        // Reads whole frames only: a stereo float frame is 8 bytes, so a 4,100-byte request fills
        // 512 frames (4,096 bytes) and reports that much read.
        const auto frameBytes = qint64(sizeof(float)) * format_.channelCount();
        const qint64 frames = size / frameBytes;
        std::memset(data, 0, std::size_t(frames * frameBytes));
        const qint64 queued = output ? output->bufferSize() - output->bytesFree() : 0;
        // The bytes still queued in the output play before these, so these are heard that much
        // later: 19,200 bytes at 8 bytes a frame and 48,000 frames a second add 0.05 s.
        const double latency =
            double(std::max<qint64>(0, queued)) / double(frameBytes * format_.sampleRate());
        pull_(reinterpret_cast<float*>(data), std::size_t(frames),
              std::chrono::duration<double>(hostClock().now()).count() + latency);
        return frames * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    av::AudioSink::Pull pull_;
    QAudioFormat format_;
};

class DeviceAudioSink final : public av::AudioSink {
public:
    DeviceAudioSink(const QAudioDevice& device, const QAudioFormat& format)
        : device_(device), format_(format) {}
    ~DeviceAudioSink() override { stop(); }

    av::AudioFormat format() const override { return {format_.sampleRate(), format_.channelCount()}; }

    void start(Pull pull) override {
        // Any earlier output is torn down first. The output pointer is set before start, so the
        // very first read already measures the queue.
        stop();
        source_ = std::make_unique<PullDevice>(std::move(pull), format_);
        source_->open(QIODevice::ReadOnly);
        output_ = std::make_unique<QAudioSink>(device_, format_);
        source_->output = output_.get();
        output_->start(source_.get());
    }
    void stop() override {
        if (output_)
            output_->stop();
        output_.reset();
        source_.reset();
    }

private:
    QAudioDevice device_;
    QAudioFormat format_;
    std::unique_ptr<PullDevice> source_;
    std::unique_ptr<QAudioSink> output_;
};

} // namespace

std::unique_ptr<av::AudioSink> makeDeviceAudioSink() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    if (device.isNull() || !device.isFormatSupported(format)) {
        static bool logged = false;
        if (!std::exchange(logged, true))
            systemLog("sound: no audio output that takes 48 kHz float stereo; playing silently");
        return std::make_unique<av::NullAudioSink>();
    }
    return std::make_unique<DeviceAudioSink>(device, format);
}

} // namespace tandrel
