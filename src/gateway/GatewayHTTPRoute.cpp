#include "gateway/GatewayHTTPRoute.h"

#include "gateway/Datagram.h"
#include "gateway/GatewayPorts.h"
#include "model/foundation/coding/JsonText.h"

#include <span>
#include <string_view>

namespace tandrel {
namespace {

GatewayHTTPResponse refusal(int status, const std::string& error) {
    return {status, jsonText(Json{{"error", error}})};
}

// The media type: the value up to its first ";", or what follows that ";" when nothing precedes it.
std::string_view mediaType(std::string_view value) {
    auto semicolon = value.find(';');
    if (semicolon == std::string_view::npos)
        return value;
    std::string_view first = value.substr(0, semicolon);
    return first.empty() ? value.substr(semicolon + 1) : first;
}

} // namespace

GatewayHTTPResponse handleHTTPCommand(const GatewayHTTPCommand& request, GTandrelReceiver* gateway) {
    if (request.method != "POST")
        return {400, {}};
    if (!gateway)
        return refusal(404, "No Gtandrel service.");
    if (!request.command || request.command->empty())
        return refusal(400, "Missing command in request.");
    const std::string& command = *request.command;

    auto coder = request.contentType ? coderForContentType(mediaType(*request.contentType)) : std::nullopt;
    if (!coder)
        return refusal(400, "Unsupported payload content type.");
    if (request.body.size() > maximumPayloadBytes)
        return refusal(413, "Payload too large.");

    std::span payload(reinterpret_cast<const std::uint8_t*>(request.body.data()), request.body.size());
    auto message = makeMessage(command, payload, *coder);
    if (!message)
        return refusal(400, "Unable to read command " + command + " payload data.");

    // Answers go back by datagram, which only reaches an IPv4 sender.
    auto sender = request.remoteAddress
                      ? Recipient::fromRemoteAddress(*request.remoteAddress, controllerGatewayPort)
                      : std::nullopt;
    if (!sender)
        return refusal(400, "Unable to evaluate source address.");

    if (!gateway->enqueue(std::move(*message), *sender))
        return refusal(503, "The gateway is busy.");
    return {200, {}};
}

void GatewayHTTPRoute::setGateway(GTandrelReceiver* gateway) {
    std::lock_guard lock(mutex_);
    gateway_ = gateway;
}

GatewayHTTPResponse GatewayHTTPRoute::handle(const GatewayHTTPCommand& request) {
    // Held for the whole request: posts are few (large payloads only), and the gateway must not go
    // while one is handed to it.
    std::lock_guard lock(mutex_);
    return handleHTTPCommand(request, gateway_);
}

} // namespace tandrel
