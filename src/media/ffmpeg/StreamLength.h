#pragma once
// What a stream's header says of its own length. A file's length is that of its longest stream:
// sound may run on after the pictures end, and what plays as video lasts as long as its pictures.

#include <optional>

struct AVStream;

namespace tandrel {

// Seconds from the stream's first time to its end, as its header gives it: its duration, or, in a
// container that keeps it in a tag (Matroska), its DURATION tag less its start; none when the
// header gives neither.
std::optional<double> streamLength(const AVStream& stream);

} // namespace tandrel
