#pragma once

#include "media/http/ByteRange.h"
#include "media/http/HTTPHeadLines.h"
#include "media/http/HTTPRouter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tandrel::fuzz {

// One fuzz input for the parsers of request heads: its first line is a path, matched against the
// routes the program's servers carry; the second a Range value and the rest an If-Range value,
// applied to files of several sizes. The whole input is also read as a request head. False means a
// fault (the fuzzer stops on it).
inline bool runHTTPRouteInput(std::span<const std::uint8_t> input) {
    std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    auto firstBreak = text.find('\n');
    std::string_view path = text.substr(0, firstBreak);
    std::string_view rest =
        firstBreak == std::string_view::npos ? std::string_view() : text.substr(firstBreak + 1);
    auto secondBreak = rest.find('\n');
    std::string_view range = rest.substr(0, secondBreak);
    std::optional<std::string_view> ifRange;
    if (secondBreak != std::string_view::npos)
        ifRange = rest.substr(secondBreak + 1);

    static const HTTPRouter router = [] {
        HTTPRouter routes;
        auto none = [](const HTTPRequest&) -> HTTPReply { return HTTPResponse(200); };
        routes.add("/", none).add("/media/:name", none).add("/api/cue/:identifier", none);
        routes.add("/Gtandrel/:command", none);
        return routes;
    }();
    if (auto match = router.match(path)) {
        if (path.empty() || path.front() != '/' || !match->handler)
            return false;
        for (const auto& [name, value] : match->parameters)
            if (value.size() > path.size())
                return false;
    }
    if (auto decoded = percentDecode(path); decoded && decoded->size() > path.size())
        return false;

    for (std::uint64_t size : {0ull, 1ull, 20ull, 1ull << 40, ~0ull}) {
        auto selection = selectRange(range, size);
        if (selection.kind == RangeSelection::Kind::part &&
            !(selection.first <= selection.last && selection.last < size))
            return false;
        if (selection.kind == RangeSelection::Kind::part && size == 0)
            return false;
    }
    ifRangeHolds(ifRange, {"\"14-1.0\"", "Sat, 12 Dec 2026 18:00:00 GMT"});

    // A head taken has headers of names and values that hold no line end.
    HTTPHeadLines lines({});
    if (lines.take(text) > text.size())
        return false;
    if (lines.state() == HTTPHeadLines::State::complete)
        for (const auto& [name, value] : lines.takeRequest().headers)
            if (name.empty() || value.find_first_of("\r\n") != std::string::npos)
                return false;
    return true;
}

} // namespace tandrel::fuzz
