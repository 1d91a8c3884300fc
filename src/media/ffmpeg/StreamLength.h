#pragma once
// What a file's header says of its own length. A file's length is that of its longest stream:
// sound may run on after the pictures end, and what plays as video lasts as long as its pictures.
// A writer that cannot go back to fill in the length (an IVF, AVI or fragmented MP4 written to a
// pipe) leaves a value in its place that stands for "unknown"; such a length is none.

#include <optional>

struct AVFormatContext;
struct AVStream;

namespace tandrel {

// Seconds from the stream `stream` of `format` to its end, as its header gives it: its duration,
// or, in a container that keeps it in a tag (Matroska), its DURATION tag less its start; none when
// the header gives neither, only a writer's stand-in for a length it did not know, or the file's
// length in its place (ASF gives each stream the whole file's play time).
std::optional<double> streamLength(const AVFormatContext& format, const AVStream& stream);

// Seconds the whole file lasts, as its header gives it; none when it gives none, or when that
// length comes from a stream whose own length is a stand-in.
std::optional<double> fileLength(const AVFormatContext& format);

// Media time in seconds where the file starts: the first time of its earliest stream, as FFmpeg
// gives it (0 when it gives none). A file's ranges count from here: a transport stream starts where
// its recording's clock stood, a file written with an offset at that offset, one whose clock went
// round its 33 bits before 0.
double fileStart(const AVFormatContext& format);

// Gives each stream of `format` whose header gives no start (nor the file one) the earliest time of
// its first packets, read from `reader`: `format` itself when it is read no further, else another
// opening of the same file, since reading moves it on. A file of a picture or two whose times do
// not start at 0 (written with an offset) has its start so, as its later pictures would tell;
// lengths that counted from 0 for want of it count from there. Bare streams, whose packets carry no
// times, keep none.
void takeUnknownStartsFromPackets(AVFormatContext& format, AVFormatContext& reader);

// Whether a stream of `format` has no start from the header.
bool hasUnknownStart(const AVFormatContext& format);

} // namespace tandrel
