#pragma once
// A network input that FFmpeg reads through a demuxer holding its own session (RTSP, RTP) rather
// than as bytes: opened once for an item's opening, its packets copied as they come into one live
// stream that every decoder of the item reads (see StreamConnection). The copy keeps each packet's
// times and bytes: MPEG-TS, which a decoder may join at any point; NUT when a stream's codec is one
// MPEG-TS cannot carry. Only pictures and sound are copied; streams the session adds after its
// opening are not.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tandrel::av {

class SessionStream {
public:
    // `url` is read through a session of its own.
    static bool opens(const std::string& url);

    // Opens the session of `url` into `opened`, asking `interrupt` while it waits; an FFmpeg error
    // when it cannot (AVERROR_EXIT when interrupted), its reason logged.
    static int open(const std::string& url, const AVIOInterruptCB& interrupt,
                    std::unique_ptr<SessionStream>& opened);

    ~SessionStream();
    SessionStream(const SessionStream&) = delete;
    SessionStream& operator=(const SessionStream&) = delete;

    // Appends the stream's next bytes (its header first) to `into`: how many, or an FFmpeg error
    // (AVERROR_EOF at the session's end, AVERROR_EXIT when interrupted).
    int read(std::vector<std::uint8_t>& into);

private:
    SessionStream() = default;
    int start(const std::string& url, const AVIOInterruptCB& interrupt);
    static int keep(void* opaque, std::uint8_t* bytes, int size);

    AVFormatContext* session_ = nullptr;
    AVFormatContext* copy_ = nullptr;
    // The copy's stream of each of the session's (-1: not copied).
    std::vector<int> copied_;
    // Where the copy's bytes go while a call writes them.
    std::vector<std::uint8_t>* into_ = nullptr;
    std::vector<std::uint8_t> header_;
};

} // namespace tandrel::av
