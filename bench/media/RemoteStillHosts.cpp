// Stills of other hosts while some of those hosts are slow: <slow> hosts each trickle <each> stills
// (a byte every 300 ms, as a stalled host does), then a still of a quick host is asked for. Prints
// how long the quick still took, and how many slow transfers were still open when it came
// ("timed-out" after 60 s).
//
// usage: remote_still_hosts [slow] [each]
#include "media/MediaContainer.h"
#include "media/StagingArea.h"
#include "media/decoding/ImageMediaCache.h"
#include "media/http/HTTPServer.h"
#include "support/ManualMainQueue.h"
#include "support/PngPicture.h"
#include "support/TemporaryFolder.h"
#include "support/TricklingHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace tandrel;

int main(int argc, char** argv) {
    const int slowHosts = argc > 1 ? std::atoi(argv[1]) : 4;
    const int each = argc > 2 ? std::atoi(argv[2]) : 1;
    TemporaryFolder area;
    setStagingArea(area.path() / "Tandrel");
    FakeMainThread mainThread;
    auto container = MediaContainer::make(MediaContainer::CachePolicy::temporary);
    auto& images = container->extension<ImageMediaCache>();

    std::vector<std::unique_ptr<testing::TricklingHost>> hosts;
    for (int host = 0; host < slowHosts; ++host) {
        hosts.push_back(std::make_unique<testing::TricklingHost>(std::chrono::milliseconds(300), 1'000'000));
        for (int still = 0; still < each; ++still)
            images.imageMedia(MediaName{hosts.back()->url("slow-" + std::to_string(still) + ".png")},
                              nullptr);
    }
    auto openTransfers = [&] {
        int open = 0;
        for (const auto& host : hosts)
            open += host->openTransfers();
        return open;
    };
    // The slow hosts' transfers that can start have started.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < settle)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // A still of a host that answers at once.
    const std::string quick = testing::pngPicture(Qt::blue, 640, 360);
    HTTPRouter router;
    router.add("/quick.png",
               [&quick](const HTTPRequest&) -> HTTPReply { return HTTPResponse(200, "image/png", quick); });
    HTTPServer server(std::move(router));
    const int port = server.listen("127.0.0.1", 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/quick.png";
    std::printf("slow-hosts %d stills-each %d open-slow-transfers %d\n", slowHosts, each, openTransfers());

    bool arrived = false;
    const auto asked = std::chrono::steady_clock::now();
    images.imageMedia(MediaName{url}, [&](const auto& still) { arrived = still != nullptr; });
    while (!arrived && std::chrono::steady_clock::now() - asked < std::chrono::seconds(60)) {
        mainThread.queue.runOneTurn();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    if (arrived)
        std::printf("quick-still %.3f s open-slow-transfers %d\n", seconds, openTransfers());
    else
        std::printf("quick-still timed-out\n");
    container.reset();
    mainThread.queue.drain();
    return arrived ? 0 : 1;
}
