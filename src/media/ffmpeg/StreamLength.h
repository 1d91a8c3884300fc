#pragma once
// What a file's header says of its own length. A file's length is that of its longest stream:
// sound may run on after the pictures end, and what plays as video lasts as long as its pictures.
// A writer that cannot go back to fill in the length (an IVF, AVI or fragmented MP4 written to a
// pipe) leaves a value in its place that stands for "unknown"; such a length is none.

#include <optional>

struct AVFormatContext;
struct AVStream;

namespace tandrel {

// Seconds from the stream's first time to its end, as its header gives it: its duration, or, in a
// container that keeps it in a tag (Matroska), its DURATION tag less its start; none when the
// header gives neither, or only a writer's stand-in for a length it did not know.
std::optional<double> streamLength(const AVStream& stream);

// Seconds the whole file lasts, as its header gives it; none when it gives none, or when that
// length comes from a stream whose own length is a stand-in.
std::optional<double> fileLength(const AVFormatContext& format);

} // namespace tandrel
