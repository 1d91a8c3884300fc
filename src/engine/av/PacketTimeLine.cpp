#include "engine/av/PacketTimeLine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <unistd.h>

namespace tandrel::av {

namespace {

// Times further than this from the line, or than the span of as many packets, leave it; nearer
// ones are the order of reordered pictures, or a short gap, and are taken as they stand.
constexpr double shortestDeparture = 1.0;
constexpr double packetsReordered = 8;
// A stretch that leaves the line is stamped off when the times come back to the line before the
// stretch lasts this long by its own times (a Matroska cluster lasts up to about five seconds);
// otherwise the line goes on from it: a gap or a jump that lasts.
constexpr double longestStampedOff = 10.0;

} // namespace

// An eighth of the machine's memory, no less than 256 MiB and no more than 4 GiB: ten seconds of
// 4K ProRes 422 HQ take about 300 MB, of 4K ProRes 4444 at 60 pictures a second about 2.5 GB.
std::int64_t PacketTimeLine::readAheadBytes() {
    static const std::int64_t bytes = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page = ::sysconf(_SC_PAGESIZE);
        const std::int64_t memory = pages > 0 && page > 0 ? std::int64_t(pages) * page : 0;
        return std::clamp<std::int64_t>(memory / 8, std::int64_t(256) << 20, std::int64_t(4) << 30);
    }();
    return bytes;
}

// A stretch of the stream's packets that left the line: its earliest and latest times.
struct PacketTimeLine::Run {
    double earliest = 0;
    double latest = 0;
};

PacketTimeLine::PacketTimeLine(const AVFormatContext& input, int stream, double step, bool endsAtJoins,
                               std::int64_t heldBytesBound)
    : stream_(stream), heldBytesBound_(heldBytesBound), timeBase_(av_q2d(input.streams[stream]->time_base)),
      step_(step), departure_(std::max(shortestDeparture, packetsReordered * step)),
      start_(input.streams[stream]->start_time == AV_NOPTS_VALUE
                 ? 0
                 : double(input.streams[stream]->start_time) * timeBase_),
      endsAtJoins_(endsAtJoins), byDecodingTime_(input.iformat->flags & AVFMT_TS_DISCONT),
      readsAhead_(input.pb && (input.pb->seekable & AVIO_SEEKABLE_NORMAL)),
      end_(input.duration > 0
               ? double((input.start_time == AV_NOPTS_VALUE ? 0 : input.start_time) + input.duration) /
                     AV_TIME_BASE
               : std::numeric_limits<double>::infinity()) {}

std::optional<double> PacketTimeLine::timeOf(const AVPacket& packet) {
    if (packet.stream_index != stream_)
        return std::nullopt;
    if (packet.pts != AV_NOPTS_VALUE)
        latestStamped_ = std::max(
            latestStamped_, double(packet.pts + std::max<std::int64_t>(packet.duration, 0)) * timeBase_);
    const std::int64_t time = byDecodingTime_ && packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (time == AV_NOPTS_VALUE)
        return std::nullopt;
    return double(time) * timeBase_;
}

void PacketTimeLine::reset() {
    latest_.reset();
    held_.clear();
    heldAnswer_ = 0;
}

void PacketTimeLine::moveToStream(const AVFormatContext& input, int stream,
                                  const std::vector<AVPacket*>& read) {
    stream_ = stream;
    timeBase_ = av_q2d(input.streams[stream]->time_base);
    // The first time leaves the line unless it is on it already, and the shift follows on from there.
    liveShift_ = 0;
    for (AVPacket* packet : read)
        if (const std::optional<double> time = timeOf(*packet))
            follow(*packet, *time);
}

int PacketTimeLine::read(AVFormatContext& input, AVPacket& packet) {
    if (!held_.empty()) {
        av_packet_move_ref(&packet, held_.front().get());
        held_.pop_front();
        return 0;
    }
    if (heldAnswer_ < 0)
        return std::exchange(heldAnswer_, 0);
    const int read = readMoved(input, packet);
    if (read < 0)
        return read;
    const std::optional<double> time = timeOf(packet);
    if (!time)
        return 0;
    if (!readsAhead_) {
        follow(packet, *time);
        return 0;
    }
    // Reading ahead of a join would read the joined file's keys into the demuxer's index, where a
    // seek in the first file could take them for its own.
    const bool join = endsAtJoins_ && latest_ && *time < start_ + departure_;
    // The stream's first packet (read again after a seek that went back to it) stamped off its
    // start: it may be one of a first stretch stamped off.
    if (!firstPosition_)
        firstPosition_ = packet.pos;
    const bool first = !latest_ && packet.pos >= 0 && packet.pos <= *firstPosition_;
    const bool firstOff = first && std::abs(*time - start_) > departure_;
    if ((!latest_ && !firstOff) || (latest_ && std::abs(*time - *latest_) <= departure_) || join) {
        latest_ = std::max(latest_.value_or(*time), *time);
        return 0;
    }
    lookAhead(input, packet, *time);
    av_packet_move_ref(&packet, held_.front().get());
    held_.pop_front();
    return 0;
}

// Reads on from `departing`, which left the line at `time`, holding what is read, until the
// stream's times come back to the line (the stretch before was stamped off, and is mended) or go
// on from the stretch long enough to show it is the line now.
void PacketTimeLine::lookAhead(AVFormatContext& input, AVPacket& departing, double time) {
    Run run{time, time};
    std::int64_t bytes = departing.size;
    held_.emplace_back(av_packet_alloc());
    av_packet_move_ref(held_.back().get(), &departing);
    for (;;) {
        std::unique_ptr<AVPacket, PacketFree> next(av_packet_alloc());
        if (!next)
            break;
        if (const int read = readMoved(input, *next); read < 0) {
            heldAnswer_ = read;
            break;
        }
        const std::optional<double> nextTime = timeOf(*next);
        bytes += next->size;
        held_.push_back(std::move(next));
        if (!nextTime)
            continue;
        if (std::abs(*nextTime - run.latest) <= departure_) {
            run.earliest = std::min(run.earliest, *nextTime);
            run.latest = std::max(run.latest, *nextTime);
            if (run.latest - run.earliest < longestStampedOff && bytes < heldBytesBound_)
                continue;
        } else if (!latest_) {
            // The times after the stream's first stretch come to its start: the stretch was stamped
            // off, and comes just before them.
            if (std::abs(*nextTime - start_) <= departure_) {
                latest_ = *nextTime - (run.latest - run.earliest) - 2 * step_;
                mend(run, held_.size() - 1);
                latest_ = *nextTime;
                return;
            }
        } else if (*nextTime >= *latest_ - departure_ &&
                   *nextTime <= *latest_ + (run.latest - run.earliest) + step_ + departure_) {
            mend(run, held_.size() - 1);
            latest_ = std::max(*latest_, *nextTime);
            return;
        }
        break;
    }
    // A stretch past the end the header gives the file is stamped off, though the data ended before
    // the times came back: it follows on from the line.
    if (latest_ && heldAnswer_ < 0 && run.earliest > end_) {
        mend(run, held_.size());
        return;
    }
    // Gone back for good (not to the start, where a joined file begins): the times follow on from
    // the line from here on.
    if (latest_ && run.earliest < *latest_ - departure_ && run.earliest >= start_ + departure_) {
        const std::int64_t position = held_.front()->pos;
        const auto ticks = std::int64_t(std::llround((run.earliest - (*latest_ + step_)) / timeBase_));
        const double lineFrom = *latest_ + step_;
        mend(run, held_.size());
        if (position >= 0) {
            std::int64_t before = 0;
            auto after = jumps_.begin();
            for (; after != jumps_.end() && after->position <= position; ++after)
                before = after->shift;
            jumps_.insert(after, Jump{position, lineFrom, before + ticks});
        }
    }
    // The times go on from the stretch (or from a jump after it).
    for (auto packet = held_.rbegin(); packet != held_.rend(); ++packet)
        if (const std::optional<double> last = timeOf(**packet)) {
            latest_ = *last;
            break;
        }
}

int PacketTimeLine::readMoved(AVFormatContext& input, AVPacket& packet) {
    const int read = av_read_frame(&input, &packet);
    if (read < 0 || packet.stream_index != stream_ || jumps_.empty())
        return read;
    if (packet.pos >= 0) {
        lastShift_ = 0;
        for (const Jump& jump : jumps_)
            if (jump.position <= packet.pos)
                lastShift_ = jump.shift;
    }
    for (std::int64_t* stamp : {&packet.pts, &packet.dts})
        if (*stamp != AV_NOPTS_VALUE)
            *stamp -= lastShift_;
    return read;
}

PacketTimeLine::SeekPlace PacketTimeLine::seekPlace(double time) const {
    SeekPlace place{time};
    for (std::size_t index = 0; index < jumps_.size(); ++index) {
        if (jumps_[index].lineFrom > time) {
            place.to = jumps_[index].position;
            break;
        }
        place.stamped = time + double(jumps_[index].shift) * timeBase_;
        place.from = jumps_[index].position;
    }
    return place;
}

int PacketTimeLine::seek(AVFormatContext& input, double time, double latest) const {
    const SeekPlace place = seekPlace(time);
    const auto ticks = [&](double seconds) { return std::int64_t(std::floor(seconds / timeBase_)); };
    const int answer = avformat_seek_file(&input, stream_, std::numeric_limits<std::int64_t>::min(),
                                          ticks(place.stamped), ticks(latest + place.stamped - time), 0);
    // The same times stamped elsewhere (before a jump back, or after it) took the seek there: the
    // reading goes from where the part of the target begins instead.
    const std::int64_t landed = answer >= 0 && input.pb ? avio_tell(input.pb) : -1;
    if (landed >= 0 && (landed < place.from || landed >= place.to))
        return avformat_seek_file(&input, -1, place.from, place.from, place.from, AVSEEK_FLAG_BYTE);
    return answer;
}

void PacketTimeLine::follow(AVPacket& packet, double time) {
    const double shifted = time - double(liveShift_) * timeBase_;
    if (latest_ && std::abs(shifted - *latest_) > departure_)
        liveShift_ += std::llround((shifted - (*latest_ + step_)) / timeBase_);
    for (std::int64_t* stamp : {&packet.pts, &packet.dts})
        if (*stamp != AV_NOPTS_VALUE)
            *stamp -= liveShift_;
    const double onLine = time - double(liveShift_) * timeBase_;
    latest_ = std::max(latest_.value_or(onLine), onLine);
}

// Moves the stream's packets among the first `count` held (those before the first back on the
// line) so that the stretch follows on from the line, its earliest picture the one after the
// line's latest.
void PacketTimeLine::mend(const Run& run, std::size_t count) {
    const double offset = run.earliest - (*latest_ + step_);
    const auto ticks = std::int64_t(std::llround(offset / timeBase_));
    const auto near = std::int64_t(std::llround(departure_ / timeBase_));
    for (std::size_t i = 0; i < count; ++i) {
        AVPacket& packet = *held_[i];
        if (packet.stream_index != stream_)
            continue;
        // A decoding time the demuxer guessed from the times before the stretch stays as it is.
        const bool decodingTimeOff =
            packet.dts != AV_NOPTS_VALUE &&
            (byDecodingTime_ || packet.pts == AV_NOPTS_VALUE || std::abs(packet.dts - packet.pts) <= near);
        if (packet.pts != AV_NOPTS_VALUE)
            packet.pts -= ticks;
        if (decodingTimeOff)
            packet.dts -= ticks;
    }
}

} // namespace tandrel::av
