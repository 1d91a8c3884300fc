#pragma once
// Our own router: a path is matched segment by segment against patterns such as "/media/:name",
// where ":name" takes one segment (possibly empty), percent-decoded. Methods are left to the
// handlers, which answer as their route's rules say. A guard, when set, sees every request first,
// whichever route it is for.
#include "media/http/HTTPReply.h"
#include "model/foundation/PercentEncoding.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class HTTPRouter {
public:
    struct Match {
        const HTTPHandler* handler = nullptr;
        std::map<std::string, std::string, std::less<>> parameters;
    };

    // Answers a refusal for a request that no route may see, or none.
    using Guard = std::function<std::optional<HTTPResponse>(const HTTPRequest&)>;

    // Patterns begin with "/". The first route added that matches wins.
    HTTPRouter& add(std::string_view pattern, HTTPHandler handler);
    HTTPRouter& setGuard(Guard guard);

    // None when no route matches (or the path is not a decodable absolute path).
    std::optional<Match> match(std::string_view path) const;
    // The guard's refusal of the request; none without a guard.
    std::optional<HTTPResponse> refusal(const HTTPRequest& request) const;

private:
    struct Route {
        std::vector<std::string> segments; // ":name" for a parameter
        HTTPHandler handler;
    };
    std::vector<Route> routes_;
    Guard guard_;
};

} // namespace tandrel
