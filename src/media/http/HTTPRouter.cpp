/*
 * Routes are kept as pattern segments in the order they were added. A path is split the same way
 * and tried against each route in turn: the segment counts must be equal, literal segments must
 * match the raw, still-encoded text exactly, and ":name" segments take the percent-decoded segment
 * as a parameter. The first route whose segments all fit returns its handler and parameters. The
 * guard is stored apart and is only consulted through refusal.
 */
#include "media/http/HTTPRouter.h"

#include "model/foundation/Precondition.h"

namespace tandrel {

namespace {

// The segments after the leading "/": "/" has one empty segment, "/a/" has "a" and "".
std::vector<std::string_view> splitSegments(std::string_view path) {
    std::vector<std::string_view> segments;
    // Starting at 1 skips the leading "/", which add and match both require before calling this.
    std::size_t start = 1;
    for (;;) {
        auto slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            // The text after the last slash is kept even when it is empty, so "/a/" gives "a" and
            // "".
            segments.push_back(path.substr(start));
            return segments;
        }
        segments.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

} // namespace

HTTPRouter& HTTPRouter::add(std::string_view pattern, HTTPHandler handler) {
    TANDREL_PRECONDITION(!pattern.empty() && pattern.front() == '/', "route patterns begin with /");
    Route route;
    for (auto segment : splitSegments(pattern))
        route.segments.emplace_back(segment);
    route.handler = std::move(handler);
    routes_.push_back(std::move(route));
    return *this;
}

HTTPRouter& HTTPRouter::setGuard(Guard guard) {
    guard_ = std::move(guard);
    return *this;
}

std::optional<HTTPResponse> HTTPRouter::refusal(const HTTPRequest& request) const {
    return guard_ ? guard_(request) : std::nullopt;
}

std::optional<HTTPRouter::Match> HTTPRouter::match(std::string_view path) const {
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    auto segments = splitSegments(path);
    for (const auto& route : routes_) {
        // "/media/:name" has two segments, so neither "/media" nor "/media/a/b" can match it.
        if (route.segments.size() != segments.size())
            continue;
        Match match;
        bool matched = true;
        for (std::size_t index = 0; matched && index < segments.size(); ++index) {
            const std::string& expected = route.segments[index];
            // Only a leading ':' marks a parameter; an empty pattern segment is a literal that
            // matches only an empty segment.
            if (!expected.empty() && expected.front() == ':') {
                auto value = percentDecode(segments[index]);
                // A segment that fails to decode fails this route, and the next route is tried.
                matched = value.has_value();
                if (matched)
                    match.parameters[expected.substr(1)] = std::move(*value);
            } else {
                // The comparison is made before decoding, so a pattern "a" does not match the
                // segment "%61".
                matched = segments[index] == expected;
            }
        }
        if (matched) {
            match.handler = &route.handler;
            return match;
        }
    }
    return std::nullopt;
}

} // namespace tandrel
