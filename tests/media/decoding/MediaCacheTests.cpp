// The decoded-media caches: one piece of work per name however many ask, answers in request order
// on the main thread, failures remembered until forgotten or reset, a reset that answers everyone
// still waiting, the weak cache behind the strong one, and still images decoded upright (also read
// from another host into memory, where a slow host holds back no local still, no other host's and
// none of its own that comes at once, slow hosts add no threads, and a transfer ends once nobody
// waits for it).
#include "media/MediaFileLooks.h"
#include "media/MediaNaming.h"
#include "media/decoding/ImageMediaCache.h"
#include "media/decoding/MediaRequestGroup.h"
#include "media/decoding/WeakCache.h"
#include "media/http/HTTPServer.h"
#include "support/Eventually.h"
#include "support/ExifPictures.h"
#include "support/PngPicture.h"
#include "support/ProcessThreads.h"
#include "support/StagingAreaFixture.h"
#include "support/TricklingHost.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using Group = MediaRequestGroup<std::string>;
using Text = std::shared_ptr<const std::string>;

// Work whose result the test releases: counts how often it started.
struct Gate {
    std::atomic<int> started{0};
    std::atomic<bool> open{false};
    Group::Work work(std::optional<std::string> result) {
        return [this, result](const Group::Deliver& deliver, const std::atomic<bool>&) {
            ++started;
            while (!open)
                std::this_thread::sleep_for(1ms);
            if (result)
                deliver(std::make_shared<const std::string>(*result));
        };
    }
};

class MediaRequestGroupTest : public ::testing::Test {
protected:
    Group makeGroup(std::size_t costLimit = 1 << 20) {
        return Group({"test", costLimit, [](const std::string& text) { return text.size(); },
                      [this] { ++announced; }});
    }
    FakeMainThread mainThread;
    int announced = 0;
};

TEST_F(MediaRequestGroupTest, WorkThatEndsAfterTheMainQueueIsGoneDeliversNothing) {
    // A process-wide container's caches go at exit, after the program's main queue: their running
    // work is waited for, and what it makes is dropped.
    auto program = std::make_unique<FakeMainThread>();
    Gate gate;
    int answered = 0;
    {
        auto group = makeGroup();
        group.request(
            MediaName{"a.png"}, [&](const Text&) { ++answered; }, [&] { return gate.work("A"); });
        const bool started = eventually([&] { return gate.started == 1; });
        program.reset();
        gate.open = true;
        EXPECT_TRUE(started);
    }
    EXPECT_EQ(answered, 0);
}

TEST_F(MediaRequestGroupTest, OneLoadAnswersEveryRequesterInOrder) {
    auto group = makeGroup();
    Gate gate;
    std::vector<std::pair<int, Text>> answers;
    const MediaName name{"a.png"};
    EXPECT_EQ(group.request(
                  name, [&](const Text& t) { answers.emplace_back(1, t); }, [&] { return gate.work("A"); }),
              nullptr);
    EXPECT_EQ(group.request(
                  name, [&](const Text& t) { answers.emplace_back(2, t); }, [&] { return gate.work("B"); }),
              nullptr);
    EXPECT_EQ(group.request(name, {}, [&] { return gate.work("C"); }), nullptr); // adds nothing
    gate.open = true;
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return answers.size() == 2; }));
    EXPECT_EQ(gate.started, 1);
    EXPECT_EQ(answers[0].first, 1);
    EXPECT_EQ(answers[1].first, 2);
    ASSERT_TRUE(answers[0].second);
    EXPECT_EQ(*answers[0].second, "A");
    EXPECT_EQ(answers[0].second, answers[1].second);
    EXPECT_EQ(announced, 1);

    // At hand now: answered before the return, the same object.
    Text direct;
    auto returned = group.request(
        name, [&](const Text& t) { direct = t; }, [&] { return gate.work("D"); });
    EXPECT_EQ(returned, answers[0].second);
    EXPECT_EQ(direct, returned);
    EXPECT_EQ(gate.started, 1);
}

TEST_F(MediaRequestGroupTest, FailureIsRememberedUntilForgottenOrReset) {
    auto group = makeGroup();
    Gate gate;
    gate.open = true;
    const MediaName name{"broken.png"};
    bool answered = false;
    group.request(
        name, [&](const Text& t) { answered = !t; }, [&] { return gate.work(std::nullopt); });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return answered; }));
    EXPECT_EQ(announced, 0);
    EXPECT_TRUE(group.hasFailed(name));

    bool atOnce = false;
    group.request(
        name, [&](const Text& t) { atOnce = !t; }, [&] { return gate.work("x"); });
    EXPECT_TRUE(atOnce);
    EXPECT_FALSE(group.isInProgress(name));
    EXPECT_EQ(gate.started, 1);

    group.forgetFailure(name);
    group.request(name, {}, [&] { return gate.work("x"); });
    EXPECT_TRUE(group.isInProgress(name));
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return !group.isInProgress(name); }));
    EXPECT_EQ(gate.started, 2);

    group.reset();
    EXPECT_FALSE(group.hasFailed(name));
}

TEST_F(MediaRequestGroupTest, ResetAnswersWaitingRequestersAndDropsTheLateResult) {
    auto group = makeGroup();
    Gate gate;
    std::vector<std::string> answers;
    const MediaName name{"a.png"};
    group.request(
        name, [&](const Text& t) { answers.push_back(t ? *t : "none 1"); }, [&] { return gate.work("A"); });
    group.request(
        name, [&](const Text& t) { answers.push_back(t ? *t : "none 2"); }, [&] { return gate.work("A"); });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return gate.started == 1; }));

    group.reset();
    EXPECT_EQ(answers, (std::vector<std::string>{"none 1", "none 2"}));
    EXPECT_FALSE(group.isInProgress(name));

    gate.open = true; // the running work finishes after the reset
    mainThread.queue.drain();
    std::this_thread::sleep_for(20ms); // let a wrong late delivery arrive if there is one
    mainThread.queue.drain();
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(group.hasFailed(name));
    // Nothing was cached from before the reset: a new request starts new work.
    group.request(name, {}, [&] { return gate.work("B"); });
    EXPECT_TRUE(group.isInProgress(name));
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return !group.isInProgress(name); }));
}

TEST_F(MediaRequestGroupTest, AValueHeldElsewhereStaysFindableAfterTheStrongCacheDroppedIt) {
    auto group = makeGroup(4); // room for one short text
    Gate gate;
    gate.open = true;
    Text first;
    group.request(
        MediaName{"1"}, [&](const Text& t) { first = t; }, [&] { return gate.work("one"); });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return first != nullptr; }));
    bool second = false;
    group.request(
        MediaName{"2"}, [&](const Text& t) { second = t != nullptr; }, [&] { return gate.work("two"); });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return second; }));

    EXPECT_EQ(group.request(MediaName{"1"}, {}, [&] { return gate.work("again"); }), first);
    first.reset(); // now only the evicted strong entry could have held it
    EXPECT_EQ(group.request(MediaName{"1"}, {}, [&] { return gate.work("again"); }), nullptr);
    EXPECT_TRUE(group.isInProgress(MediaName{"1"}));
    EXPECT_TRUE(eventually(mainThread.queue,
                           [&] { return gate.started == 3 && !group.isInProgress(MediaName{"1"}); }));
}

TEST(WeakCache, SweepsDeadEntriesWhenFull) {
    WeakCache<int, const int> cache;
    auto kept = std::make_shared<const int>(7);
    cache.setObject(kept, 0);
    for (int key = 1; key < static_cast<int>(cache.capacity()); ++key)
        cache.setObject(std::make_shared<const int>(key), key);
    EXPECT_EQ(cache.count(), cache.capacity());
    EXPECT_EQ(cache.object(3), nullptr); // dead, but a lookup leaves it

    cache.setObject(std::make_shared<const int>(99), 1000);
    EXPECT_EQ(cache.count(), 2u); // the live one and the new one
    EXPECT_EQ(cache.object(0), kept);
}

class ImageMediaCacheTest : public StagingAreaFixture {
protected:
    std::shared_ptr<MediaContainer> container = MediaContainer::make(MediaContainer::CachePolicy::temporary);
};

TEST_F(ImageMediaCacheTest, DecodesUprightInTheRenderedLayoutAndAnnounces) {
    container->createStagingDirectory();
    QImage landscape(40, 20, QImage::Format_RGB32);
    landscape.fill(Qt::red);
    QFile file(QFile::decodeName((container->stagingDirectoryURL() / "photo.jpg").c_str()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::jpegWithOrientation(landscape, 6)); // shown turned a quarter clockwise
    file.close();
    int announced = 0;
    ScopedObserver observer(std::string(MediaContainer::newImageMediaAvailableNotification), container.get(),
                            [&](const Notification&) { ++announced; });

    std::shared_ptr<const ImageMedia> media;
    auto& images = container->extension<ImageMediaCache>();
    images.imageMedia(MediaName{"photo.jpg"}, [&](const auto& m) { media = m; });
    ASSERT_TRUE(eventually(mainThread.queue,
                           [&] { return !images.requests().isInProgress(MediaName{"photo.jpg"}); }));
    ASSERT_TRUE(media);
    EXPECT_EQ(media->image.size(), QSize(20, 40));
    EXPECT_EQ(media->image.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(announced, 1);

    bool missing = false;
    images.imageMedia(MediaName{"missing.png"}, [&](const auto& m) { missing = m == nullptr; });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return missing; }));
    EXPECT_EQ(announced, 1);
}

TEST_F(ImageMediaCacheTest, ContainerResetAnswersWaitingRequesters) {
    auto& images = container->extension<ImageMediaCache>();
    int answered = 0;
    images.imageMedia(MediaName{"a.png"}, [&](const auto& m) { answered += m == nullptr; });
    images.imageMedia(MediaName{"a.png"}, [&](const auto& m) { answered += m == nullptr; });
    container->resetCaches();
    EXPECT_EQ(answered, 2);
    mainThread.queue.drain();
}

TEST_F(ImageMediaCacheTest, StillOfAnotherHostIsReadIntoMemoryOnly) {
    HTTPRouter router;
    router.add("/files/still.png", [](const HTTPRequest&) -> HTTPReply {
        return HTTPResponse(200, "image/png", testing::pngPicture(Qt::blue, 32, 18));
    });
    router.add("/files/clip.mov", [](const HTTPRequest&) -> HTTPReply {
        return HTTPResponse(200, "video/quicktime", "not a picture");
    });
    HTTPServer server(std::move(router));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.listen("127.0.0.1", 0)) + "/files/";

    auto& images = container->extension<ImageMediaCache>();
    std::map<std::string, std::shared_ptr<const ImageMedia>> decoded;
    for (const std::string name : {"still.png", "clip.mov", "missing.png"})
        images.imageMedia(MediaName{base + name},
                          [&decoded, name](const auto& media) { decoded[name] = media; });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return decoded.size() == 3; }));
    ASSERT_TRUE(decoded["still.png"]);
    EXPECT_EQ(decoded["still.png"]->image.size(), QSize(32, 18));
    EXPECT_EQ(decoded["still.png"]->image.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_FALSE(decoded["clip.mov"]) << "no picture";
    EXPECT_FALSE(decoded["missing.png"]) << "404";
    EXPECT_FALSE(std::filesystem::exists(container->stagingDirectoryURL())) << "nothing copied";
}

// Where the window may not look, another host's still is read where its fetch's look found it: its
// cached copy once a look found one there, its host while no look is known (never a look made on the
// window's thread), and its host again when the look found no copy, whatever comes there later.
TEST_F(ImageMediaCacheTest, AHostsStillIsReadWhereTheLookOfItsFetchFoundIt) {
    struct HeldLooks {
        std::vector<MediaFileLooks::Look> looks;
        HeldLooks() {
            MediaFileLooks::setOnWorkers(true);
            MediaFileLooks::setRunner(
                [this](MediaFileLooks::Look look) { looks.push_back(std::move(look)); });
        }
        ~HeldLooks() {
            MediaFileLooks::setRunner(nullptr);
            MediaFileLooks::setOnWorkers(false);
        }
    } held;
    HTTPRouter router;
    router.add("/files/:name", [](const HTTPRequest&) -> HTTPReply {
        return HTTPResponse(200, "image/png", testing::pngPicture(Qt::blue, 8, 8));
    });
    HTTPServer server(std::move(router));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.listen("127.0.0.1", 0)) + "/files/";
    container->createStagingDirectory();
    auto cache = [&](const std::string& url) {
        std::ofstream(container->stagingDirectoryURL() / cachedFileName(url), std::ios::binary)
            << testing::pngPicture(Qt::red, 8, 8);
    };
    auto& images = container->extension<ImageMediaCache>();
    auto colour = [&](const std::string& url) {
        std::shared_ptr<const ImageMedia> media;
        bool answered = false;
        images.imageMedia(MediaName{url}, [&](const auto& m) { media = m, answered = true; });
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return answered; })) << url;
        return media ? media->image.pixelColor(4, 4) : QColor();
    };
    // Looked for, its look held or let go, as a layer's fetch does.
    auto fetch = [&](const std::string& url, bool letGo) {
        container->fetchMedia(url, LayerKind::imageFile, nullptr);
        ASSERT_EQ(held.looks.size(), 1u);
        if (letGo)
            held.looks.front()();
        held.looks.clear();
        mainThread.queue.drain();
    };

    const std::string unknown = base + "unknown.png";
    cache(unknown);
    fetch(unknown, false);
    EXPECT_EQ(colour(unknown), QColor(Qt::blue)) << "its cached copy was looked for on the window's thread";

    const std::string found = base + "found.png";
    cache(found);
    fetch(found, true);
    EXPECT_EQ(colour(found), QColor(Qt::red)) << "not read from the copy its look found";

    const std::string none = base + "none.png";
    fetch(none, true);
    cache(none);
    EXPECT_EQ(colour(none), QColor(Qt::blue));
}

class SlowHostStillTest : public ImageMediaCacheTest {
protected:
    // Asks for two stills of the slow host, as many as the decoding has threads, and waits until
    // both are being sent.
    void requestSlowStills() {
        for (const char* name : {"first.png", "second.png"})
            container->extension<ImageMediaCache>().imageMedia(MediaName{host.url(name)},
                                                               [this](const auto&) { ++slowAnswers; });
        ASSERT_TRUE(eventually([&] { return host.openTransfers() == 2; }));
    }
    testing::TricklingHost host;
    int slowAnswers = 0;
};

TEST_F(SlowHostStillTest, HoldsBackNoLocalStillAndEndsWithAReset) {
    requestSlowStills();
    container->createStagingDirectory();
    QFile file(QFile::decodeName((container->stagingDirectoryURL() / "local.png").c_str()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(testing::pngPicture(Qt::green, 8, 8)));
    file.close();

    std::shared_ptr<const ImageMedia> local;
    container->extension<ImageMediaCache>().imageMedia(MediaName{"local.png"},
                                                       [&](const auto& m) { local = m; });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return local != nullptr; }));
    EXPECT_EQ(host.openTransfers(), 2) << "decoded while the slow host still sends";

    container->resetCaches();
    EXPECT_EQ(slowAnswers, 2);
    EXPECT_TRUE(eventually([&] { return host.openTransfers() == 0; })) << "nobody waits for them";
    EXPECT_EQ(host.endedByTheHost(), 0);
}

TEST_F(ImageMediaCacheTest, SlowHostsHoldBackNoOtherHostsStill) {
    // Four hosts that each trickle a still: as many as once took every worker reading other hosts.
    std::vector<std::unique_ptr<testing::TricklingHost>> slowHosts;
    int slowAnswers = 0;
    auto& images = container->extension<ImageMediaCache>();
    for (int index = 0; index < 4; ++index) {
        slowHosts.push_back(std::make_unique<testing::TricklingHost>());
        images.imageMedia(MediaName{slowHosts.back()->url("slow.png")}, [&](const auto&) { ++slowAnswers; });
    }
    ASSERT_TRUE(eventually([&] {
        return std::all_of(slowHosts.begin(), slowHosts.end(),
                           [](const auto& host) { return host->openTransfers() == 1; });
    }));

    HTTPRouter router;
    router.add("/still.png", [](const HTTPRequest&) -> HTTPReply {
        return HTTPResponse(200, "image/png", testing::pngPicture(Qt::blue, 32, 18));
    });
    HTTPServer server(std::move(router));
    const std::string url =
        "http://127.0.0.1:" + std::to_string(server.listen("127.0.0.1", 0)) + "/still.png";
    std::shared_ptr<const ImageMedia> still;
    images.imageMedia(MediaName{url}, [&](const auto& m) { still = m; });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return still != nullptr; }));
    for (const auto& host : slowHosts)
        EXPECT_EQ(host->openTransfers(), 1) << "read while the slow hosts still send";
    EXPECT_EQ(slowAnswers, 0);
    container->resetCaches();
    for (const auto& host : slowHosts)
        EXPECT_TRUE(eventually([&] { return host->openTransfers() == 0; }));
}

TEST_F(ImageMediaCacheTest, AHostsTricklingStillsHoldBackNoneOfItsOthers) {
    // As many trickling stills as once took every worker reading that host, and one it sends at once.
    testing::TricklingHost host(std::chrono::milliseconds(300), 100,
                                {{"/quick.png", testing::pngPicture(Qt::blue, 32, 18)}});
    auto& images = container->extension<ImageMediaCache>();
    int slowAnswers = 0;
    for (int index = 0; index < 4; ++index)
        images.imageMedia(MediaName{host.url("slow" + std::to_string(index) + ".png")},
                          [&](const auto&) { ++slowAnswers; });
    ASSERT_TRUE(eventually([&] { return host.openTransfers() == 4; }));
    std::shared_ptr<const ImageMedia> quick;
    images.imageMedia(MediaName{host.url("quick.png")}, [&](const auto& m) { quick = m; });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return quick != nullptr; }));
    EXPECT_EQ(quick->image.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(host.openTransfers(), 4) << "read while its other stills still trickle";
    EXPECT_EQ(slowAnswers, 0);
    container->resetCaches();
    EXPECT_TRUE(eventually([&] { return host.openTransfers() == 0; }));
}

TEST_F(ImageMediaCacheTest, AStillLargerThanAnyStillIsRefusedBeforeItsFirstByteAndSaysWhy) {
    // It would be sent slowly: waiting for its bytes, or holding them, is what it must not get.
    testing::TricklingHost host(std::chrono::milliseconds(300), 100, {}, std::size_t(300) << 20);
    auto& images = container->extension<ImageMediaCache>();
    const MediaName name{host.url("huge.png")};
    bool answered = false;
    images.imageMedia(name, [&](const auto& media) { answered = !media; });
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return answered; }));
    EXPECT_EQ(images.failureReason(name), "the picture cannot be read from its host: Longer than " +
                                              std::to_string(256 << 20) + " bytes");
}

TEST_F(ImageMediaCacheTest, SlowHostsAddNoThreads) {
    std::vector<std::unique_ptr<testing::TricklingHost>> slowHosts;
    for (int index = 0; index < 8; ++index)
        slowHosts.push_back(std::make_unique<testing::TricklingHost>());
    const long before = test::processThreads();
    auto& images = container->extension<ImageMediaCache>();
    for (const auto& host : slowHosts)
        images.imageMedia(MediaName{host->url("slow.png")});
    ASSERT_TRUE(eventually([&] {
        return std::all_of(slowHosts.begin(), slowHosts.end(),
                           [](const auto& host) { return host->openTransfers() == 1; });
    }));
    // One thread brings every transfer in.
    EXPECT_LE(test::processThreads(), before + 1);
    container->resetCaches();
    for (const auto& host : slowHosts)
        EXPECT_TRUE(eventually([&] { return host->openTransfers() == 0; }));
}

TEST_F(SlowHostStillTest, EndingAllWorkStopsTheTransfersOfAContainerStillHeld) {
    // As a program ends, before its application object goes: the process-wide container is held by
    // a static until later, but no thread of its may run on.
    requestSlowStills();
    MediaContainer::endAllWork();
    mainThread.queue.drain();
    EXPECT_EQ(slowAnswers, 2) << "a transfer still ran when the work had ended";
    EXPECT_EQ(host.endedByTheHost(), 0);
    EXPECT_TRUE(eventually([&] { return host.openTransfers() == 0; }));
}

TEST_F(SlowHostStillTest, ReleasingTheContainerStopsItsTransfersAtOnce) {
    requestSlowStills();
    container.reset(); // waits for the work it runs
    EXPECT_EQ(host.endedByTheHost(), 0) << "the release waited for the slow host to give up";
    EXPECT_TRUE(eventually([&] { return host.openTransfers() == 0; }));
    mainThread.queue.drain();
}

} // namespace
} // namespace tandrel
