#pragma once
// What waits unread of a chunked body while the parser waits for a line's end: the line end owed
// after a chunk's data, then a chunk line (its size in hex digits, then extensions after a ';' or a
// blank), or the last chunk's line and its trailers. The parser judges a line only once it has
// ended; these bytes are judged as far as they have come, so that framing no line end can mend is
// refused at once rather than waited on until a deadline: 400 for bytes the framing never holds
// there, 431 for more waiting than a line of `maximumLineBytes` and its end, else 0.
#include <cstddef>
#include <string_view>

namespace tandrel {

int pendingChunkLinesStatus(std::string_view pending, bool lineEndOwed, std::size_t maximumLineBytes);

} // namespace tandrel
