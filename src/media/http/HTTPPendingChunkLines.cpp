#include "media/http/HTTPPendingChunkLines.h"

#include "media/http/HTTPControlBytes.h"
#include "media/http/HTTPHeadChecks.h"

#include <algorithm>

namespace tandrel {

namespace {

// Whether `line` (without its end) can begin a chunk line: hex digits, then nothing, or a blank or
// ';' that opens the extensions, which hold no control byte.
bool chunkLineBegins(std::string_view line) {
    const auto digits = std::min(line.find_first_not_of("0123456789abcdefABCDEF"), line.size());
    if (digits == 0)
        return line.empty();
    const auto extensions = line.substr(digits);
    if (!extensions.empty() && extensions.front() != ';' && extensions.front() != ' ' &&
        extensions.front() != '\t')
        return false;
    return !hasHTTPControlByte(extensions);
}

// Whether `line` (without its end, which has begun when `ending`) can begin a trailer: a name of token
// bytes, then a colon and a value without control bytes.
bool trailerBegins(std::string_view line, bool ending) {
    if (line.empty())
        return true; // the empty line that ends the trailers
    const auto name = std::min(line.find(':'), line.size());
    if (name > 0 && !isHTTPToken(line.substr(0, name)))
        return false;
    if (name == line.size())
        return !ending;
    return name > 0 && !hasHTTPControlByte(line.substr(name));
}

} // namespace

int pendingChunkLinesStatus(std::string_view pending, bool lineEndOwed, std::size_t maximumLineBytes) {
    const auto waiting = pending.size();
    if (lineEndOwed) {
        const auto owed = pending.substr(0, 2);
        if (std::string_view("\r\n").substr(0, owed.size()) != owed)
            return 400;
        pending.remove_prefix(owed.size());
    }
    // The lines, each ended by CR LF; the last may not have ended yet. The first is the chunk line;
    // once it has ended it was the last chunk's, and trailers follow.
    bool first = true;
    while (!pending.empty()) {
        const auto end = pending.find('\n');
        auto line = pending.substr(0, end);
        const bool ended = end != std::string_view::npos;
        // Whether the line's end has begun: its CR has come, its LF perhaps not yet.
        const bool ending = !line.empty() && line.back() == '\r';
        if (ended && !ending)
            return 400; // a bare LF
        if (ending)
            line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos)
            return 400; // a CR that ends no line
        if (!(first ? chunkLineBegins(line) && !(ending && line.empty()) : trailerBegins(line, ending)))
            return 400;
        if (!ended)
            break;
        first = false;
        pending.remove_prefix(end + 1);
    }
    // What waits of the lines, trailers and all, is held to the length of one line.
    return waiting > maximumLineBytes + 2 ? 431 : 0;
}

} // namespace tandrel
