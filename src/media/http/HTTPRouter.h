#pragma once
// Our own router: a path is matched segment by segment against patterns such as "/media/:name",
// where ":name" takes one segment (possibly empty), percent-decoded. Methods are left to the
// handlers, which answer as their route's rules say.
#include "media/http/HTTPReply.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

// Decodes %XX escapes; none when an escape is malformed. "+" stays "+" (paths, not forms).
std::optional<std::string> percentDecode(std::string_view text);

class HTTPRouter {
public:
    struct Match {
        const HTTPHandler* handler = nullptr;
        std::map<std::string, std::string, std::less<>> parameters;
    };

    // Patterns begin with "/". The first route added that matches wins.
    HTTPRouter& add(std::string_view pattern, HTTPHandler handler);

    // None when no route matches (or the path is not a decodable absolute path).
    std::optional<Match> match(std::string_view path) const;

private:
    struct Route {
        std::vector<std::string> segments; // ":name" for a parameter
        HTTPHandler handler;
    };
    std::vector<Route> routes_;
};

} // namespace tandrel
