#pragma once
// The gateway's route on the HTTP engine, for every server that carries it (the controller's media
// server, the player's server): the request becomes a GatewayHTTPCommand for the route, whose
// answer goes back as it is, a JSON body with its type.
#include "gateway/wire/GatewayHTTPRoute.h"
#include "media/http/HTTPReply.h"

#include <string_view>

namespace tandrel {

// Where servers add the handler; the route's command is the path parameter "command".
inline constexpr std::string_view gatewayHTTPRoutePattern = "/Gtandrel/:command";

// The command views the request's body: it must not outlive it.
GatewayHTTPCommand gatewayCommandOf(const HTTPRequest& request);

// Answers with `route`, which must outlive the server. The posts of one sender are decoded one at
// a time, in the order they came; a sender with several waiting already is answered 503.
HTTPHandler gatewayHTTPHandler(GatewayHTTPRoute& route);

} // namespace tandrel
