#pragma once
// Which bytes of a file a GET answers, from its Range and If-Range headers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tandrel {

struct RangeSelection {
    enum class Kind {
        whole,         // 200 with the whole file
        part,          // 206 with bytes first..last
        unsatisfiable, // 416 with "Content-Range: bytes */<size>"
    };
    Kind kind = Kind::whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0; // inclusive
};

// A single "bytes" range is answered: "a-b", "a-" and "-n", the end cut at the file's end; a range
// starting at or past the end (or "-0") cannot be satisfied. Anything else is answered with the
// whole file: no header, another unit, a malformed value, and several ranges (which the protocol
// allows a server to do).
RangeSelection selectRange(std::optional<std::string_view> range, std::uint64_t size);

// The validators of a file's current content, as the response carries them.
struct FileValidators {
    std::string_view entityTag; // strong, with its quotes
    // An HTTP date; empty while the date is weak (another content may have had the same date).
    std::string_view lastModified;
};

// Whether a Range applies under the request's If-Range: always without one; with one, only when it
// names the file's current strong entity tag or exactly its Last-Modified date, when that is strong.
bool ifRangeHolds(std::optional<std::string_view> ifRange, const FileValidators& validators);

} // namespace tandrel
