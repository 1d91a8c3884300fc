#include "gateway/GatewayHTTPHandler.h"

namespace tandrel {

GatewayHTTPCommand gatewayCommandOf(const HTTPRequest& request) {
    GatewayHTTPCommand command;
    command.method = request.method;
    if (auto found = request.parameters.find("command"); found != request.parameters.end())
        command.command = found->second;
    command.contentType = request.header("Content-Type");
    command.body = request.body;
    if (!request.remoteAddress.empty())
        command.remoteAddress = request.remoteAddress;
    return command;
}

HTTPHandler gatewayHTTPHandler(GatewayHTTPRoute& route) {
    return [&route](const HTTPRequest& request) -> HTTPReply {
        auto answer = route.handle(gatewayCommandOf(request));
        if (answer.body.empty())
            return HTTPResponse(answer.status);
        return HTTPResponse(answer.status, "application/json", std::move(answer.body));
    };
}

} // namespace tandrel
