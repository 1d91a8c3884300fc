// A player's cache on a small volume: a show of <clips> clips of <clip-mb> MB walked slide by slide
// on a volume of <volume-mb> MB (the cache folder's files count as all that is used), each slide's
// clips asked for twice as a player's layers do, then a start over with what the walk left, from
// the third slide. Prints for each slide whether its clip and the next one's were stored, how many
// requests the controller's media server had and the megabytes of the bodies asked for, and the totals.
//
// usage: small_cache_walk [clips] [clip-mb] [volume-mb]
#include "media/DownloadTurns.h"
#include "media/FreeSpaceEviction.h"
#include "media/MediaContainer.h"
#include "media/RemoteMediaBase.h"
#include "media/StagingArea.h"
#include "media/http/HTTPServer.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace tandrel;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int clips = argc > 1 ? std::atoi(argv[1]) : 8;
    const std::uint64_t clipBytes = std::uint64_t(argc > 2 ? std::atoi(argv[2]) : 4) << 20;
    const std::uint64_t volumeBytes = std::uint64_t(argc > 3 ? std::atoi(argv[3]) : 12) << 20;
    TemporaryFolder area;
    setStagingArea(area.path() / "Tandrel");
    FakeMainThread mainThread;

    std::atomic<int> requests{0};
    std::atomic<std::uint64_t> sent{0};
    HTTPRouter router;
    router.add("/media/:name", [&](const HTTPRequest&) -> HTTPReply {
        ++requests;
        sent += clipBytes;
        return HTTPResponse(200, "video/quicktime", std::string(clipBytes, 'f'));
    });
    HTTPServer server(std::move(router));
    const int port = server.listen("127.0.0.1", 0);
    setRemoteMediaSettingsProvider([port] {
        RemoteMediaSettings settings;
        settings.mediaBase = "http:///media/";
        settings.tandrelSource = std::vector<std::uint8_t>{
            2, 0, std::uint8_t(port >> 8), std::uint8_t(port & 0xFF), 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        return settings;
    });
    FreeSpaceEviction::setSpaceQuery([volumeBytes](const fs::path& path, std::error_code&) {
        std::uint64_t used = 0;
        std::error_code error;
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error))
                used += it->file_size(error);
        return std::optional<std::uint64_t>(used < volumeBytes ? volumeBytes - used : 0);
    });
    // Pauses between tries are counted, not waited for.
    std::atomic<int> pauses{0};
    DownloadTurns::setPause([&](double, const std::atomic<bool>& cancelled) {
        ++pauses;
        return !cancelled;
    });

    std::vector<std::string> show;
    for (int clip = 1; clip <= clips; ++clip)
        show.push_back("s" + std::to_string(clip) + ".mov");
    int requester = 0;
    auto container = MediaContainer::make(MediaContainer::CachePolicy::persistent);
    int shownStored = 0, slides = 0;
    auto showSlide = [&](std::size_t onScreen) {
        std::vector<std::string> order;
        for (std::size_t step = 0; step < show.size(); ++step)
            order.push_back(show[(onScreen + step) % show.size()]);
        const int requestsBefore = requests;
        const std::uint64_t sentBefore = sent;
        container->setNeededMedia(&requester, order, 3);
        std::map<std::string, bool> stored;
        for (int round = 0; round < 2; ++round) {
            stored.clear();
            for (const std::string& name : order)
                container->fetchMedia(
                    name, LayerKind::videoFile,
                    [&stored, name](const MediaLoadResult& result) { stored[name] = result.succeeded(); });
            while (stored.size() < order.size()) {
                mainThread.queue.runOneTurn();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        ++slides;
        shownStored += stored[order[0]] ? 1 : 0;
        std::printf("slide %s on-screen %s next %s requests %d asked-for %.1f MB\n", order[0].c_str(),
                    stored[order[0]] ? "stored" : "MISSING", stored[order[1]] ? "stored" : "MISSING",
                    requests - requestsBefore, double(sent - sentBefore) / (1 << 20));
    };
    for (std::size_t slide = 0; slide < show.size(); ++slide)
        showSlide(slide);
    std::printf("start over\n");
    container.reset();
    container = MediaContainer::make(MediaContainer::CachePolicy::persistent);
    showSlide(2);
    showSlide(3);
    std::printf("total slides %d on-screen-stored %d requests %d asked-for %.1f MB pauses %d\n", slides,
                shownStored, int(requests), double(sent) / (1 << 20), int(pauses));
    container.reset();
    mainThread.queue.drain();
    DownloadTurns::setPause(nullptr);
    FreeSpaceEviction::setSpaceQuery(nullptr);
    setRemoteMediaSettingsProvider(nullptr);
    return 0;
}
