#include "app/PlayerServerDirectory.h"

#include "gateway/wire/GatewayHTTPRoute.h"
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

HTTPHandler gatewayHTTPHandler(GatewayHTTPRoute& route) {
    return [&route](const HTTPRequest& request) -> HTTPReply {
        GatewayHTTPCommand command{request.method, std::nullopt, request.header("content-type"), request.body,
                                   request.remoteAddress};
        if (auto name = request.parameter("command"); !name.empty())
            command.command = name;
        GatewayHTTPResponse answer = route.handle(command);
        if (answer.body.empty())
            return HTTPResponse(answer.status);
        return HTTPResponse(answer.status, "application/json", answer.body);
    };
}

} // namespace tandrel
