#pragma once
// The one connection an item's decoders read a network source through. A camera or an encoder may
// take one client at a time, and a host may count them: each opening of an item (a reload of a
// failing source among them) asks the source once, not once for its pictures and again for its
// sound. The first decoder to open connects; the other waits for that connection and does not
// connect itself before it is known good, so a source that refuses, does not answer or breaks off
// is asked once:
// - a live source (one that cannot seek) is read from the network once, and its bytes are kept
//   until every decoder's demuxer has read them, so that pictures and sound come from one stream
//   from one moment on. A decoder further behind than keptBytes skips ahead to what is kept;
// - a source that can seek (a clip on a host) is handed to the first decoder as its input; the
//   other opens the file itself once the first has read the file's streams through it (a host
//   that breaks off before is asked once), its seeks going elsewhere in the file. A file host
//   answers any number of clients, each asking for the part it reads: one connection read by both
//   decoders in turn would ask the host again at every turn, and the sound of a file whose tracks
//   lie apart would wait on the pictures' reading;
// - a playlist (a source whose first line says so) is read whole once, and every decoder's demuxer
//   reads it from there, knowing where a redirect led, and fetches its parts through one store
//   (see SharedFetches), each part asked of the host once for pictures and sound;
// - a connection that failed fails every decoder of the opening with the same reason.
// Every network protocol a layer streams from is read so: HTTP, RTMP, SRT and UDP as bytes (a
// second socket on a UDP port would take none of its datagrams, or join its group again), RTSP
// and RTP through one session whose packets are copied into a live stream (see SessionStream).
// Local files are opened by each decoder.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

namespace tandrel::av {

class StreamConnection {
public:
    // Bytes of a live source kept for a decoder that reads behind the other.
    static constexpr std::int64_t keptBytes = std::int64_t(32) << 20;

    // `readers`: the decoders that will read it (a live source's bytes are kept from its start
    // until that many have come).
    StreamConnection(std::string url, int readers);
    ~StreamConnection();
    StreamConnection(const StreamConnection&) = delete;
    StreamConnection& operator=(const StreamConnection&) = delete;

    // `url` is read through one connection per opening.
    static bool carries(const std::string& url);

    // The input a decoder opens its demuxer on; none when it is to open the URL itself. Connects
    // first when no decoder has; waits, asking `interrupted`, while another connects. Throws
    // DecodeError when the connection failed (the reason of the decoder that tried), or when
    // `interrupted` answered true first. `interrupted` must outlive the input; the input is let
    // go with the demuxer (see releaseReader).
    AVIOContext* attach(const std::function<bool()>& interrupted);

    // Said by each decoder once its demuxer read the source's streams (`failure` empty) or could
    // not (`stopped`: because it was asked to stop). A file on a host that the first decoder could
    // not read fails the other with the same reason; a file whose streams it read but refused (a
    // silent clip's sound) is opened by the other.
    void streamsRead(const std::string& failure, bool stopped);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Frees `input` when attach made it (true), with what it holds of the connection; false for any
// other input, which is left alone. Called once its demuxer is closed.
bool releaseReader(AVIOContext* input);

} // namespace tandrel::av
