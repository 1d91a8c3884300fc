// The show model's media store over a media container: layers of a real composition find held
// media, streams and downloads through it and read the container's failures as their load
// errors; downloads stop when asked; after a clean-up of the staging area the composition takes a
// replacement with the same policy and folders. Downloads come from a local server on 127.0.0.1.
#include "media/MediaContainerResolver.h"

#include "model/Composition.h"
#include "model/Layer.h"
#include "model/foundation/NotificationCenter.h"
#include "support/Eventually.h"
#include "support/StagingAreaFixture.h"

#include "ControllerServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <thread>

namespace tandrel {
namespace {

namespace fs = std::filesystem;
using Policy = MediaContainer::CachePolicy;
using Location = MediaResolver::Location;
using namespace std::chrono_literals;

class MediaContainerResolverTest : public StagingAreaFixture {
protected:
    // A stand-alone composition with one overlay layer, whose media store is `resolver`.
    void makeComposition(std::shared_ptr<MediaContainerResolver> store) {
        resolver = std::move(store);
        CompositionState initial;
        initial.overlays = OrderedSet<std::string>{"O"};
        composition = Composition::make(resolver, {}, initial);
        layer = composition->overlayLayers().at("O");
    }

    void show(LayerKind kind, const std::string& media) {
        layer->modifyNew([&](LayerState& change) {
            change.kind = kind;
            change.media = media;
        });
    }

    void useController(std::optional<std::string> mediaBase, std::uint16_t port) {
        setRemoteMediaSettingsProvider([=] {
            RemoteMediaSettings settings{mediaBase, ipv4Source(port)};
            settings.fileTransferTimeout = 10;
            return settings;
        });
        NotificationCenter::defaultCenter().post(playbackTandrelSourceDidChangeNotification);
    }

    static std::vector<std::uint8_t> ipv4Source(std::uint16_t port) {
        return {2,
                0,
                static_cast<std::uint8_t>(port >> 8),
                static_cast<std::uint8_t>(port & 0xFF),
                127,
                0,
                0,
                1,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0};
    }

    std::shared_ptr<MediaContainerResolver> resolver;
    std::shared_ptr<Composition> composition;
    std::shared_ptr<Layer> layer;
};

TEST_F(MediaContainerResolverTest, LayersFindHeldMediaAndReadTheContainersFailures) {
    auto container = MediaContainer::make(Policy::temporary);
    MediaName still = container->importFile(makeFile("still.png"));
    makeComposition(std::make_shared<MediaContainerResolver>(container));
    EXPECT_EQ(resolver->cachePolicy(), MediaResolver::CachePolicy::temporary);
    EXPECT_EQ(MediaContainerResolver(MediaContainer::make(Policy::persistent)).cachePolicy(),
              MediaResolver::CachePolicy::persistent);

    struct Case {
        LayerKind kind;
        std::string media;
        std::optional<Location> location;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {LayerKind::imageFile,
         still.rawValue,
         Location(container->stagingDirectoryURL() / still.rawValue),
         {}},
        {LayerKind::videoStream, "rtsp://10.0.0.9/live", Location(std::string("rtsp://10.0.0.9/live")), {}},
        {LayerKind::videoStream, "no url", {}, {}},
        {LayerKind::videoFile,
         "missing.mov",
         {},
         "The media file “missing.mov” is not here, and no media server is known to fetch it from."},
        {LayerKind::imageFile, "../../etc/passwd", {}, "Media is not a valid URL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        show(c.kind, c.media);
        EXPECT_EQ(layer->mediaURL(), c.location);
        EXPECT_EQ(layer->loadError(),
                  c.error ? std::optional(MediaResolver::LoadError{*c.error}) : std::nullopt);
    }

    // The container records no failure for media that cannot be fetched, so that a file arriving
    // otherwise is found; the layer still learns why it has none, and takes the file once it is there.
    useController("ftp:///media/", 48184);
    show(LayerKind::videoFile, "later.mov");
    EXPECT_FALSE(layer->mediaURL());
    EXPECT_EQ(layer->loadError(), MediaResolver::LoadError{"Media not preloaded."});
    std::ofstream(container->stagingDirectoryURL() / "later.mov") << "arrived";
    EXPECT_EQ(layer->mediaURL(), Location(container->stagingDirectoryURL() / "later.mov"));
    EXPECT_FALSE(layer->loadError());
}

TEST_F(MediaContainerResolverTest, AFileMissingFromAnOpenedPackageIsNamedInItsLayersError) {
    const fs::path media = root.path() / "Show" / "Media";
    fs::create_directories(media);
    std::ofstream(media / "held.png") << "media";
    makeComposition(std::make_shared<MediaContainerResolver>(MediaContainer::make(media, Policy::temporary)));
    show(LayerKind::imageFile, "held.png");
    EXPECT_EQ(layer->mediaURL(), Location(media / "held.png"));
    show(LayerKind::imageFile, "gone.png");
    EXPECT_FALSE(layer->mediaURL());
    ASSERT_TRUE(layer->loadError());
    EXPECT_EQ(layer->loadError()->description,
              "The media file “gone.png” is missing from the show's Media folder.");
}

TEST_F(MediaContainerResolverTest, DownloadsArriveLaterAndFailuresCarryTheirReason) {
    ControllerServer controller;
    useController("http:///media/", static_cast<std::uint16_t>(controller.port));
    auto container = MediaContainer::make(Policy::persistent);
    makeComposition(std::make_shared<MediaContainerResolver>(container));
    // Whoever waits for media hears when a download ends, either way: what the layer finds each
    // time it is told (other containers of the process may tell it too).
    std::vector<std::string> heard;
    ScopedObserver observer(std::string(MediaResolver::mediaAvailabilityDidChangeNotification), nullptr,
                            [&](const Notification&) {
                                const bool here = layer->mediaURL().has_value();
                                heard.push_back(here ? "here" : layer->loadError() ? "failed" : "waiting");
                            });
    auto told = [&](const std::string& what) {
        return std::find(heard.begin(), heard.end(), what) != heard.end();
    };

    show(LayerKind::videoFile, "clip.mov");
    EXPECT_FALSE(layer->mediaURL());
    EXPECT_FALSE(layer->loadError()); // still downloading
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return told("here"); }));
    EXPECT_EQ(layer->mediaURL(), Location(container->stagingDirectoryURL() / "clip.mov"));
    EXPECT_EQ(controller.requests, 1);

    show(LayerKind::imageFile, "absent.png");
    EXPECT_FALSE(layer->mediaURL());
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return told("failed"); }));
    EXPECT_EQ(layer->loadError(), MediaResolver::LoadError{"Loading media failed. (HTTP status 404)"});

    // The older composition form names the controller's files by URL: fetched and told the same way.
    heard.clear();
    const int asked = controller.requests;
    show(LayerKind::videoFile, "http://127.0.0.1:" + std::to_string(controller.port) + "/media/clip.mov");
    EXPECT_FALSE(layer->mediaURL());
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return told("here"); }));
    EXPECT_EQ(controller.requests, asked + 1);

    // Another controller: the failure no longer holds, and the layer waits for the new download.
    show(LayerKind::imageFile, "absent.png");
    heard.clear();
    useController("http:///media/", static_cast<std::uint16_t>(controller.port + 1));
    EXPECT_TRUE(told("waiting"));
    EXPECT_FALSE(layer->loadError());
}

TEST_F(MediaContainerResolverTest, CancelledDownloadsDeliverNothingAndStartAgainWhenAsked) {
    ControllerServer controller;
    controller.immediate = false;
    useController("http:///media/", static_cast<std::uint16_t>(controller.port));
    auto container = MediaContainer::make(Policy::temporary);
    makeComposition(std::make_shared<MediaContainerResolver>(container));
    show(LayerKind::videoFile, "clip.mov");
    EXPECT_FALSE(layer->mediaURL());
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return controller.waiting == 1; }));

    resolver->cancelDownloads();
    controller.release();
    // The stopped download removes its partial file and hands nothing over.
    ASSERT_TRUE(eventually(mainThread.queue, [&] {
        return controller.waiting == 0 && fs::is_empty(container->stagingDirectoryURL());
    }));
    mainThread.queue.drain();
    EXPECT_FALSE(fs::exists(container->stagingDirectoryURL() / "clip.mov"));
    EXPECT_FALSE(layer->loadError());

    // Asked again, the layer's media is fetched anew.
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return layer->mediaURL().has_value(); }));
    EXPECT_EQ(controller.requests, 2);
}

TEST_F(MediaContainerResolverTest, AfterACleanUpTheCompositionTakesAStoreWithTheSamePolicyAndFolders) {
    fs::path package = root.path() / "Show.scene" / "Media";
    fs::create_directories(package);
    std::ofstream(package / "saved.png") << "saved";
    for (Policy policy : {Policy::temporary, Policy::persistent}) {
        SCOPED_TRACE(static_cast<int>(policy));
        auto container = MediaContainer::make(package, policy);
        // Media the document has not saved yet: the clean-up spares the temporary staging folder.
        MediaName unsaved = container->importFile(makeFile("unsaved.png"));
        makeComposition(std::make_shared<MediaContainerResolver>(container));

        MediaContainer::cleanStagingArea(true, false);
        mainThread.queue.drain();

        auto replacement = std::dynamic_pointer_cast<MediaContainerResolver>(composition->mediaContainer());
        ASSERT_TRUE(replacement);
        EXPECT_NE(replacement, resolver);
        EXPECT_NE(replacement->container(), container);
        EXPECT_EQ(replacement->container()->cachePolicy(), policy);
        EXPECT_EQ(replacement->container()->mediaDirectoryURL(), package);
        EXPECT_EQ(replacement->container()->stagingDirectoryURL(), container->stagingDirectoryURL());

        show(LayerKind::imageFile, "saved.png");
        EXPECT_EQ(layer->mediaURL(), Location(package / "saved.png"));
        if (policy == Policy::temporary) {
            show(LayerKind::imageFile, unsaved.rawValue);
            EXPECT_EQ(layer->mediaURL(), Location(container->stagingDirectoryURL() / unsaved.rawValue));
        }
    }
}

} // namespace
} // namespace tandrel
