#include "model/VideoProbe.h"

#include <atomic>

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

} // namespace tandrel
