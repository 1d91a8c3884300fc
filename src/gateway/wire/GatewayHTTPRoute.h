#pragma once
// The "/Gtandrel/:command" route every HTTP server of the program carries: a peer posts one
// gateway message, which joins the receive path of the datagrams. Independent of the server
// engine: the server fills a GatewayHTTPCommand and sends back the GatewayHTTPResponse.
#include "gateway/wire/CostlySenders.h"
#include "gateway/wire/GTandrelReceiver.h"
#include "model/foundation/RepeatedLines.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

struct GatewayHTTPCommand {
    std::string method;
    std::optional<std::string> command;       // the route's path parameter
    std::optional<std::string> contentType;   // the "content-type" header
    std::string_view body;                    // the caller's, until the command has been handled
    std::optional<std::string> remoteAddress; // as text: IPv4, or IPv6 for the IPv6 listener
};

struct GatewayHTTPResponse {
    int status = 200;
    // A JSON object {"error": "..."} for the refusals that carry one, else empty (no content type).
    std::string body;
};

// Checks in order: method POST (400 without body), a gateway (404), a command, the content type
// of a payload format, a body within maximumPayloadBytes (413), a payload that decodes for the
// command, a remote address, a gateway that takes the message (503). Then 200 with an empty body;
// the message is handled later on the main thread like a datagram, and answered by datagram to the
// sender's IPv4 address at the controllers' port 48184. A sender that is not IPv4 (nor IPv4 mapped
// into IPv6) is given the broadcast address, whose messages the gateway ignores.
// Runs on the server's request thread.
GatewayHTTPResponse handleHTTPCommand(const GatewayHTTPCommand& request, GTandrelReceiver* gateway);

// The route as a server keeps it: the endpoint it feeds can be set and withdrawn on the main thread
// while requests arrive on the server's threads.
class GatewayHTTPRoute {
public:
    // A controller posts the states too large for a datagram: two of the largest a minute pass from
    // one address not followed yet, within what all strangers may owe together (the followed
    // controller's are decoded whatever it owes).
    static constexpr std::size_t defaultWorkAllowance = 3 * CostlySenders::defaultAllowance;

    // `workAllowance`: the decoding work a sender may owe and still be heard.
    explicit GatewayHTTPRoute(std::size_t workAllowance = defaultWorkAllowance)
        : costlySenders_(workAllowance) {}
    // None answers every post 404, and stops the decodes in progress. Once this returns, no request
    // uses the previous gateway, so its owner may destroy it.
    void setGateway(GTandrelReceiver* gateway);
    // handleHTTPCommand with the current gateway, each decode charged to its sender and, unless it
    // comes from the followed controller's host, to the gateway's strangers, and cut short past what
    // they may still owe; 429 for a sender not followed that may owe no more. A post from the
    // followed controller's host is its own, and answered at its port. Any thread.
    GatewayHTTPResponse handle(const GatewayHTTPCommand& request);

private:
    std::mutex mutex_;
    GTandrelReceiver* gateway_ = nullptr;
    RepeatedLines decodeFailures_;
    // Peers whose posts keep costing work to decode are cut short, then answered 429 for a while.
    CostlySenders costlySenders_;
};

} // namespace tandrel
