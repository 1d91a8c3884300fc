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
    command.body = request.body;
    if (!request.remoteAddress.empty())
        command.remoteAddress = request.remoteAddress;
    return command;
}

HTTPHandler gatewayHTTPHandler(GatewayHTTPRoute& route) {
    // A sender's posts are decoded one at a time, so that many large posts at once from one peer
    // cannot make the decodes run side by side.
    auto turns = std::make_shared<SenderTurns>(waitingPostsPerSender);
    return [&route, turns](const HTTPRequest& request) -> HTTPReply {
        return HTTPReply::later([&route, turns, sender = request.remoteAddress,
                                 command = gatewayCommandOf(request)](const auto& answer) mutable {
            bool taken = turns->run(sender, [&route, command = std::move(command), answer] {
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
