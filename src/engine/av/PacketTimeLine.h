#pragma once
// Reads the packets of an input with the times of one of its streams kept on one line: a packet,
// or a stretch of them, stamped far from the packets around it (a damaged header or cluster, a
// clock gone round) comes back to the line, while a gap in the times that lasts (a pause in the
// recording, sound lost) is kept. A first stretch stamped off the stream's start, when the times
// after it come to the start, comes just before them. Pictures and sound read their streams through such a
// line, so that both read one clock the same way.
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
    // The latest time the stream's packets were stamped with as read, stamps off included (a
    // header's length estimated from the stamps, as a transport stream's is, counts them too);
    // minus infinity before any.
    double latestStamped() const { return latestStamped_; }

private:
    struct Run;
    // The time the line reads `packet` by (none for another stream's, or one without a time).
    std::optional<double> timeOf(const AVPacket& packet);
    void lookAhead(AVFormatContext& input, AVPacket& departing, double time);
    void mend(const Run& run, std::size_t count);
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
};

} // namespace tandrel::av
