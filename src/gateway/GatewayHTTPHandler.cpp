#include "gateway/GatewayHTTPHandler.h"

#include "gateway/SenderTurns.h"
#include "media/http/HTTPPendingAnswer.h"

#include <memory>

namespace tandrel {
namespace {

// Posts of one sender waiting for their turn to be decoded; more are refused as busy.
constexpr std::size_t waitingPostsPerSender = 4;

HTTPResponse responseOf(GatewayHTTPResponse answer) {
    if (answer.body.empty())
        return HTTPResponse(answer.status);
    return HTTPResponse(answer.status, "application/json", std::move(answer.body));
}

} // namespace

GatewayHTTPCommand gatewayCommandOf(const HTTPRequest& request) {
    GatewayHTTPCommand command;
    command.method = request.method;
    if (auto found = request.parameters.find("command"); found != request.parameters.end())
        command.command = found->second;
    // Peers refuse a media type with a blank before it, which the reader would have dropped.
    command.contentType = request.headerAsWritten("Content-Type");
    command.body = request.body.view();
    if (!request.remoteAddress.empty())
        command.remoteAddress = request.remoteAddress;
    return command;
}

HTTPHandler gatewayHTTPHandler(GatewayHTTPRoute& route) {
    // A sender's posts are decoded one at a time, so that many large posts at once from one peer
    // cannot make the decodes run side by side.
    auto turns = std::make_shared<SenderTurns>(waitingPostsPerSender);
    return [&route, turns](const HTTPRequest& request) -> HTTPReply {
        // The command views the body's bytes, which wait with it (a copy of the body shares them,
        // still counted in the budget of bodies in memory) until the command has been handled.
        return HTTPReply::later([&route, turns, sender = request.remoteAddress, body = request.body,
                                 command = gatewayCommandOf(request)](const auto& answer) mutable {
            bool taken = turns->run(sender, [&route, body, command = std::move(command), answer] {
                try {
                    answer->answer(responseOf(route.handle(command)));
                } catch (...) {
                    answer->answer(HTTPResponse(500));
                }
            });
            if (!taken)
                answer->answer(responseOf({503, R"({"error":"The gateway is busy."})"}));
        });
    };
}

} // namespace tandrel
