#pragma once
// The controller's networked player directory as the current scene moves it, and the media
// server's "/Gtandrel/" handler that feeds the directory's gateway route.
#include "app/CurrentScene.h"
#include "media/http/HTTPReply.h"

#include <memory>

namespace tandrel {

class GatewayHTTPRoute;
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

// Runs on the server's threads; the route hands the message to the gateway's own queues.
HTTPHandler gatewayHTTPHandler(GatewayHTTPRoute& route);

} // namespace tandrel
