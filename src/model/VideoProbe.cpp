#include "model/VideoProbe.h"

#include "model/foundation/MainQueue.h"

#include <atomic>
#include <thread>

namespace tandrel {

namespace {
std::atomic<const VideoProber*> installedProber{nullptr};
} // namespace

void setVideoProber(const VideoProber* prober) {
    installedProber.store(prober);
}

VideoFacts probeVideo(const std::filesystem::path& file) {
    const VideoProber* prober = installedProber.load();
    if (!prober)
        throw VideoProbeError("no video prober is installed to read " + file.string());
    return prober->probe(file);
}

void probeVideoInBackground(std::filesystem::path file, std::function<void(VideoProbeOutcome)> done) {
    std::thread([file = std::move(file), done = std::move(done)]() mutable {
        VideoProbeOutcome outcome;
        try {
            outcome.facts = probeVideo(file);
        } catch (const VideoProbeError& error) {
            outcome.failure = error.what();
        }
        postToMainQueue(
            [done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
    }).detach();
}

} // namespace tandrel
