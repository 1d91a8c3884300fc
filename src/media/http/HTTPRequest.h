#pragma once
// A request as a handler sees it: the head, the whole body, the sender and the route's path
// parameters.
#include "media/http/HTTPBody.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandrel {

struct HTTPRequest {
    std::string method;
    // The path as sent, still percent-encoded, without the query.
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers; // in the order received
    // For each header, in the same order, the blanks written before its value beyond the one that
    // usually follows the colon: the reader drops them from the value, as the protocol allows.
    std::vector<std::string> extraLeadingBlanks;
    HTTPBody body;             // a handler answering later may keep it (a copy shares the bytes)
    std::string remoteAddress; // "192.0.2.7" or "2001:db8::7"
    int remotePort = 0;
    // The matched route's parameters, percent-decoded.
    std::map<std::string, std::string, std::less<>> parameters;

    // The first header of that name (compared without case).
    std::optional<std::string> header(std::string_view name) const;
    // The first header of that name with its extra leading blanks put back, for a route whose peers
    // tell " text" from "text".
    std::optional<std::string> headerAsWritten(std::string_view name) const;
    // Every value of the headers of that name.
    std::vector<std::string> headerValues(std::string_view name) const;
    // The parameter's value; empty when the route has no such parameter.
    std::string parameter(std::string_view name) const;
    bool isHead() const { return method == "HEAD"; }
};

// Whether the two names are equal without regard to ASCII case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace tandrel
