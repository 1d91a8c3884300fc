#include "app/PlayerServerDirectory.h"

#include "players/PlayerServerManager.h"

namespace tandrel {

PlayerServerDirectory::PlayerServerDirectory(std::shared_ptr<PlayerServerManager> manager)
    : manager_(std::move(manager)) {}

void PlayerServerDirectory::stop() {
    manager_->stop();
}

void PlayerServerDirectory::setScene(const std::shared_ptr<Scene>& scene) {
    manager_->setScene(scene);
}

void PlayerServerDirectory::start() {
    manager_->start();
}

std::shared_ptr<PlayerDirectory> PlayerServerDirectory::directory() {
    return manager_;
}

} // namespace tandrel
