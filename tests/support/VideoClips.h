#pragma once

// Test clips made with the ffmpeg command line (MPEG-4 video in QuickTime files), and the track
// rotation cameras write into portrait video. Tests that need clips skip when ffmpeg is missing.
// The shared clips, and the ffmpeg program's frames and start times, are made once for all the test
// processes of a run where TANDREL_TEST_RUN_CACHE names a folder (CTest does).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tandrel {

bool haveFFmpeg();

// Encodes `filter` (a lavfi source graph) into `file`; extra output options may follow.
bool makeVideo(const std::filesystem::path& file, const std::string& filter, const std::string& options = "");

// The clip `name` made from `filter` (with the output `options`, which may name another codec)
// once per test process, in a folder removed when the process ends; nullopt when ffmpeg cannot
// make it.
std::optional<std::filesystem::path> sharedClip(const std::string& name, const std::string& filter,
                                                const std::string& options = "");

// The clip `name` made from `filter` as ffmpeg writes it to a pipe, where it cannot go back to fill
// in its header; `options` name the codec and the format ("-c:v libvpx -f ivf"). Once per test
// process, beside the shared clips; nullopt when ffmpeg cannot make it.
std::optional<std::filesystem::path> pipedClip(const std::string& name, const std::string& filter,
                                               const std::string& options);

// `clip` copied stream for stream, without decoding, into the container `name` names (by its
// extension) with the output `options`, once per test process beside the shared clips; nullopt
// when there is no clip or ffmpeg cannot copy it.
std::optional<std::filesystem::path> copiedClip(const std::string& name,
                                                const std::optional<std::filesystem::path>& clip,
                                                const std::string& options = "");

// The clips `first` and `second` joined byte for byte into `name`, as `cat` joins files, once per
// test process beside the shared clips; nullopt without both.
std::optional<std::filesystem::path> joinedClip(const std::string& name,
                                                const std::optional<std::filesystem::path>& first,
                                                const std::optional<std::filesystem::path>& second);

// Sets the first track's matrix of a QuickTime file to the rotation (a b / -b a) moved by
// `translateX` pixels, as a camera writes a turned picture: (0, 1) with the stored height is a
// quarter turn clockwise. False when the file has no track header.
bool setTrackRotation(const std::filesystem::path& file, int a, int b, int translateX = 0);

// Sets every version-0 duration of the movie, track and media headers of an ISO media file (MP4,
// QuickTime) to all ones, ISO's "cannot be determined", as writers of live fragments do.
void setIsoDurationsUnknown(const std::filesystem::path& file);

// Renames every tag named DURATION in a Matroska file: its header then gives no track's own length,
// only the file's.
void hideMatroskaTrackLengths(const std::filesystem::path& file);

// Moves the Matroska cluster whose time is `from` (in the file's ticks, milliseconds unless it says
// otherwise) to `to`, which takes no more bytes, as damage to its header may: the blocks in it
// keep their times relative to it. False when no cluster's time is `from` or (moved before) `to`.
bool setMatroskaClusterTime(const std::filesystem::path& file, std::uint64_t from, std::uint64_t to);
// The same for several clusters, each a pair of `from` and `to`, reading and writing the file once.
bool setMatroskaClusterTimes(const std::filesystem::path& file,
                             const std::vector<std::pair<std::uint64_t, std::uint64_t>>& moves);

// Gives the frame headers of the ProRes pictures that `damaged` picks by their index a version no
// decoder knows, as damage to a header may.
void setUnknownProResVersion(const std::filesystem::path& file, const std::function<bool(int)>& damaged);

// One picture of FFmpeg's own decode of a clip's first video track: its time in seconds as the
// container gives it, and the MD5 of its planes packed row by row in the decoder's format.
struct ReferenceFrame {
    double time = 0;
    std::string md5;
};

// Every picture the ffmpeg program decodes from `file`, through the video filters `filters` when
// given, with their timestamps passed through unchanged; empty when ffmpeg cannot decode it.
std::vector<ReferenceFrame> ffmpegFrames(const std::filesystem::path& file, const std::string& filters = "");

// Where the ffmpeg program says `file` starts, in seconds: its earliest stream's first time; none
// when it gives none (a bare stream, whose pictures count from the first).
std::optional<double> ffmpegStartTime(const std::filesystem::path& file);

// The ffmpeg program's decode of the first picture of `file` (a still image or a clip): 8-bit RGBA,
// straight alpha, rows packed from the top; empty when ffmpeg cannot decode it.
std::string ffmpegPicture(const std::filesystem::path& file);

// The ffmpeg program's decode of the first sound track of `file`: 32-bit float samples, channels
// interleaved, at its own rate and channels; empty when ffmpeg cannot decode it.
std::vector<float> ffmpegSound(const std::filesystem::path& file);

// The ffmpeg program's decode of the first sound track of `file` where its times put it: mono at
// `sampleRate`, from media time 0, each gap of over 10 ms between its frames' times filled with
// silence and each overlap cut; empty when ffmpeg cannot decode it.
std::vector<float> ffmpegSoundAtItsTimes(const std::filesystem::path& file, int sampleRate);

} // namespace tandrel
