#include "model/VideoProbe.h"

#include "model/foundation/MainQueue.h"
#include "model/foundation/RetiredWorkers.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tandrel {

namespace {

// The installed prober and the reads that use it. A read keeps the prober that was installed when
// it was asked for, and installing another waits for those reads to end: no thread calls a prober
// its owner has since destroyed, nor counts a read against the prober installed after it.
struct Installation {
    std::mutex mutex;
    std::condition_variable idle;
    const VideoProber* prober = nullptr;
    int reading = 0;
};

Installation& installation() {
    static Installation& instance = *new Installation;
    return instance;
}

class ProberInUse {
public:
    ProberInUse() {
        Installation& installed = installation();
        std::lock_guard lock(installed.mutex);
        prober_ = installed.prober;
        ++installed.reading;
    }
    ~ProberInUse() {
        Installation& installed = installation();
        {
            std::lock_guard lock(installed.mutex);
            --installed.reading;
        }
        installed.idle.notify_all();
    }
    ProberInUse(const ProberInUse&) = delete;
    ProberInUse& operator=(const ProberInUse&) = delete;

    VideoFacts probe(const std::filesystem::path& file) const {
        if (!prober_)
            throw VideoProbeError("no video prober is installed to read " + file.string());
        return prober_->probe(file);
    }

private:
    const VideoProber* prober_ = nullptr;
};

} // namespace

void setVideoProber(const VideoProber* prober) {
    Installation& installed = installation();
    std::unique_lock lock(installed.mutex);
    installed.idle.wait(lock, [&] { return installed.reading == 0; });
    installed.prober = prober;
}

VideoFacts probeVideo(const std::filesystem::path& file) {
    return ProberInUse().probe(file);
}

void probeVideoInBackground(std::filesystem::path file, std::function<void(VideoProbeOutcome)> done) {
    WorkerThread probing("Video probe", [use = std::make_shared<ProberInUse>(), file = std::move(file),
                                         done = std::move(done)]() mutable {
        VideoProbeOutcome outcome;
        try {
            outcome.facts = use->probe(file);
        } catch (const VideoProbeError& error) {
            outcome.failure = error.what();
        }
        postToMainQueue(
            [done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
        use.reset();
    });
    retireWorker(std::move(probing), nullptr);
}

} // namespace tandrel
