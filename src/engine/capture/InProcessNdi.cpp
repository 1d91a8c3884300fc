/*
 * Keeps all state in one InProcessNetwork behind a single mutex. Senders write their newest frame
 * into frames by name and append sound to each matching audio queue. Receivers and frame syncs
 * hold the network and read it under the same lock, and counters record what is alive. Video
 * passes as a shared pointer to the sender's buffer, which each frame sync keeps in held_ under a
 * token until freeVideo. A replaced or removed frame therefore frees no bytes a caller is still
 * reading.
 */
#include "engine/capture/InProcessNdi.h"

#include <algorithm>

namespace tandrel::ndi {

// Shared by the backend, its senders, receivers, frame syncs and finders; every member is read and
// written under mutex.
struct InProcessNetwork {
    // One video frame exactly as sent; its sizes are not checked against the buffer.
    struct SentFrame {
        int width = 0;
        int height = 0;
        std::uint32_t fourCC = 0;
        int lineStride = 0;
        std::shared_ptr<const std::vector<std::uint8_t>> pixels;
        std::int64_t timeCode = 0;
    };

    // Sound waiting at one frame sync.
    struct AudioQueue {
        std::string source;
        std::deque<float> interleaved;
    };

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<InProcessSender>> senders;
    // Only the newest frame per source is kept; each send replaces it.
    std::map<std::string, SentFrame> frames; // by source name
    // Held weakly, so a destroyed frame sync's queue drops out at the next sendAudio.
    std::vector<std::weak_ptr<AudioQueue>> audioQueues;
    bool refusesReceivers = false;
    int liveReceivers = 0;
    int liveFrameSyncs = 0;
    // Raised once per captured video frame and lowered when freeVideo finds its token.
    int outstandingFrames = 0;
    int receiversCreated = 0;
    ReceiverSettings lastSettings;

    // The caller must hold mutex. addSender removes a same-named sender first, so at most one
    // sender bears a name.
    std::shared_ptr<InProcessSender> sender(const std::string& name) const {
        for (const auto& sender : senders)
            if (sender->name() == name)
                return sender;
        return nullptr;
    }
};

class InProcessReceiver final : public Receiver {
public:
    InProcessReceiver(std::shared_ptr<InProcessNetwork> network, std::string source)
        : network_(std::move(network)), source_(std::move(source)) {}
    // Balances the increment made in createReceiver.
    ~InProcessReceiver() override {
        std::lock_guard lock(network_->mutex);
        --network_->liveReceivers;
    }

    // The tally goes to whichever sender now bears the name, and nowhere when there is none.
    void setTally(bool onProgram, bool onPreview) override {
        std::lock_guard lock(network_->mutex);
        if (auto sender = network_->sender(source_)) {
            sender->onProgram_ = onProgram;
            sender->onPreview_ = onPreview;
        }
    }

    const std::shared_ptr<InProcessNetwork>& network() const { return network_; }
    const std::string& source() const { return source_; }

private:
    std::shared_ptr<InProcessNetwork> network_;
    std::string source_;
};

class InProcessFrameSync final : public FrameSync {
public:
    InProcessFrameSync(std::shared_ptr<InProcessNetwork> network, const std::string& source)
        : network_(std::move(network)), audio_(std::make_shared<InProcessNetwork::AudioQueue>()) {
        audio_->source = source;
        std::lock_guard lock(network_->mutex);
        network_->audioQueues.push_back(audio_);
        ++network_->liveFrameSyncs;
    }
    ~InProcessFrameSync() override {
        std::lock_guard lock(network_->mutex);
        --network_->liveFrameSyncs;
    }

    void captureVideo(VideoFrame& frame) override {
        std::lock_guard lock(network_->mutex);
        // Cleared first, so a source that never sent leaves data null and the token 0.
        frame = {};
        auto found = network_->frames.find(audio_->source);
        if (found != network_->frames.end() && found->second.pixels)
            last_ = found->second; // the last frame again while the sender is silent or gone
        if (!last_.pixels)
            return;
        frame.width = last_.width;
        frame.height = last_.height;
        frame.fourCC = last_.fourCC;
        frame.lineStride = last_.lineStride;
        frame.data = last_.pixels->data();
        frame.dataSize = last_.pixels->size();
        frame.timeCode = last_.timeCode;
        // Tokens keep counting across video and audio, so no two held frames of one sync share a
        // token. Keeping the buffer's shared pointer under the token keeps data readable until
        // freeVideo.
        frame.token = ++nextToken_;
        held_.emplace(frame.token, last_.pixels);
        ++network_->outstandingFrames;
    }

    void freeVideo(VideoFrame& frame) override {
        std::lock_guard lock(network_->mutex);
        // erase answers 0 for an unknown or already freed token, and the counter then stays as it
        // is.
        if (held_.erase(frame.token))
            --network_->outstandingFrames;
        frame = {};
    }

    void captureAudio(AudioFrame& frame, int sampleRate, int channels, int samples) override {
        std::lock_guard lock(network_->mutex);
        // Zero-filled, so any samples the queue cannot supply are silence.
        auto buffer = std::make_unique<std::vector<float>>(std::size_t(channels) * samples, 0.0f);
        // Consumes whole stereo pairs and writes them planar. Example: channels 1, samples 3 and a
        // queue of L0 R0 L1 R1 give plane 0 = L0, L1, 0, with the right samples dropped. Channels
        // beyond 2 stay silent.
        for (int i = 0; i < samples && audio_->interleaved.size() >= 2; ++i)
            for (int channel = 0; channel < 2; ++channel) {
                const float sample = audio_->interleaved.front();
                audio_->interleaved.pop_front();
                if (channel < channels)
                    (*buffer)[std::size_t(channel) * samples + i] = sample;
            }
        frame = {.sampleRate = sampleRate,
                 .channels = channels,
                 .samples = samples,
                 .channelStride = int(samples * sizeof(float)),
                 .data = buffer->data(),
                 .token = ++nextToken_};
        // The buffer is held until freeAudio, so data stays valid meanwhile.
        audioHeld_.emplace(frame.token, std::move(buffer));
    }

    void freeAudio(AudioFrame& frame) override {
        std::lock_guard lock(network_->mutex);
        audioHeld_.erase(frame.token);
        frame = {};
    }

private:
    std::shared_ptr<InProcessNetwork> network_;
    std::shared_ptr<InProcessNetwork::AudioQueue> audio_;
    InProcessNetwork::SentFrame last_;
    std::uint64_t nextToken_ = 0;
    std::map<std::uint64_t, std::shared_ptr<const std::vector<std::uint8_t>>> held_;
    std::map<std::uint64_t, std::unique_ptr<std::vector<float>>> audioHeld_;
};

class InProcessFinder final : public Finder {
public:
    explicit InProcessFinder(std::shared_ptr<InProcessNetwork> network) : network_(std::move(network)) {}
    std::vector<std::string> currentSources() override {
        std::lock_guard lock(network_->mutex);
        std::vector<std::string> names;
        for (const auto& sender : network_->senders)
            names.push_back(sender->name());
        return names;
    }

private:
    std::shared_ptr<InProcessNetwork> network_;
};

void InProcessSender::sendVideo(int width, int height, std::uint32_t fourCC, int lineStride,
                                std::shared_ptr<const std::vector<std::uint8_t>> pixels,
                                std::int64_t timeCode) {
    std::lock_guard lock(network_->mutex);
    // A frame sent before any receiver exists still waits here for the first capture.
    network_->frames[name_] = {width, height, fourCC, lineStride, std::move(pixels), timeCode};
}

void InProcessSender::sendAudio(const std::vector<float>& interleavedStereo) {
    std::lock_guard lock(network_->mutex);
    // Dead queues are pruned before appending, so the list does not grow with every sync ever
    // made.
    std::erase_if(network_->audioQueues, [](const auto& queue) { return queue.expired(); });
    for (const auto& weak : network_->audioQueues)
        if (auto queue = weak.lock(); queue && queue->source == name_)
            queue->interleaved.insert(queue->interleaved.end(), interleavedStereo.begin(),
                                      interleavedStereo.end());
}

InProcessNdi::InProcessNdi() : network_(std::make_shared<InProcessNetwork>()) {}

InProcessNdi::~InProcessNdi() {
    // Each sender holds the network: the network's hold on them would keep both alive for ever.
    std::lock_guard lock(network_->mutex);
    network_->senders.clear();
}

std::shared_ptr<InProcessSender> InProcessNdi::addSender(const std::string& name) {
    std::lock_guard lock(network_->mutex);
    // Replacing a same-named sender keeps one sender per name in the list.
    std::erase_if(network_->senders, [&](const auto& sender) { return sender->name() == name; });
    auto sender = std::shared_ptr<InProcessSender>(new InProcessSender(name, network_));
    network_->senders.push_back(sender);
    return sender;
}

void InProcessNdi::removeSender(const std::string& name) {
    std::lock_guard lock(network_->mutex);
    std::erase_if(network_->senders, [&](const auto& sender) { return sender->name() == name; });
    // Later captures find no frame under the name, but frame syncs already open keep showing their
    // last_.
    network_->frames.erase(name);
}

void InProcessNdi::setRefusesReceivers(bool refuses) {
    std::lock_guard lock(network_->mutex);
    network_->refusesReceivers = refuses;
}

std::unique_ptr<Receiver> InProcessNdi::createReceiver(const ReceiverSettings& settings) {
    std::lock_guard lock(network_->mutex);
    // A refused receiver leaves the counters and lastSettings untouched.
    if (network_->refusesReceivers)
        return nullptr;
    ++network_->liveReceivers;
    ++network_->receiversCreated;
    network_->lastSettings = settings;
    return std::make_unique<InProcessReceiver>(network_, settings.sourceName);
}

std::unique_ptr<FrameSync> InProcessNdi::createFrameSync(Receiver& receiver) {
    // The reference cast throws std::bad_cast for a receiver that is not an InProcessReceiver.
    auto& own = dynamic_cast<InProcessReceiver&>(receiver);
    return std::make_unique<InProcessFrameSync>(own.network(), own.source());
}

std::unique_ptr<Finder> InProcessNdi::createFinder() {
    return std::make_unique<InProcessFinder>(network_);
}

int InProcessNdi::liveReceivers() const {
    std::lock_guard lock(network_->mutex);
    return network_->liveReceivers;
}

int InProcessNdi::liveFrameSyncs() const {
    std::lock_guard lock(network_->mutex);
    return network_->liveFrameSyncs;
}

int InProcessNdi::outstandingFrames() const {
    std::lock_guard lock(network_->mutex);
    return network_->outstandingFrames;
}

int InProcessNdi::receiversCreated() const {
    std::lock_guard lock(network_->mutex);
    return network_->receiversCreated;
}

ReceiverSettings InProcessNdi::lastReceiverSettings() const {
    std::lock_guard lock(network_->mutex);
    return network_->lastSettings;
}

} // namespace tandrel::ndi
