#pragma once
// The player directory the controller uses until the networked one is wired in: it serves its scene
// but finds no players, so the scene's players stay unlinked.
#include "app/CurrentScene.h"
#include "model/PlayerDirectory.h"

namespace tandrel {

class OfflineDirectory final : public SceneDirectory {
public:
    void stop() override {}
    void setScene(const std::shared_ptr<Scene>& scene) override { scene_ = scene; }
    void start() override {}
    std::shared_ptr<PlayerDirectory> directory() override { return directory_; }

private:
    class NoPlayers final : public PlayerDirectory {
    public:
        const std::unordered_map<std::string, Server>& playersToServer() override { return none_; }
        void updateGammaRateLimited(std::span<const std::shared_ptr<Player>>) override {}

    private:
        std::unordered_map<std::string, Server> none_;
    };

    std::shared_ptr<Scene> scene_;
    std::shared_ptr<PlayerDirectory> directory_ = std::make_shared<NoPlayers>();
};

} // namespace tandrel
