#pragma once
// The one connection an item's decoders read a network source through. A camera or an encoder may
// take one client at a time, and a host may count them: each opening of an item (a reload of a
// failing source among them) asks the source once, not once for its pictures and again for its
// sound. The first decoder to open connects; the other waits for that connection and never
// connects itself, so a source that refuses, does not answer or breaks off is asked once:
// - a live source (one that cannot seek) is read from the network once, and its bytes are kept
//   until every decoder's demuxer has read them, so that pictures and sound come from one stream
//   from one moment on. A decoder further behind than keptBytes skips ahead to what is kept;
// - a source that can seek (a clip on a host) is handed to the first decoder as its input; the
//   other opens the file itself, its seeks going elsewhere in the file;
// - a connection that failed fails every decoder of the opening with the same reason.
// Only http and https are read so; local files and other protocols are opened by each decoder.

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

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Frees `input` when attach made it (true), with what it holds of the connection; false for any
// other input, which is left alone. Called once its demuxer is closed.
bool releaseReader(AVIOContext* input);

} // namespace tandrel::av
