#pragma once
// Reads the packets of an input with the times of one of its streams kept on one line: a packet,
// or a stretch of them, stamped far from the packets around it (a damaged header or cluster, a
// clock gone round) comes back to the line, while a gap in the times that lasts (a pause in the
// recording, sound lost) is kept. A first stretch stamped off the stream's start, when the times
// after it come to the start, comes just before them. Pictures and sound read their streams through such a
// line, so that both read one clock the same way.
//
// A jump back that lasts cannot be kept, since the stream's pictures would go back over those shown:
// from where it starts in the input, the stream's times are moved to follow on from the line, in a
// file too; a seek lands by the times as stamped, so it is made to the times where they were
// moved from, within the part of the input they lie in. A jump ahead that lasts is kept: a pause
// in the recording.
//
// An input that cannot seek (a live one) comes in as it plays, where encoders restart and clocks
// jump: nothing is read ahead of it, which would hold the pictures for as long as the stretch read.
// Every time that leaves the line moves the stream's times from there on so that it follows on from
// the line: a stretch stamped off and a jump that lasts both play on, each off by at most one
// packet's length, and its pictures neither wait for a time far ahead nor rush through to catch up
// with one.

#include "engine/av/FFmpegInput.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace tandrel::av {

class PacketTimeLine {
public:
    // `step`: the nominal length of one of the stream's packets, in seconds. Transport and program
    // streams carry decoding times, which keep their order; other containers only presentation
    // times, which a stream's reordered pictures scatter within a second. `endsAtJoins`: the
    // reading ends where times go back to where the stream started (another file joined on with
    // cat), and nothing is read ahead of them. `heldBytesBound`: the most a read-ahead holds,
    // however short the stretch read by its times.
    PacketTimeLine(const AVFormatContext& input, int stream, double step, bool endsAtJoins,
                   std::int64_t heldBytesBound = readAheadBytes());

    // What the machine's memory allows a read-ahead to hold: ten seconds of the largest pictures
    // played (4K ProRes), which may come stamped off together.
    static std::int64_t readAheadBytes();

    // The next packet of the input (av_read_frame's result), its times on the line.
    int read(AVFormatContext& input, AVPacket& packet);
    // The input moved elsewhere (a seek): what was read ahead is dropped and the line starts over.
    void reset();
    // Cannot seek: the line goes on with the packets of `stream` of `input` (the stream carrying what
    // the one read so far carried, under another number), its times following on from the line;
    // `read`, its packets read already, in order, are moved onto it as they would have been.
    void moveToStream(const AVFormatContext& input, int stream, const std::vector<AVPacket*>& read);
    // Moves `input` (avformat_seek_file) to read the stream from about `time` on the line, no later
    // than `latest`, by its times as stamped there and within the part of the input they lie in;
    // reset() follows. Its answer.
    int seek(AVFormatContext& input, double time, double latest) const;
    // The latest time the stream's packets were stamped with as read, stamps off included (a
    // header's length estimated from the stamps, as a transport stream's is, counts them too);
    // minus infinity before any.
    double latestStamped() const { return latestStamped_; }

private:
    struct Run;
    // Where a seek to `time` on the line goes: the time as stamped there, and the bytes of the input
    // the landing must lie in (from 0 to the end while no jump back is known).
    struct SeekPlace {
        double stamped;
        std::int64_t from = 0;
        std::int64_t to = std::numeric_limits<std::int64_t>::max();
    };
    SeekPlace seekPlace(double time) const;
    // The time the line reads `packet` by (none for another stream's, or one without a time).
    std::optional<double> timeOf(const AVPacket& packet);
    void lookAhead(AVFormatContext& input, AVPacket& departing, double time);
    void mend(const Run& run, std::size_t count);
    // Reads the input's next packet, moved by the lasting jumps back found before it.
    int readMoved(AVFormatContext& input, AVPacket& packet);
    // Cannot seek: `packet`, at `time` as stamped, moved by the shift, and the shift changed so that
    // it follows on from the line when it left it.
    void follow(AVPacket& packet, double time);

    int stream_;
    std::int64_t heldBytesBound_;
    double timeBase_;
    double step_;
    // How far from the line a time leaves it.
    double departure_;
    // Where the stream's times start.
    double start_;
    // Where the stream's first packet lies in the input (see read).
    std::optional<std::int64_t> firstPosition_;
    bool endsAtJoins_;
    bool byDecodingTime_;
    // Whether the input can seek: else its times are moved as they come (see above).
    bool readsAhead_;
    // Cannot seek: how far the stream's times are moved, in its time base's ticks.
    std::int64_t liveShift_ = 0;
    // Where the file ends by its header (infinite when it does not say).
    double end_;
    // The latest time of the line so far.
    std::optional<double> latest_;
    double latestStamped_ = -std::numeric_limits<double>::infinity();
    // Packets read ahead to tell a stretch stamped off from a lasting jump, in the input's order,
    // and what the input answered after them.
    std::deque<std::unique_ptr<AVPacket, PacketFree>> held_;
    int heldAnswer_ = 0;
    // Lasting jumps back, in the input's order: where each starts in the input and on the line, and
    // how far the stream's times are moved from there on, in its time base's ticks.
    struct Jump {
        std::int64_t position;
        double lineFrom;
        std::int64_t shift;
    };
    std::vector<Jump> jumps_;
    // The move of the latest packet read, for one whose place in the input is unknown.
    std::int64_t lastShift_ = 0;
};

} // namespace tandrel::av
