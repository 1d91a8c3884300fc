#pragma once
// What a file's header says of its own length. A file's length is that of its longest stream:
// sound may run on after the pictures end, and what plays as video lasts as long as its pictures.
// A writer that cannot go back to fill in the length (an IVF, AVI or fragmented MP4 written to a
// pipe) leaves a value in its place that stands for "unknown"; such a length is none.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

// Runs its argument on another opening of the same file, at its start, if one can be made.
using ReaderOpening = std::function<void(const std::function<void(AVFormatContext&)>&)>;

// Mends the starts and ends of the streams of `format` that FFmpeg measured from packets stamped off
// (a damaged header or cluster), reading them from other openings of the same file, which are made
// only for a file that shows such a stamp in what it was opened with:
// - A stream whose first packets lie ahead of those after them (more than a second) gets the earliest
//   time of those after them, less the stretch's own length, as its start, and its length and the
//   file's from there. A stream that starts late of its own keeps its start. Looked for where the
//   streams of a file whose clock may jump (a transport stream) start more than a second apart, or
//   a Matroska stream starts more than a second after the earliest time its cues give it.
// - A stream of a file whose clock may jump that ends more than a second after every other one, or
//   that is its only stream with a start (ending where the file does, when the header gives it no
//   end of its own), and whose last packets lie ahead of those before them while
//   the data ends before the times come back, ends where those before them end, the stretch's own
//   length after it. A stream whose times go on without a jump to its end (sound that runs on after
//   the pictures) keeps its length.
void mendStampedOff(AVFormatContext& format, const ReaderOpening& withReader);

// Whether a stream of `format` has no start from the header.
bool hasUnknownStart(const AVFormatContext& format);

// Reads the streams of `format` (avformat_find_stream_info), keeping each stream's length its own:
// FFmpeg gives a stream whose first time its reading did not find (a video of a picture or two,
// whose decoding delay it could not learn) the file's start and length in place of its own, which
// for a still picture with a song is the song's; and every stream a length guessed from the file's
// size and bit rate. Such a stream's length stays unknown. The result of avformat_find_stream_info.
int readStreamInfo(AVFormatContext& format);

// Whether a packet's time is none: FFmpeg's "no time", or that moved on by packets' lengths, as a
// demuxer hands out that never learned a stream's first times (NUT, for a few pictures whose
// decoding delay it could not tell).
bool isNoTime(std::int64_t time);

// Seconds of media time where each stream of `format` ends by its packets, read from `reader`
// (another opening of the same file, at its start): the latest end of a packet with a time, one
// without a duration lasting a picture at the stream's nominal rate. Reads about `byteLimit` bytes
// from the start, and at most twice as many near the end when the first part leaves a stream
// undecided, counted as the bytes taken from the file wherever the container goes back to read: a stream
// whose packets stopped well before that reading did has ended there; one still going ends where the last
// part shows it ending. None for a stream neither part tells of.
std::vector<std::optional<double>> streamEndsFromPackets(const AVFormatContext& format,
                                                         AVFormatContext& reader, std::int64_t byteLimit);

} // namespace tandrel
