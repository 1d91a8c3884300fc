#pragma once
// A NUL inside a header value ends the value libmicrohttpd hands over, while a reader in front of
// the server (a proxy) may take the whole line: for the headers that frame the body, that is a way
// to smuggle a request. libmicrohttpd keeps the head in one buffer, in the order received, with
// each line's end (and any blank after the value) overwritten by NULs; so whatever lies between
// the end of a value and the start of the next line shows what the value hid.
#include <cstddef>
#include <string_view>
#include <vector>

namespace tandrel {

// Where one header lies in the buffer of the head.
struct HeaderPlacement {
    std::string_view name;
    const char* valueEnd; // the first byte after the value handed over
};

// Whether a Content-Length or Transfer-Encoding line goes on past its value with more than its
// blanks and line end. `headers` in the order received; `headEnd` the first byte after the head.
bool framingLineHidesBytes(const std::vector<HeaderPlacement>& headers, const char* headEnd);

} // namespace tandrel
