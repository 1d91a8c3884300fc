#pragma once
// A network of NDI senders inside the process: tests and benchmarks create senders and send them
// frames, time codes and sound; receivers made on the network see them by source name. Frames are
// handed to receivers without copying (the sender's buffer is shared), and the network counts
// the library instances alive so that their lifetimes can be checked. Safe from any thread.

#include "engine/capture/NdiBackend.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

namespace tandrel::ndi {

struct InProcessNetwork;

class InProcessSender {
public:
    const std::string& name() const { return name_; }
    // Makes `pixels` the current frame (shared with every receiver, never copied). A frame whose
    // sizes do not fit its buffer is still sent: receivers must cope.
    void sendVideo(int width, int height, std::uint32_t fourCC, int lineStride,
                   std::shared_ptr<const std::vector<std::uint8_t>> pixels, std::int64_t timeCode);
    // Interleaved stereo at 48 kHz, queued at every receiver.
    void sendAudio(const std::vector<float>& interleavedStereo);
    // What the receivers last told the sender.
    bool onProgram() const { return onProgram_; }
    bool onPreview() const { return onPreview_; }

private:
    friend class InProcessNdi;
    friend class InProcessFrameSync;
    friend class InProcessReceiver;
    InProcessSender(std::string name, std::shared_ptr<InProcessNetwork> network)
        : name_(std::move(name)), network_(std::move(network)) {}

    std::string name_;
    std::shared_ptr<InProcessNetwork> network_;
    std::atomic<bool> onProgram_ = false;
    std::atomic<bool> onPreview_ = false;
};

class InProcessNdi final : public NdiBackend {
public:
    InProcessNdi();
    ~InProcessNdi() override;

    // A new sender, listed last; a sender of the same name goes first.
    std::shared_ptr<InProcessSender> addSender(const std::string& name);
    void removeSender(const std::string& name);
    // New receivers fail while set.
    void setRefusesReceivers(bool refuses);

    std::string version() const override { return "in-process 1"; }
    std::unique_ptr<Receiver> createReceiver(const ReceiverSettings& settings) override;
    std::unique_ptr<FrameSync> createFrameSync(Receiver& receiver) override;
    std::unique_ptr<Finder> createFinder() override;

    int liveReceivers() const;
    int liveFrameSyncs() const;
    // Video frames captured and not yet freed.
    int outstandingFrames() const;
    int receiversCreated() const;
    // The settings of the receiver made last.
    ReceiverSettings lastReceiverSettings() const;

private:
    std::shared_ptr<InProcessNetwork> network_;
};

} // namespace tandrel::ndi
