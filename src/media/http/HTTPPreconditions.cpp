/*
 * Each pair is looked up tag header first; its date header counts only when the tag header is
 * absent, and a 412 returns before any 304 check.
 */
#include "media/http/HTTPPreconditions.h"

#include "media/http/HTTPBlanks.h"
#include "media/http/HTTPDate.h"

namespace tandrel {

namespace {

// Whether the header's list ("*", or entity tags separated by commas) names `entityTag`. The
// strong comparison takes no weak tag; the weak one compares tags without their "W/".
bool listNames(std::string_view list, std::string_view entityTag, bool strong) {
    list = withoutHTTPBlanks(list);
    if (list == "*")
        return true;
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view tag = withoutHTTPBlanks(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        // For example, W/"x1" matches entity tag "x1" in the weak If-None-Match comparison, giving
        // 304, but is skipped by If-Match's strong one, which then gives 412 unless another tag
        // matches.
        const bool weak = tag.starts_with("W/");
        if (weak && strong)
            continue;
        if ((weak ? tag.substr(2) : tag) == entityTag)
            return true;
    }
    return false;
}

} // namespace

std::optional<int> preconditionStatus(const HTTPRequest& request, std::string_view entityTag,
                                      std::time_t modified) {
    if (auto match = request.header("If-Match")) {
        if (!listNames(*match, entityTag, true))
            return 412;
    } else if (auto since = request.header("If-Unmodified-Since")) {
        auto date = parseHTTPDate(withoutHTTPBlanks(*since));
        // A date that does not parse leaves the header without effect, as does a file not modified
        // after it.
        if (date && modified > *date)
            return 412;
    }
    if (auto noneMatch = request.header("If-None-Match")) {
        if (listNames(*noneMatch, entityTag, false))
            return 304;
    } else if (auto since = request.header("If-Modified-Since")) {
        auto date = parseHTTPDate(withoutHTTPBlanks(*since));
        if (date && modified <= *date)
            return 304;
    }
    return std::nullopt;
}

} // namespace tandrel
