// Time from a "state-update" datagram leaving a controller's socket to the first frame of the
// slide it asks for drawn by a headless player (1920×1080 pictures served by the controller's
// media server and already fetched), in process over loopback, on the real main queue.
#include "GatewayEndpointFixture.h"
#include "app/QtMainQueue.h"
#include "engine/PlaybackEnvironment.h"
#include "media/StagingArea.h"
#include "media/http/HTTPServer.h"
#include "runtime/HeadlessOutput.h"
#include "runtime/ManagedPlayer.h"
#include "runtime/PlaybackServer.h"
#include "runtime/RemoteMediaLink.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <functional>
#include <iostream>

namespace tandrel {
namespace {

using testing::PeerSocket;

std::string picture(Qt::GlobalColor colour) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

GScreenState twoPictureSlides() {
    CompositionState composition;
    composition.items.emplace();
    composition.slide.emplace();
    composition.overlays.emplace();
    composition.overlay.emplace();
    for (const char* slide : {"S1", "S2"}) {
        composition.items->insert(ItemID{slide, std::nullopt});
        LayerState layer;
        layer.kind = LayerKind::imageFile;
        layer.media = std::string(slide) + ".png";
        SlideState state;
        state.bases = OrderedSet<std::string>{"L1"};
        state.base = IdentifierMap<LayerState>{{"L1", layer}};
        (*composition.slide)[slide] = std::move(state);
    }
    GScreenState state;
    state.compstate = std::move(composition);
    state.slideNumber = 1;
    return state;
}

// Runs the event loop until `done` holds; false after 20 s.
bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void BM_StateUpdateToFirstFrameOfStill(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QtMainQueue mainQueue;
    setMainQueue(&mainQueue);
    TemporaryFolder staging;
    setStagingArea(staging.path());
    UserDefaults defaults;
    defaults.set(PlaybackServer::remoteControlSetting, true);
    linkRemoteMediaToEnvironment(PlaybackEnvironment::shared(), defaults);

    const std::string pictures[] = {picture(Qt::red), picture(Qt::blue)};
    HTTPRouter router;
    router.add("/media/:name", [&](const HTTPRequest& request) -> HTTPReply {
        return HTTPResponse(200, "image/png", pictures[request.parameter("name") == "S1.png" ? 0 : 1]);
    });
    HTTPServer media(std::move(router));
    std::unique_ptr<PeerSocket> controller;
    for (int attempt = 0; attempt < 20 && !media.isListening(); ++attempt) {
        controller = std::make_unique<PeerSocket>();
        try {
            media.listen("127.0.0.1", controller->address().port());
        } catch (const HTTPListenError&) {
        }
    }

    {
        PlaybackServerConfiguration configuration;
        configuration.gateway.localPort = 0;
        configuration.gateway.bindAddress = "127.0.0.1";
        configuration.gateway.broadcastAddress = "127.0.0.1";
        configuration.controllerPort = controller->address().port();
        configuration.httpPort = 0;
        configuration.httpIPv4Address = "127.0.0.1";
        configuration.httpIPv6Address = "::1";
        PlaybackServerServices services;
        services.defaults = &defaults;
        PlaybackServer server(configuration, services);
        auto manager = PlaybackManager::make(ManagedPlayer::makeEmptyComposition(), 0);
        ManagedPlayer player(manager, "bench");
        server.addPlayer(player);
        HeadlessOutput output(player);
        const Recipient to = *server.tandrel()->localAddress();

        GSubInfo sub;
        sub.mediaBase = "http:///media/";
        sub.mediaTime = 1;
        controller->send("sub", toTree(sub), to);
        double clock = 0;
        auto send = [&](GScreenState screen) {
            screen.seqrealm = 77;
            screen.seqclock = ++clock;
            controller->send("state-update", toTree(ScreenStates{{"Mac", std::move(screen)}}), to);
        };
        send(twoPictureSlides());
        // Both pictures fetched and drawn once before measuring.
        for (std::int64_t slide : {2, 1}) {
            GScreenState go;
            go.slideNumber = slide;
            send(go);
            const auto before = output.renderedFrames();
            if (!runUntil([&] {
                    return player.currentSlideIndex() == slide - 1 && output.renderedFrames() > before;
                })) {
                state.SkipWithError("the player did not show the slides");
                return;
            }
            // A still draws a new frame only when it changes: give its picture time to arrive.
            const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            runUntil([&] { return std::chrono::steady_clock::now() > settled; });
        }
        std::int64_t target = 1;
        for (auto _ : state) {
            target = 3 - target;
            GScreenState go;
            go.slideNumber = target;
            const auto start = std::chrono::steady_clock::now();
            send(go);
            std::uint64_t framesAtChange = 0;
            runUntil([&] {
                if (player.currentSlideIndex() != target - 1)
                    return false;
                if (!framesAtChange)
                    framesAtChange = output.renderedFrames();
                return output.renderedFrames() > framesAtChange;
            });
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        state.counters["gpu"] = output.rendersOnGPU() ? 1 : 0;
        server.removePlayer(player);
    }
    setMainQueue(nullptr);
}
BENCHMARK(BM_StateUpdateToFirstFrameOfStill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
} // namespace tandrel
