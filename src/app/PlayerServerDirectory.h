#pragma once
// The controller's networked player directory as the current scene moves it.
#include "app/CurrentScene.h"

#include <memory>

namespace tandrel {

class PlayerServerManager;

class PlayerServerDirectory final : public SceneDirectory {
public:
    explicit PlayerServerDirectory(std::shared_ptr<PlayerServerManager> manager);

    void stop() override;
    void setScene(const std::shared_ptr<Scene>& scene) override;
    void start() override;
    std::shared_ptr<PlayerDirectory> directory() override;

private:
    std::shared_ptr<PlayerServerManager> manager_;
};

} // namespace tandrel
