// The media server behind the show model: the installed factory starts the shared server once,
// the current scene's media base names it, attaching the scene serves its media container's
// files, also after its store comes to stand over another container; a taken port answers no
// server, reports why and is tried again on the next request.
#include "media/server/ModelMediaServer.h"

#include "media/MediaContainerResolver.h"
#include "media/server/IsolatedServerServices.h"
#include "model/Scene.h"
#include "model/foundation/coding/Coding.h"
#include "support/PortHolder.h"
#include "support/RawHTTPClient.h"
#include "support/StagingAreaFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace tandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A document's media store: one object for the scene's life, over the container of the package
// read last.
class DocumentMediaStore final : public MediaResolver, public MediaContainerSource {
public:
    explicit DocumentMediaStore(std::shared_ptr<MediaContainer> container)
        : container_(std::move(container)) {}

    void setContainer(std::shared_ptr<MediaContainer> container) {
        container_ = std::move(container);
        NotificationCenter::defaultCenter().post(containerDidChangeNotification, this);
    }

    const std::shared_ptr<MediaContainer>& container() const override { return container_; }
    CachePolicy cachePolicy() const override { return CachePolicy::temporary; }
    std::optional<Location> fetchMedia(const std::string&, LayerKind) override { return std::nullopt; }
    std::optional<LoadError> loadError(const std::string&, LayerKind) override { return std::nullopt; }
    bool looksAtFilesWhereAsked() const override { return true; }
    void cancelDownloads() override {}
    std::shared_ptr<MediaResolver> makeReplacement() const override { return nullptr; }

private:
    std::shared_ptr<MediaContainer> container_;
};

class ModelMediaServerTest : public StagingAreaFixture {
protected:
    ~ModelMediaServerTest() override {
        Scene::setCurrent(nullptr);
        resetSharedMediaServer();
        setMediaServerFactory(nullptr);
        MediaServer::stopShared();
    }

    void install(MediaServer::Configuration configuration = IsolatedServerServices::loopback()) {
        setMediaServerFactory(modelMediaServerFactory(
            isolated.services(mainThread.queue), configuration,
            [this](const MediaServerError& error) { failures.push_back(error.what()); }));
    }

    // Fetches a media file from another thread while this one serves as the main thread.
    std::optional<RawHTTPResponse> get(const std::string& path) {
        auto port = MediaServer::shared()->port();
        auto pending =
            std::async(std::launch::async, [port, path] { return rawHTTPRequest(port, "GET", path); });
        while (pending.wait_for(1ms) != std::future_status::ready)
            mainThread.queue.runOneTurn();
        return pending.get();
    }

    IsolatedServerServices isolated;
    std::vector<std::string> failures;
};

TEST_F(ModelMediaServerTest, TheCurrentSceneNamesTheSharedServerAndServesItsMedia) {
    install();
    auto container = MediaContainer::make(MediaContainer::CachePolicy::temporary);
    MediaName clip = container->importFile(makeFile("clip.mov", "frames"));
    auto scene = Scene::make(std::make_shared<MediaContainerResolver>(container));
    EXPECT_FALSE(scene->mediaServer()); // only the current scene reaches the server
    EXPECT_FALSE(MediaServer::shared());

    Scene::setCurrent(scene);
    auto server = scene->mediaServer();
    ASSERT_TRUE(server);
    ASSERT_TRUE(MediaServer::shared());
    const std::string base = "http://studio.local:" + std::to_string(MediaServer::shared()->port()) + "/";
    EXPECT_EQ(server->baseURL(), base);
    const std::string port = std::to_string(MediaServer::shared()->port());
    EXPECT_EQ(mediaBaseAddressFacing(*server, "127.0.0.1"), "http://127.0.0.1:" + port + "/media/");
    EXPECT_EQ(sharedMediaServer(), server); // made once

    EXPECT_EQ(get("/media/" + clip.rawValue)->status, 404);
    scene->attachMediaServer();
    auto served = get("/media/" + clip.rawValue);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, "frames");

    server->setMediaContainer(nullptr);
    EXPECT_EQ(get("/media/" + clip.rawValue)->status, 404);
    EXPECT_TRUE(failures.empty());
}

TEST_F(ModelMediaServerTest, TheServedFilesFollowTheStoresContainer) {
    install();
    auto first = MediaContainer::make(MediaContainer::CachePolicy::temporary);
    MediaName clip = first->importFile(makeFile("clip.mov", "first"));
    auto store = std::make_shared<DocumentMediaStore>(first);
    auto scene = Scene::make(store);
    Scene::setCurrent(scene);
    scene->attachMediaServer();
    EXPECT_EQ(get("/media/" + clip.rawValue)->body, "first");

    // Another package read: its container's files are sent, the old one's no more.
    fs::path package = root.path() / "Read.scene" / "Media";
    fs::create_directories(package);
    std::ofstream(package / "read.mov") << "read";
    store->setContainer(MediaContainer::make(package, MediaContainer::CachePolicy::temporary));
    EXPECT_EQ(get("/media/read.mov")->body, "read");
    EXPECT_EQ(get("/media/" + clip.rawValue)->status, 404);

    // A store the server no longer serves is not followed.
    scene->mediaServer()->setMediaContainer(nullptr);
    store->setContainer(first);
    EXPECT_EQ(get("/media/" + clip.rawValue)->status, 404);
}

TEST_F(ModelMediaServerTest, ATakenPortAnswersNoServerAndIsTriedAgain) {
    auto configuration = IsolatedServerServices::loopback();
    std::optional<PortHolder> taken(std::in_place, AF_INET);
    ASSERT_TRUE(taken->holds());
    configuration.port = taken->port;
    install(configuration);

    EXPECT_FALSE(sharedMediaServer());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "Failed opening port " + std::to_string(configuration.port) +
                               " (TCP, IPv4). Another application may be using this port.");

    taken.reset();
    auto server = sharedMediaServer();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->baseURL(), "http://studio.local:" + std::to_string(configuration.port) + "/");

    // A server the application started already is taken up, not replaced.
    auto running = MediaServer::shared();
    resetSharedMediaServer();
    auto again = std::dynamic_pointer_cast<ModelMediaServer>(sharedMediaServer());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->server(), running);
    EXPECT_TRUE(running->isListening());
    EXPECT_EQ(failures.size(), 1u);
}

} // namespace
} // namespace tandrel
