#pragma once
// A player directory on the loopback address, on the fake main thread and clock, with real UDP
// sockets of the test as its players: one socket stands at the players' port (where scans and
// broadcasts go), others announce themselves from their own addresses and read what the
// directory sends them. A scene with players stands for the current scene.
#include "GatewayEndpointFixture.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "players/PlayerServerManager.h"

#include <memory>
#include <string>
#include <vector>

namespace tandrel::testing {

class FakeMediaServer final : public MediaServerInfo {
public:
    std::string baseURL() const override { return "http://studio:48184/"; }
    // Another interface than the one the first machine (127.0.0.2) hears the controller at.
    std::string reachableURL() const override { return "http://203.0.113.5:48184/"; }
    std::string urlFacing(const std::string& peer) const override {
        return peer == "127.0.0.2" ? "http://192.0.2.7:48184/" : reachableURL();
    }
    void setMediaContainer(std::shared_ptr<MediaResolver>) override {}
};

// The payloads of one kind among the messages (GTandrelMessage::Scan, ::Sub, ...).
template <class Kind> std::vector<Kind> payloadsOf(const std::vector<GTandrelMessage>& messages) {
    std::vector<Kind> found;
    for (const auto& message : messages)
        if (auto* payload = std::get_if<Kind>(&message.payload))
            found.push_back(*payload);
    return found;
}

class DirectoryTest : public GatewayEndpointTest {
protected:
    DirectoryTest();
    ~DirectoryTest() override;

    PlayerServerManagerSettings settings();
    // The directory's endpoint address (started).
    Recipient directoryAddress() { return *directory->client()->localAddress(); }

    // `node` announced by `from`, delivered to the directory in one batch with the main queue's turn.
    void announce(const PeerSocket& from, const GNodeInfo& node);

    // A node with one local screen per key.
    static GNodeInfo node(const std::string& name, const std::string& guid, std::vector<std::string> screens);
    // A player of the scene's first group linked to `screenKey@guid`.
    std::shared_ptr<Player> addPlayer(const std::string& name, const std::string& screenKey,
                                      const std::string& guid);

    PeerSocket playersPort; // where scans and broadcasts arrive
    std::shared_ptr<FakeMediaServer> mediaServer = std::make_shared<FakeMediaServer>();
    std::shared_ptr<Scene> scene = Scene::make(nullptr);
    std::shared_ptr<PlayerServerManager> directory;
};

} // namespace tandrel::testing
