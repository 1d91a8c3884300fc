#pragma once
// Demuxes and decodes one media URL (a file path, or a stream FFmpeg opens) with libavformat and
// libavcodec into video pictures. Used by one worker thread at a time; every failure of the
// media, which is outside input, is a DecodeError.

#include "engine/av/VideoPicture.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tandrel::av {

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A live input (one that cannot seek) is followed while its reading makes progress towards the
// pictures waited for: until the first key packet of its video stream since it was opened or moved
// (a seek, which reads on from where the input is), every packet of that stream that comes is
// progress, however far off that key picture lies (encoders send them seconds to tens of seconds
// apart, or only at a change of scene); from there on, only a picture decoded is. No progress for
// `unfollowedSeconds` of the host clock while a picture is waited for means the source cannot be
// followed: its data goes on without packets of the stream it was opened on (an encoder restarted
// under other stream numbers), or with none that decode. Its reading is given up rather than waited
// on for good, so that the source is reported and opened anew. A host that stops sending altogether
// ends the reading sooner, by the network's time-out.
struct SourceNotFollowed : DecodeError {
    using DecodeError::DecodeError;
};
constexpr double unfollowedSeconds = 10;

struct MediaFacts {
    // Media time of the first picture, and the video track's length from there as the header
    // gives it (the whole file's when it gives none of the track's own; infinite when unknown, as
    // for a live stream).
    double start = 0;
    double duration = 0;
    // `duration` is the track's own, not the file's.
    bool trackLengthKnown = false;
    // Ticks per second of the video track's times.
    int timescale = 600;
    // The length of one picture at the track's nominal rate.
    double frameDuration = 1.0 / 30;
    bool highDynamicRange = false;
};

// Pictures wider or taller than `pixels` cannot be shown (the renderer's largest texture): media
// whose pictures are larger fails to open, instead of decoding pictures nothing can draw. 0, the
// start, bounds nothing.
void setLargestPictureSide(int pixels);

class StreamConnection;

class MediaDecoder {
public:
    // `interrupted` is asked during blocking reads (a stream that does not answer); returning true
    // abandons them. `threads` 0 lets the codec choose. A network source is read through
    // `connection` when given.
    MediaDecoder(const std::string& url, std::function<bool()> interrupted, int threads = 0,
                 std::shared_ptr<StreamConnection> connection = nullptr);
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    const MediaFacts& facts() const;
    // Media time of item time 0 for an item whose range starts at `start` (see itemOrigin).
    double origin(std::optional<double> start) const;
    // The next picture in presentation order, its time in media seconds; none at the end. Throws
    // SourceNotFollowed (see above).
    VideoPicturePointer nextPicture();
    // Moves to the key picture at or before `mediaTime`; the next picture comes from there.
    void seek(double mediaTime);
    // Pictures that end before `mediaTime` are not wanted: those no other picture needs are not
    // decoded at all (a seek's way from its key picture to its target).
    void skipBefore(double mediaTime);
    // Pictures carry their media time less this (the item's start).
    void setTimeOrigin(double mediaTime);
    // The pictures ended where another file joined on with cat begins (its times starting over),
    // not where the data did: the header's length may be the joined file's.
    bool endedAtJoin() const;
    // The local file was written to since it was opened (not replaced: a file put in its place
    // leaves the open one whole). What is read of it no longer agrees with what was read first.
    bool mediaChanged() const;
    // The latest media time the file's data reached since it was opened: where the last packet read
    // ends, of any stream when the track's own length is unknown (sound that runs on after the
    // pictures shows the file goes on), of the video track otherwise; by the stamps as read, a
    // stamp off included, as a length the header estimates from them counts it.
    double dataEnd() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tandrel::av
