#include "media/http/HTTPFramingLines.h"

#include "media/http/HTTPRequest.h"

namespace tandrel {

namespace {

// The bytes after a value up to the next line: blanks, then the line's end (CR LF, each perhaps
// already a NUL). A NUL before that end is a NUL the value held.
bool isOnlyLineEnd(const char* from, const char* to) {
    const char* at = from;
    while (at < to && (*at == ' ' || *at == '\t'))
        ++at;
    const std::ptrdiff_t rest = to - at;
    if (rest > 2)
        return false;
    for (; at < to; ++at)
        if (*at != '\0' && *at != '\r' && *at != '\n')
            return false;
    return true;
}

} // namespace

bool framingLineHidesBytes(const std::vector<HeaderPlacement>& headers, const char* headEnd) {
    for (std::size_t index = 0; index < headers.size(); ++index) {
        const auto& header = headers[index];
        if (!equalsIgnoringCase(header.name, "Content-Length") &&
            !equalsIgnoringCase(header.name, "Transfer-Encoding"))
            continue;
        // The next line begins with the next header's name, or is the blank line that ends the head.
        const char* nextLine = index + 1 < headers.size() ? headers[index + 1].name.data() : headEnd - 2;
        if (nextLine < header.valueEnd)
            continue; // not laid out as expected: nothing to tell
        if (!isOnlyLineEnd(header.valueEnd, nextLine))
            return true;
    }
    return false;
}

} // namespace tandrel
