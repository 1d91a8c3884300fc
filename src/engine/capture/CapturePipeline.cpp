/*
 * Runs a capture device on its own thread and brings its newest decoded picture to the main
 * thread. CapturePipeline starts and joins one thread per session; runSessions loops, opening a
 * CaptureSession, running it until it fails or is stopped, reporting the failure and waiting a
 * growing delay before trying again. State is shared by shared_ptr among the pipeline, the thread
 * and posted tasks, so tasks run after the pipeline goes still find it; its mutex guards the stop
 * flag, the newest picture, the scheduled flag and the meter, and its condition variable cuts the
 * restart wait short on stop.
 */
#include "engine/capture/CapturePipeline.h"

#include "engine/av/PictureFromFrame.h"
#include "engine/capture/DeviceInputs.h"
#include "engine/capture/FrameRateMeter.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/SystemLog.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tandrel {

// What the session thread and the main thread share. The callbacks are only touched on the main
// thread; the pipeline clears them when it goes, so late tasks do nothing.
struct CapturePipeline::State {
    std::mutex mutex;
    std::condition_variable wake;
    // Set by stopSession, read by the FFmpeg interrupt callback and the restart wait; startSession
    // clears it before a new thread starts.
    bool stopping = false;
    // The latest picture the main thread has not taken; each new one overwrites it.
    av::VideoPicturePointer newest;
    // True while a delivery task is posted and has not run, so a burst of pictures posts a single
    // task.
    bool deliveryScheduled = false;
    FrameRateMeter meter;
    Delivery delivery;
    Failure failure;
};

namespace {

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One open device: its demuxer and the decoder of its video stream.
class CaptureSession {
public:
    // Each step that fails sets error_ and returns early, leaving the later members unset;
    // runSessions calls run only when error() is empty.
    CaptureSession(const CaptureDevice& device, CapturePipeline::State& state) : state_(state) {
        if (auto missing = loadDeviceInputs()) {
            error_ = *missing;
            return;
        }
        format_ = avformat_alloc_context();
        // The interrupt callback lets a blocked open or read return as soon as stopSession sets
        // stopping.
        format_->interrupt_callback = {&CaptureSession::interrupted, &state_};
        const AVInputFormat* input = av_find_input_format(device.inputFormat.c_str());
        if (!input) {
            error_ = "no input format " + device.inputFormat;
            return;
        }
        if (int code = avformat_open_input(&format_, device.url.c_str(), input, nullptr); code < 0) {
            error_ = device.url + ": " + errorText(code); // the context is freed on failure
            return;
        }
        // A negative result here, meaning no video stream, leaves codec null and fails the session
        // below.
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec =
            stream_ >= 0 ? avcodec_find_decoder(format_->streams[stream_]->codecpar->codec_id) : nullptr;
        if (!codec) {
            error_ = device.url + ": no video that can be decoded";
            return;
        }
        decoder_ = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder_, format_->streams[stream_]->codecpar);
        if (int code = avcodec_open2(decoder_, codec, nullptr); code < 0)
            error_ = device.url + ": " + errorText(code);
    }
    ~CaptureSession() {
        avcodec_free_context(&decoder_);
        avformat_close_input(&format_);
    }
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    const std::string& error() const { return error_; }

    // Reads until the device fails or the pipeline stops; the error, or empty when stopped.
    // `publish` takes each picture and its time, none when the device gives it none.
    std::string run(const std::function<void(av::VideoPicturePointer, std::optional<double>)>& publish) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const AVRational timeBase = format_->streams[stream_]->time_base;
        std::string failure;
        while (failure.empty() && !stopping()) {
            const int code = av_read_frame(format_, packet);
            // EAGAIN means no packet is ready yet; the loop tries again, checking stopping each
            // time.
            if (code == AVERROR(EAGAIN))
                continue;
            if (code < 0) {
                // End of file from a device counts as a failure, so runSessions opens it again.
                failure = code == AVERROR_EOF ? "the device stopped delivering" : errorText(code);
                break;
            }
            // Packets of other streams, and packets the decoder refuses, are skipped; one packet
            // can yield several frames, all drained here.
            if (packet->stream_index == stream_ && avcodec_send_packet(decoder_, packet) >= 0)
                while (avcodec_receive_frame(decoder_, frame) >= 0) {
                    const std::int64_t pts = frame->best_effort_timestamp;
                    // Seconds from the stream's time base: pts 90000 in a time base of 1/90000 is
                    // 1.0.
                    const std::optional<double> time =
                        pts == AV_NOPTS_VALUE ? std::nullopt : std::optional(double(pts) * av_q2d(timeBase));
                    if (auto picture = av::pictureFromFrame(*frame, time.value_or(0), 0))
                        publish(std::move(picture), time);
                    av_frame_unref(frame);
                }
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        // An error raised by the interrupt after a stop is not passed on as a device failure.
        return stopping() ? std::string() : failure;
    }

private:
    // Nonzero tells FFmpeg to abort the blocked call; opaque is the State given in the
    // constructor.
    static int interrupted(void* opaque) {
        auto& state = *static_cast<CapturePipeline::State*>(opaque);
        std::lock_guard lock(state.mutex);
        return state.stopping ? 1 : 0;
    }
    bool stopping() const { return interrupted(&state_) != 0; }

    CapturePipeline::State& state_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    int stream_ = -1;
    std::string error_;
};

// Called on the session thread. Only the first picture after a delivery posts a task, and that
// task takes whatever is newest when it runs, so main-queue tasks do not pile up behind a fast
// device.
void publish(const std::shared_ptr<CapturePipeline::State>& state, av::VideoPicturePointer picture,
             std::optional<double> time) {
    std::lock_guard lock(state->mutex);
    if (time) // a picture without a time tells nothing of the rate
        state->meter.add(*time);
    state->newest = std::move(picture); // an older picture not yet taken is dropped
    if (state->deliveryScheduled)
        return;
    state->deliveryScheduled = true;
    // The task holds a share of the state, so it can outlive the pipeline; the pipeline's
    // destructor clears the callbacks, and the task then does nothing.
    mainQueue().post([state] {
        av::VideoPicturePointer newest;
        {
            std::lock_guard lock(state->mutex);
            // Taking the picture and clearing the flag under one lock makes the next picture post
            // a fresh task; after stopSession there is no picture to take.
            newest = std::move(state->newest);
            state->deliveryScheduled = false;
        }
        if (newest && state->delivery)
            state->delivery(std::move(newest));
    });
}

// Logs on the session thread; the callback is checked on the main thread because the destructor
// may have cleared it.
void reportFailure(const std::shared_ptr<CapturePipeline::State>& state, const std::string& error) {
    systemLog("capture session failed: " + error);
    mainQueue().post([state, error] {
        if (state->failure)
            state->failure(error);
    });
}

// Runs sessions on `device` until stopped, starting each failed one again after a delay.
void runSessions(const std::shared_ptr<CapturePipeline::State>& state, const CaptureDevice& device) {
    // After a session that delivered nothing the delay doubles up to longestRestartDelay: 0.5, 1,
    // 2, 4, 8, 8 seconds; one that delivered anything resets it to firstRestartDelay.
    double delay = CapturePipeline::firstRestartDelay;
    for (;;) {
        bool delivered = false;
        std::string error;
        {
            // Scoped so the device is closed before the report and the wait.
            CaptureSession session(device, *state);
            error = session.error();
            if (error.empty())
                error = session.run([&](av::VideoPicturePointer picture, std::optional<double> time) {
                    delivered = true;
                    publish(state, std::move(picture), time);
                });
        }
        std::unique_lock lock(state->mutex);
        // A session ended by stopSession reports nothing.
        if (state->stopping)
            return;
        lock.unlock();
        reportFailure(state, error);
        delay = delivered ? CapturePipeline::firstRestartDelay
                          : std::min(delay * 2, CapturePipeline::longestRestartDelay);
        lock.lock();
        // True only once stopping is set, whether stopSession's notify or a spurious wake got
        // here; a timeout gives false and the loop opens the device again.
        if (state->wake.wait_for(lock, std::chrono::duration<double>(delay), [&] { return state->stopping; }))
            return;
    }
}

} // namespace

CapturePipeline::CapturePipeline(Delivery delivery, Failure failure) : state_(std::make_shared<State>()) {
    state_->delivery = std::move(delivery);
    state_->failure = std::move(failure);
}

// The thread is joined first; clearing the callbacks then leaves tasks already posted with nothing
// to call.
CapturePipeline::~CapturePipeline() {
    stopRunning();
    state_->delivery = nullptr;
    state_->failure = nullptr;
}

bool CapturePipeline::selectDevice(std::optional<CaptureDevice> device) {
    // CaptureDevice equality compares every field, so a device whose name or URL changed counts as
    // a new one; while stopped the device is only stored.
    if (device == device_)
        return false;
    device_ = std::move(device);
    if (running_) {
        stopSession();
        startSession();
    }
    return true;
}

void CapturePipeline::startRunning() {
    if (running_)
        return;
    running_ = true;
    startSession();
}

void CapturePipeline::stopRunning() {
    running_ = false;
    stopSession();
}

float CapturePipeline::videoFrameRate() const {
    std::lock_guard lock(state_->mutex);
    return state_->meter.rate();
}

// With no device, running_ stays true but no thread starts until selectDevice gives one.
void CapturePipeline::startSession() {
    if (!device_)
        return;
    {
        std::lock_guard lock(state_->mutex);
        // The last stop left stopping true; the meter restarts so the rate measured is the new
        // session's.
        state_->stopping = false;
        state_->meter = {};
    }
    // The thread gets its own copy of the device and a share of the state.
    session_ = std::thread([state = state_, device = *device_] { runSessions(state, device); });
}

// Setting stopping under the lock and then notifying ends both a blocked FFmpeg call, through the
// interrupt callback, and the restart wait; dropping newest leaves a pending delivery task nothing
// to deliver.
void CapturePipeline::stopSession() {
    if (!session_.joinable())
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->newest.reset();
    }
    state_->wake.notify_all();
    session_.join();
}

} // namespace tandrel
